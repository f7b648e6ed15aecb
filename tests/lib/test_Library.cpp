#include <zelvo/zelvo.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using Buffer = std::vector<std::uint8_t>;

Buffer FromText(const std::string& text) { return Buffer(text.begin(), text.end()); }

// Text with runs of blanks and a stretch of high bytes: every enabled method accepts
// a buffer like it.
Buffer Sample() {
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += "line " + std::to_string(i * 37 % 101) + ": the quick brown fox" + std::string(i % 9 * 6, ' ') + "\n";
  Buffer bytes = FromText(text);
  for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<std::uint8_t>(0x80 + (i * 7) % 5));
  return bytes;
}

// The fixed seed gives the same bytes on every run. Random bytes offer hardly any runs, which
// makes them fit for the case where rle can not shorten its source.
Buffer Noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Buffer bytes(n);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

zelvo::MethodInfo Method(std::string_view name) {
  const auto info = zelvo::FindMethod(name);
  // An EXPECT lets the function go on after an unknown name, so the fallback to an empty
  // MethodInfo is needed to avoid reading an empty optional.
  EXPECT_TRUE(info.has_value()) << name;
  return info.value_or(zelvo::MethodInfo{});
}

TEST(Library, ListsTheMethodsAndFindsThemByNameOrTypeByte) {
  const auto methods = zelvo::Methods();
  ASSERT_EQ(methods.size(), 31u);
  EXPECT_EQ(methods.front().name, "zlib");
  EXPECT_EQ(methods.front().typeByte, 0x50);
  EXPECT_EQ(methods.front().methodName, "ZLib");
  for (const auto& m : methods) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", m.typeByte);
    for (const std::string& key : {m.name, std::string(hex), std::string(hex + 2)}) {
      const auto found = zelvo::FindMethod(key);
      ASSERT_TRUE(found.has_value()) << key;
      EXPECT_EQ(found->typeByte, m.typeByte) << key;
    }
  }
  EXPECT_FALSE(Method("x100-hybrid").enabled);
  EXPECT_FALSE(zelvo::FindMethod("no-such").has_value());
  EXPECT_FALSE(zelvo::FindMethod("7F").has_value());
  EXPECT_FALSE(zelvo::Version().empty());
}

TEST(Library, EveryEnabledMethodRoundTripsByNameAndByTypeByte) {
  const Buffer source = Sample();
  for (const auto& m : zelvo::Methods()) {
    if (!m.enabled) continue;
    SCOPED_TRACE(m.name);
    const zelvo::Result byName = zelvo::Encode(m.name, source);
    ASSERT_TRUE(byName) << byName.error->Line();
    ASSERT_GE(byName.bytes.size(), 4u);
    // The tag shows which method made the buffer: zlib, with type byte 0x50, starts with the text
    // PZLV.
    EXPECT_EQ(Buffer(byName.bytes.begin(), byName.bytes.begin() + 4), (Buffer{m.typeByte, 'Z', 'L', 'V'}));
    EXPECT_EQ(zelvo::Encode(m.typeByte, source).bytes, byName.bytes);
    const zelvo::Result back = zelvo::Decode(m.typeByte, byName.bytes);
    ASSERT_TRUE(back) << back.error->Line();
    EXPECT_EQ(back.bytes, source);
    // Not every method can be recognized from its output alone, so peeling is tried just for those
    // that say they can. One encoding must come back as exactly one layer.
    if (m.autoDecodable) {
      const zelvo::AutoDecodeResult peeled = zelvo::AutoDecode(byName.bytes);
      ASSERT_TRUE(peeled) << peeled.error->Line();
      EXPECT_EQ(peeled.bytes, source);
      ASSERT_EQ(peeled.layers.size(), 1u);
      EXPECT_EQ(peeled.layers[0].typeByte, m.typeByte);
    }
  }
}

// The library writes the bytes `zelvo encode` writes, and each decodes the other's.
TEST(Library, BytesAreThoseOfTheZelvoCommand) {
  const zelvo::testing::TempFolder folder("zelvo-library");
  const fs::path& dir = folder.Path();
  const Buffer source = Sample();
  std::ofstream(dir / "in", std::ios::binary).write(reinterpret_cast<const char*>(source.data()),
                                                    static_cast<std::streamsize>(source.size()));
  for (const char* stack : {"zlib", "rle,shuffle,zlib", "flatter-64-fix,separator"}) {
    SCOPED_TRACE(stack);
    const auto run =
        zelvo::testing::RunZelvo({"encode", "-f", stack, (dir / "in").string(), (dir / "out").string()}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string written = zelvo::testing::Slurp(dir / "out");
    Buffer mine = source;
    std::string rest = stack;
    for (std::size_t at; !rest.empty(); rest = at == std::string::npos ? "" : rest.substr(at + 1)) {
      at = rest.find(',');
      const zelvo::Result step = zelvo::Encode(rest.substr(0, at), mine);
      ASSERT_TRUE(step) << step.error->Line();
      mine = step.bytes;
    }
    EXPECT_EQ(std::string(mine.begin(), mine.end()), written);
    EXPECT_EQ(zelvo::AutoDecode(FromText(written)).bytes, source);
  }
}

// A recipe runs its steps as `zelvo encode RECIPE` does, byte for byte; the
// recipe read back from the result is its canonical spelling and undoes to the
// source, one layer by Decode with the method named alone.
TEST(Library, RecipesEncodeAsTheZelvoCommandAndReadBack) {
  const zelvo::testing::TempFolder folder("zelvo-library-recipes");
  const fs::path& dir = folder.Path();
  const Buffer source = Sample();
  std::ofstream(dir / "in", std::ios::binary).write(reinterpret_cast<const char*>(source.data()),
                                                    static_cast<std::streamsize>(source.size()));
  struct Case {
    const char* recipe;
    const char* canonical;
    const char* outer;  // the outermost method, for Decode
  };
  const Case cases[] = {
      {"transpose:4", "transpose:4", "transpose"},
      {"delta:2:order=2", "delta:2:order=2", "delta"},
      {"grid:2:row=403:pred=gradient,transpose:2,zlib", "grid:2:row=403:pred=gradient,transpose:2,zlib", "zlib"},
      {"0x61:4:be:dist=3,xor:1,50", "delta:4:dist=3:be,xor:1,zlib", "zlib"},
      {"rle,bit-planes:2:head=9", "rle,bit-planes:2:head=9", "63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const zelvo::Result encoded = zelvo::Encode(c.recipe, source);
    ASSERT_TRUE(encoded) << encoded.error->Line();
    const auto run =
        zelvo::testing::RunZelvo({"encode", "-f", c.recipe, (dir / "in").string(), (dir / "out").string()}, dir);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string written = zelvo::testing::Slurp(dir / "out");
    EXPECT_TRUE(std::string(encoded.bytes.begin(), encoded.bytes.end()) == written);
    const zelvo::RecipeInfo read = zelvo::RecipeOf(encoded.bytes);
    ASSERT_TRUE(read) << read.error->Line();
    EXPECT_EQ(read.recipe, c.canonical);
    EXPECT_EQ(zelvo::Encode(read.recipe, source).bytes, encoded.bytes);
    const zelvo::Result peeled = zelvo::Decode(c.outer, encoded.bytes);
    ASSERT_TRUE(peeled) << peeled.error->Line();
    const std::string canonical = c.canonical;
    const std::size_t last = canonical.rfind(',');
    const Buffer inner =
        last == std::string::npos ? source : zelvo::Encode(canonical.substr(0, last), source).bytes;
    EXPECT_EQ(peeled.bytes, inner);
    EXPECT_EQ(zelvo::AutoDecode(encoded.bytes).bytes, source);
  }
}

// A transform's payload as its format states it: the tag, the 12-byte header
// (W, order, byte order, 0, D, H), then the differences.
TEST(Library, DeltaOfFourBytesIsItsWorkedExample) {
  const zelvo::Result r = zelvo::Encode("delta:1", Buffer{1, 2, 4, 7});
  ASSERT_TRUE(r) << r.error->Line();
  EXPECT_EQ(r.bytes, (Buffer{0x61, 'Z', 'L', 'V', 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3}));
  const zelvo::Result back = zelvo::Decode("61", r.bytes);
  ASSERT_TRUE(back) << back.error->Line();
  EXPECT_EQ(back.bytes, (Buffer{1, 2, 4, 7}));
  EXPECT_EQ(zelvo::RecipeOf(r.bytes).recipe, "delta:1");
}

TEST(Library, RecipeRefusalsNameTheStep) {
  const Buffer source = Sample();
  struct Case {
    zelvo::Result result;
    const char* text;
  };
  const Case cases[] = {
      {zelvo::Encode("delta:3", source), "step 1 \"delta:3\": width must be 1, 2, 4 or 8"},
      {zelvo::Encode("zlib,lzw", source), "step 2 \"lzw\": unknown method \"lzw\""},
      {zelvo::Encode("rle,", source), "step 2 \"\": nothing after the last comma; expected a method name"},
      {zelvo::Encode("rle,x100-hybrid", source),
       "step 2 \"x100-hybrid\": X100 Hybrid (x100-hybrid) is disabled in this version and can not be used"},
      {zelvo::Encode("zlib:9", source), "step 1 \"zlib:9\": zlib takes no arguments"},
      {zelvo::Decode("delta:2", source), "decode takes the method alone (delta); the parameters are read from the payload"},
      {zelvo::Decode("zlib,rle", source), "decode takes the method alone (zlib); the parameters are read from the payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_FALSE(c.result);
    EXPECT_EQ(c.result.error->Line(), c.text);
  }
  // A step that refuses ends the recipe with its own message, after the steps before it.
  const zelvo::Result late = zelvo::Encode("transpose:2,rle,rle", Noise(300, 3));
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error->title, Method("rle").encodeTitle);
  EXPECT_EQ(late.error->text.substr(0, 43), "Target length is greater than source length");
  const zelvo::RecipeInfo untagged = zelvo::RecipeOf(source);
  EXPECT_FALSE(untagged);
  EXPECT_EQ(untagged.error->text, "no format tag");
}

TEST(Library, RefusalsCarryTheProgramsMessages) {
  const auto zlib = Method("zlib");
  const auto rle = Method("rle");
  struct Case {
    const char* what;
    zelvo::Result result;
    zelvo::Notice expected;
  };
  const Buffer noise = Noise(300, 7);
  const zelvo::Result rleOfSample = zelvo::Encode("rle", Sample());
  ASSERT_TRUE(rleOfSample);
  Buffer damaged = FromText("xxxx\x05\x00\x00\x00\x00\x04\x41");
  // A genuine rle tag replaces the four placeholder letters, so that decoding gets past the tag
  // check and is refused for the payload instead.
  std::copy(rleOfSample.bytes.begin(), rleOfSample.bytes.begin() + 4, damaged.begin());
  const Case cases[] = {
      {"empty source", zelvo::Encode("zlib", {}), {zlib.encodeTitle, "Source is empty !"}},
      {"result not shorter", zelvo::Encode("rle", noise), {rle.encodeTitle, "Target length is greater than source length"}},
      {"unknown name", zelvo::Encode("lzw", noise), {"", "unknown method \"lzw\""}},
      {"unknown type byte", zelvo::Decode(0x7F, noise), {"", "unknown method \"7F\""}},
      {"disabled method", zelvo::Encode(0x42, noise),
       {"", "X100 Hybrid (x100-hybrid) is disabled in this version and can not be used"}},
      {"other tag", zelvo::Decode("zlib", rleOfSample.bytes), {zlib.decodeTitle, "Format Type is different"}},
      {"damaged payload", zelvo::Decode("rle", damaged),
       {rle.decodeTitle, "Source can not be decoded: its payload is damaged or was not made by this method"}},
      {"damaged zlib stream", zelvo::Decode("zlib", FromText("PZLV\x10\x00\x00\x00garbage")),
       {"", "DeCompress ZLib Error"}},
      {"nothing to peel", zelvo::AutoDecode({}), {"Auto Decode / DeCompress Error", "Source is empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.result);
    // A refusal must not hand out partial output.
    EXPECT_TRUE(c.result.bytes.empty());
    // Titles must match in full. They are empty where the method is unknown or disabled, and for
    // the zlib stream error; the other failures of a method use its own encode or decode title.
    EXPECT_EQ(c.result.error->title, c.expected.title);
    // A refused payload's text may go on with a line of detail.
    EXPECT_EQ(c.result.error->text.substr(0, c.expected.text.size()), c.expected.text);
  }
}

TEST(Library, AutoDecodePeelsAStackAndTheChecksumWordOnlyWhenAsked) {
  const Buffer source = Sample();
  Buffer stacked = source;
  for (const char* name : {"rle", "shuffle", "zlib"}) stacked = zelvo::Encode(name, stacked).bytes;
  const zelvo::AutoDecodeResult peeled = zelvo::AutoDecode(stacked);
  ASSERT_TRUE(peeled);
  EXPECT_EQ(peeled.bytes, source);
  ASSERT_EQ(peeled.layers.size(), 3u);
  EXPECT_EQ(peeled.layers[0].typeByte, 0x50);
  EXPECT_EQ(peeled.layers[2].typeByte, 0x01);
  EXPECT_EQ(peeled.layers[2].sizeAfter, static_cast<std::int64_t>(source.size()));

  const zelvo::Result withWord = zelvo::AddChecksumWord(stacked);
  ASSERT_TRUE(withWord);
  const zelvo::AutoDecodeResult refused = zelvo::AutoDecode(withWord.bytes);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error->title, "Auto Decode / DeCompress Error ");
  EXPECT_EQ(refused.error->text.substr(0, 19), "Unknow Format Type\n");
  EXPECT_EQ(zelvo::AutoDecode(withWord.bytes, true).bytes, source);

  const zelvo::AutoDecodeResult untagged = zelvo::AutoDecode(source, true);
  ASSERT_FALSE(untagged);
  EXPECT_EQ(untagged.error->text, "CRC is not exist");

  // A layer that fails stops the chain: the error and how far it went.
  Buffer broken = stacked;
  broken.resize(broken.size() / 2);
  const zelvo::AutoDecodeResult halfway = zelvo::AutoDecode(broken);
  ASSERT_FALSE(halfway);
  EXPECT_EQ(halfway.error->text, "DeCompress ZLib Error");
  ASSERT_EQ(halfway.layers.size(), 1u);
  EXPECT_TRUE(halfway.layers[0].failed);
}

TEST(Library, ChecksumWord) {
  const Buffer data = FromText("abc");
  EXPECT_EQ(zelvo::ChecksumWord(data), 0x00636261u);
  const zelvo::Result added = zelvo::AddChecksumWord(data);
  ASSERT_TRUE(added);
  EXPECT_EQ(added.bytes, FromText(std::string("\x61\x62\x63\x00", 4) + "abc"));
  EXPECT_EQ(zelvo::ChecksumWord(added.bytes), 0u);

  const zelvo::Result checked = zelvo::CheckChecksumWord(added.bytes);
  ASSERT_TRUE(checked);
  EXPECT_EQ(checked.notices, (std::vector<zelvo::Notice>{{"Source CRC Valid / Correct", "CRC = 636261"}}));
  EXPECT_EQ(zelvo::RemoveChecksumWord(added.bytes).bytes, data);

  const zelvo::Result again = zelvo::AddChecksumWord(added.bytes);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error->Line(), "CRC already existed: CRC value is 636261");
  EXPECT_EQ(zelvo::CheckChecksumWord(data).error->title, "Source CRC Invalid / Incorrect");
  EXPECT_EQ(zelvo::RemoveChecksumWord(data).error->Line(),
            "CRC Remove Error: CRC can not be removed\nSource is too short to carry a CRC: it needs at least 4 bytes");
}

// Programs written against the old names keep building and get the same answers.
TEST(Library, OldChecksumNamesStillAnswer) {
  const Buffer data = FromText("abcde");
  const Buffer added = zelvo::AddChecksumWord(data).bytes;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  EXPECT_EQ(zelvo::Crc(data), zelvo::ChecksumWord(data));
  EXPECT_EQ(zelvo::AddCrc(data).bytes, added);
  EXPECT_EQ(zelvo::CheckCrc(added).notices, zelvo::CheckChecksumWord(added).notices);
  EXPECT_EQ(zelvo::RemoveCrc(added).bytes, data);
  EXPECT_EQ(zelvo::CheckCrc(data).error, zelvo::CheckChecksumWord(data).error);
#pragma GCC diagnostic pop
}

TEST(Library, StatisticsOfAPane) {
  const zelvo::Statistics stats = zelvo::CountStatistics(FromText("aaaaaaabb"));
  EXPECT_EQ(stats.counts['a'], 7);
  EXPECT_EQ(stats.counts['b'], 2);
  EXPECT_EQ(stats.highest, 7);
  EXPECT_EQ(stats.lowest, 0);
  // The midpoint between the highest count 7 and the lowest count 0 is 3.5, of which the whole
  // part is expected.
  EXPECT_EQ(stats.middle, 3);
  EXPECT_EQ(stats.rankedValues[0], 'a');
  EXPECT_EQ(stats.rankedValues[1], 'b');
  // After a and b, the other byte values tie with a count of 0, and the smallest value comes
  // first. sortedCounts follows the same ranking, so its entry 1 is the count of b.
  EXPECT_EQ(stats.rankedValues[2], 0);
  EXPECT_EQ(stats.sortedCounts[1], 2);
}

}  // namespace

namespace {

// Five Shuffle layers over 10,000 bytes: layer k (from the outside) makes
// 10,000 + 4 x (5 - k) bytes.
TEST(Library, AutoDecodeOptionsBoundTheChain) {
  Buffer stacked(10'000, 7);
  for (int i = 0; i < 5; ++i) stacked = zelvo::Encode("shuffle", stacked).bytes;
  ASSERT_TRUE(zelvo::AutoDecode(stacked, zelvo::AutoDecodeOptions{}));

  struct Case {
    const char* name;
    zelvo::AutoDecodeOptions options;
    std::size_t layers;  // peeled before the call stopped, the last one failed when `failed`
    bool failed;
    std::string text;  // the start of the error's text
  };
  zelvo::AutoDecodeOptions total;
  total.totalBound = 25'000;  // 10,016 + 10,012 + 10,008 passes it at the third layer
  zelvo::AutoDecodeOptions steps;
  steps.maxSteps = 2;
  zelvo::AutoDecodeOptions size;
  size.sizeLimit = 20'027;  // the second layer's 10,012 bytes beside its 10,016-byte input do not fit
  zelvo::AutoDecodeOptions cancel;
  int asked = 0;
  cancel.cancelled = [&asked] { return ++asked > 0; };
  const std::vector<Case> cases = {
      {"total", total, 3, false,
       "Auto decoding stopped after step 3 (Shuffle): the chain's steps have made 30,036 bytes, past the bound of "
       "25,000 bytes"},
      {"steps", steps, 2, false, "Auto decoding stopped after 2 steps"},
      {"size", size, 2, true, "Source can not be decoded"},
      {"cancel", cancel, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const zelvo::AutoDecodeResult r = zelvo::AutoDecode(stacked, c.options);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.bytes.empty());
    ASSERT_EQ(r.layers.size(), c.layers);
    if (!r.layers.empty()) {
      EXPECT_EQ(r.layers.back().failed, c.failed);
    }
    EXPECT_EQ(r.error->text.substr(0, c.text.size()), c.text);
  }
  EXPECT_GT(asked, 0);
}

}  // namespace

namespace {

// Every failure names its outcome and says why in words a program can pass on:
// no question of the window, no option of the zelvo command, one line.
TEST(Library, OutcomesTellFailuresApartInPlainWords) {
  const Buffer source = Sample();
  const Buffer noise = Noise(300, 7);
  const zelvo::Result zlibOfSample = zelvo::Encode("zlib", source);
  ASSERT_TRUE(zlibOfSample);
  EXPECT_EQ(zlibOfSample.outcome, zelvo::Outcome::Ok);
  EXPECT_TRUE(zlibOfSample.message.empty());
  const Buffer withWord = zelvo::AddChecksumWord(zlibOfSample.bytes).bytes;
  Buffer broken = zlibOfSample.bytes;
  broken.resize(broken.size() / 2);
  Buffer shuffled(10'000, 7);
  for (int i = 0; i < 3; ++i) shuffled = zelvo::Encode("shuffle", shuffled).bytes;
  zelvo::AutoDecodeOptions total;
  total.totalBound = 15'000;

  struct Case {
    const char* what;
    zelvo::Result result;
    zelvo::Outcome outcome;
    std::string message;  // its start
  };
  const Case cases[] = {
      {"empty source", zelvo::Encode("zlib", {}), zelvo::Outcome::SourceRefused, "Source is empty !"},
      {"not shorter", zelvo::Encode("rle", noise), zelvo::Outcome::PayloadRefused,
       "Target length is greater than source length"},
      {"unknown name", zelvo::Encode("lzw", noise), zelvo::Outcome::UnknownMethod, "unknown method \"lzw\""},
      {"unknown byte", zelvo::Decode(0x7F, noise), zelvo::Outcome::UnknownMethod, "unknown method \"7F\""},
      {"disabled", zelvo::Encode(0x42, noise), zelvo::Outcome::Unavailable,
       "X100 Hybrid (x100-hybrid) is disabled in this version and can not be used"},
      {"bad recipe", zelvo::Encode("delta:3", noise), zelvo::Outcome::BadRecipe,
       "step 1 \"delta:3\": width must be 1, 2, 4 or 8"},
      {"decode with arguments", zelvo::Decode("delta:2", noise), zelvo::Outcome::BadRecipe, "decode takes the method alone"},
      {"other tag", zelvo::Decode("rle", zlibOfSample.bytes), zelvo::Outcome::SourceRefused, "Format Type is different"},
      {"damaged zlib", zelvo::Decode("zlib", broken), zelvo::Outcome::BadPayload,
       "the payload is damaged or was not made by this method"},
      {"no tag to peel", zelvo::AutoDecode(withWord), zelvo::Outcome::SourceRefused,
       "the buffer does not begin with the format tag of a method that decodes by itself"},
      {"empty chain", zelvo::AutoDecode({}), zelvo::Outcome::SourceRefused, "the buffer is empty"},
      {"layer fails", zelvo::AutoDecode(broken), zelvo::Outcome::BadPayload,
       "layer 1 (ZLib) does not decode: the payload is damaged"},
      {"total bound", zelvo::AutoDecode(shuffled, total), zelvo::Outcome::TooLarge,
       "stopped after 2 layers: the layers made more than the bound of 15,000 bytes together"},
      {"word twice", zelvo::AddChecksumWord(withWord), zelvo::Outcome::SourceRefused,
       "the bytes already begin with their checksum word"},
      {"no word", zelvo::CheckChecksumWord(source), zelvo::Outcome::SourceRefused,
       "the first four bytes are not the checksum word of the rest"},
      {"short", zelvo::RemoveChecksumWord(FromText("ab")), zelvo::Outcome::SourceRefused,
       "the bytes are too short to begin with a checksum word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.result);
    EXPECT_TRUE(c.result.error.has_value());
    EXPECT_EQ(zelvo::OutcomeName(c.result.outcome), zelvo::OutcomeName(c.outcome));
    EXPECT_EQ(c.result.message.substr(0, c.message.size()), c.message);
    EXPECT_EQ(c.result.message.find_first_of("?\n\r"), std::string::npos) << c.result.message;
    EXPECT_EQ(c.result.message.find("--"), std::string::npos) << c.result.message;
  }

  // The decoded size past the limit: the limit in force, no option to raise it.
  zelvo::AutoDecodeOptions small;
  small.sizeLimit = 1'000;
  const zelvo::AutoDecodeResult large = zelvo::AutoDecode(zlibOfSample.bytes, small);
  EXPECT_EQ(large.outcome, zelvo::Outcome::TooLarge);
  EXPECT_EQ(large.message, "layer 1 (ZLib) does not decode: the decoded data would be larger than the limit of 1,000 bytes");

  const zelvo::RecipeInfo untagged = zelvo::RecipeOf(source);
  EXPECT_EQ(untagged.outcome, zelvo::Outcome::SourceRefused);
  EXPECT_EQ(untagged.message, "no format tag");
  EXPECT_EQ(zelvo::OutcomeName(zelvo::Outcome::BadRecipe), "BadRecipe");
}

TEST(Library, VersionMacrosAreTheLibrarysVersion) {
  const std::string macros = std::to_string(ZELVO_VERSION_MAJOR) + "." + std::to_string(ZELVO_VERSION_MINOR) + "." +
                             std::to_string(ZELVO_VERSION_PATCH);
  EXPECT_EQ(macros, ZELVO_VERSION_STRING);
  EXPECT_EQ(zelvo::Version(), ZELVO_VERSION_STRING);
  static_assert(ZELVO_VERSION_NUMBER == ZELVO_VERSION_MAJOR * 10000 + ZELVO_VERSION_MINOR * 100 + ZELVO_VERSION_PATCH);
  EXPECT_STREQ(ZELVO_VERSION_STRING, ZELVO_PROJECT_VERSION);
}

}  // namespace
