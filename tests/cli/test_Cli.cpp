#include <gtest/gtest.h>

#include <random>

#include <zlib.h>

#include "tests/cli/CliRunner.h"
#include "tests/support/FolderTest.h"
#include "workbench/Explore.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;
using zelvo::testing::Slurp;

namespace {

class Cli : public zelvo::testing::FolderTest {
 protected:
  Cli() : FolderTest("zelvo-cli") {}
};

TEST_F(Cli, ZLibEncodeOfThousandZerosAndBack) {
  const auto in = Write("zeros.bin", std::string(1000, '\0'));
  const auto enc = Path("zeros.zlv");
  const auto dec = Path("zeros.out");
  const auto r = RunZelvo({"encode", "50", in, enc}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const std::string encoded = Slurp(enc);
  // Stops here if the header is incomplete, because substr(8) below throws when the string is
  // shorter than 8 bytes.
  ASSERT_GE(encoded.size(), 8u);
  // The tag 50 "ZLV" is followed by the source length as a little-endian word: 1000 = 0x3E8,
  // stored as E8 03 00 00. The explicit length 8 is needed because the literal contains zero bytes
  // and would otherwise end after 03.
  EXPECT_EQ(encoded.substr(0, 8), std::string("\x50\x5A\x4C\x56\xE8\x03\x00\x00", 8));
  std::string expected(compressBound(1000), '\0');
  // Goes in as the capacity of the buffer and comes back as the compressed length, which is why
  // the comparison below cuts `expected` at len.
  uLongf len = expected.size();
  const std::string zeros(1000, '\0');
  // Level 9 must match the level the program uses, as the payload is compared byte for byte and
  // not just by what it decodes to.
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &len, reinterpret_cast<const Bytef*>(zeros.data()),
                      1000, 9),
            Z_OK);
  EXPECT_EQ(encoded.substr(8), expected.substr(0, len));

  // Encoding named the method by its type byte and decoding uses its name, so the pair also shows
  // that both forms select the same method.
  const auto d = RunZelvo({"decode", "zlib", enc, dec}, dir);
  ASSERT_EQ(d.exitCode, 0) << d.err;
  EXPECT_EQ(Slurp(dec), zeros);
}

TEST_F(Cli, RefusalPrintsTitleAndTextAndLeavesOutputUntouched) {
  const auto in = Write("one.bin", "A");
  const auto out = Write("out.bin", "keep me");
  const auto r = RunZelvo({"--classic-messages", "encode", "-f", "0x50", in, out}, dir);  // -f: the refusal keeps it all the same
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ZLib Compress Error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Target length is greater than source length"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(out), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);  // no temporary file left behind
}

TEST_F(Cli, DecodeOfWrongTagFails) {
  const auto in = Write("plain.bin", "hello world");
  const auto r = RunZelvo({"--classic-messages", "decode", "zlib", in, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Format Type is different"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(Cli, OpenLimitAndMissingFiles) {
  // A file past one buffer is written in blocks, and automatic decoding gives it back.
  const std::string bytes(16'000'001, 'a');
  const auto big = Write("big.bin", bytes);
  const auto r = RunZelvo({"encode", "delta:1,zstd:3", big, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Slurp(Path("x")).substr(0, 4), std::string("\x7F\x5A\x4C\x56", 4));
  ASSERT_EQ(RunZelvo({"auto-decode", Path("x"), Path("back")}, dir).exitCode, 0);
  EXPECT_TRUE(Slurp(Path("back")) == bytes);
  fs::remove(Path("x"));
  const auto m = RunZelvo({"--classic-messages", "encode", "zlib", Path("missing"), Path("x")}, dir);
  EXPECT_EQ(m.exitCode, 1);
  EXPECT_NE(m.err.find("File is not exist"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(Cli, UsageErrorsAndDisabledMethods) {
  const auto in = Write("a.bin", "abcdefgh");
  EXPECT_EQ(RunZelvo({"encode", "nope", in, Path("x")}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"encode", "zlib"}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"frobnicate"}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({}, dir).exitCode, 2);
  // A disabled method is still a known one: it gives exit code 1 and a message, unlike the unknown
  // name above, which is a usage error with code 2. Both type bytes and names are tried.
  for (const char* disabled : {"42", "x100-hybrid", "45", "sliding-window"}) {
    const auto r = RunZelvo({"encode", disabled, in, Path("x")}, dir);
    EXPECT_EQ(r.exitCode, 1) << disabled;
    EXPECT_NE(r.err.find("disabled"), std::string::npos) << disabled;
  }
  EXPECT_FALSE(fs::exists(Path("x")));
  EXPECT_EQ(RunZelvo({"--help"}, dir).exitCode, 0);
}

TEST_F(Cli, MethodsListsAllRows) {
  const auto r = RunZelvo({"methods"}, dir);
  ASSERT_EQ(r.exitCode, 0);
  std::size_t lines = 0;
  for (const char c : r.out) lines += c == '\n';
  EXPECT_EQ(lines, 32u);  // header and 31 rows
  EXPECT_NE(r.out.find("&Compression > &ZLib"), std::string::npos);
  EXPECT_NE(r.out.find("x100-hybrid"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Cli, CrcCommands) {
  const auto in = Write("abcde.bin", "ABCDE");
  const auto withWord = Path("abcde.crc");
  const auto add = RunZelvo({"--classic-messages", "crc", "add", in, withWord}, dir);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(Slurp(withWord), std::string("\x04\x42\x43\x44" "ABCDE", 9));

  const auto check = RunZelvo({"--classic-messages", "crc", "check", withWord}, dir);
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, "CRC = 44434204\n");
  const auto get = RunZelvo({"--classic-messages", "crc", "get", in}, dir);
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.out, "44434204  " + in + "\n");  // eight digits, two blanks, the file
  const auto sentence = RunZelvo({"--classic-messages", "crc", "get", "-v", in}, dir);
  EXPECT_EQ(sentence.out, "Current Source CRC is = 44434204\n");

  const auto bad = RunZelvo({"--classic-messages", "crc", "check", in}, dir);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("Source has an incorrect CRC"), std::string::npos);

  const auto removed = Path("abcde.out");
  ASSERT_EQ(RunZelvo({"--classic-messages", "crc", "remove", withWord, removed}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(removed), "ABCDE");

  const auto keep = Write("keep.bin", "keep");
  const auto again = RunZelvo({"--classic-messages", "crc", "add", "-f", withWord, keep}, dir);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("CRC value is 44434204"), std::string::npos) << again.err;
  EXPECT_EQ(Slurp(keep), "keep");
  EXPECT_EQ(RunZelvo({"--classic-messages", "crc", "remove", "-f", in, keep}, dir).exitCode, 1);
  EXPECT_EQ(Slurp(keep), "keep");
  EXPECT_EQ(RunZelvo({"--classic-messages", "crc", "add", in}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"--classic-messages", "crc", "frob", in}, dir).exitCode, 2);
}

TEST_F(Cli, AutoDecodeUndoesAStackWithAndWithoutCrc) {
  std::string text;
  while (text.size() < 20000) text += "a stack of methods, undone in one command. ";
  const auto in = Write("text.txt", text);
  const auto stacked = Path("text.zlv");
  ASSERT_EQ(RunZelvo({"--classic-messages", "encode", "zlib,zlib", in, stacked}, dir).exitCode, 0);
  const auto out = Path("text.out");
  const auto r = RunZelvo({"--classic-messages", "auto-decode", "--verbose", stacked, out}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Slurp(out), text);
  EXPECT_NE(r.err.find("50  zlib"), std::string::npos) << r.err;  // reports go to standard error
  EXPECT_TRUE(r.out.empty());

  const auto crc = Path("text.crc");
  ASSERT_EQ(RunZelvo({"--classic-messages", "crc", "add", stacked, crc}, dir).exitCode, 0);
  const auto refused = RunZelvo({"--classic-messages", "auto-decode", crc, Path("x")}, dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Do you want to try remove CRC ?"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("x")));
  const auto out2 = Path("text2.out");
  ASSERT_EQ(RunZelvo({"--classic-messages", "auto-decode", "--remove-crc", crc, out2}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(out2), text);
}

TEST_F(Cli, AFailedChainWritesNothingUnlessTheLastGoodStepIsAskedFor) {
  std::string text;
  while (text.size() < 20000) text += "damaged in the middle of a chain; ";
  const auto in = Write("t.txt", text);
  const auto inner = Path("inner.zlv");
  ASSERT_EQ(RunZelvo({"--classic-messages", "encode", "zlib", in, inner}, dir).exitCode, 0);
  std::string damaged = Slurp(inner);
  damaged.resize(damaged.size() - 6);
  const auto damagedPath = Write("damaged.zlv", damaged);
  const auto outer = Path("outer.zlv");
  ASSERT_EQ(RunZelvo({"--classic-messages", "encode", "zlib", damagedPath, outer}, dir).exitCode, 0);
  const auto out = Path("out");
  const auto r = RunZelvo({"--classic-messages", "auto-decode", outer, out}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("DeCompress ZLib Error"), std::string::npos);
  EXPECT_FALSE(fs::exists(out));
  const auto kept = RunZelvo({"--classic-messages", "auto-decode", "--keep-partial", outer, out}, dir);
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(Slurp(out), damaged);
}

}  // namespace

namespace {

// For AAAB the highest count is 3 and the lowest 0, so the middle 1.5 is truncated to 1. The
// entropy is 0.75 * log2(4/3) + 0.25 * log2(4) = 0.3113 + 0.5 = 0.8113 bits per byte.
TEST_F(Cli, StatsShowsCountsRankingAndEntropy) {
  const auto in = Write("aaab.bin", "AAAB");
  const auto r = RunZelvo({"stats", in}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Highest:  3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Middle:   1\n"), std::string::npos);
  EXPECT_NE(r.out.find("Entropy:  0.8113 bits per byte"), std::string::npos);
  // Each table row has two halves: the left one lists a byte value with its count, the right one a
  // rank with the value and count at that rank.
  EXPECT_NE(r.out.find("\n65\t3\t\t65\t"), std::string::npos);
  EXPECT_NE(r.out.find("\n0\t0\t\t0\t65\t3\n"), std::string::npos);  // rank 0 is 'A'
  const auto csv = RunZelvo({"stats", "--csv", in}, dir);
  ASSERT_EQ(csv.exitCode, 0);
  EXPECT_NE(csv.out.find("ranked,1,66,1\n"), std::string::npos) << csv.out.substr(0, 300);
  // Four bytes at 0.8113 bits each are about 3.25 bits, which is reported as one whole byte.
  EXPECT_NE(csv.out.find(in + ",order0_size_bytes,,,1\n"), std::string::npos);
}

// The lines of a CSV text, each split into its fields (RFC 4180 quoting).
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  // Begins with one row holding one empty field, so rows.back().back() is valid throughout and is
  // the field being filled.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one quote character, and ++i skips its second
      // half. A single quote ends the quoted part, while commas and newlines there are plain data.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') rows.back().back() += text[++i];
      else if (c == '"') quoted = false;
      else rows.back().back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\n') {
      rows.emplace_back(1);
    } else {
      rows.back().back() += c;
    }
  }
  // The newline that ends the text has opened one more row, which is dropped here. Empty text
  // therefore yields no rows at all.
  if (rows.back() == std::vector<std::string>(1)) rows.pop_back();
  return rows;
}

// The size zlib itself reaches at level 9, used as the reference for the program's zlib:9 columns.
// compressBound gives room for the worst case, and len is reduced to the size written.
std::size_t Compress2Size(const std::string& bytes) {
  std::string out(compressBound(bytes.size()), '\0');
  uLongf len = out.size();
  compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 9);
  return len;
}

TEST_F(Cli, BenchCsvHasNoneEveryMethodStacksAndOneHeader) {
  std::string text;
  while (text.size() < 30'000) text += "every method measured on this file at once. ";
  const auto a = Write("a,1.txt", text.substr(0, 30'000));
  const auto b = Write("b.txt", text.substr(0, 20'000));
  const auto r = RunZelvo({"bench", "--csv", "--sizes-only", "-j", "3", "--then", "zlib:9", "--then", "zstd:3",
                           "--stack", "rle,shuffle", a, b},
                          dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;  // no progress: standard error is not a terminal
  const auto rows = ParseCsv(r.out);
  const std::vector<std::string> header = {"file", "candidate", "types", "payload", "tagged", "ratio", "accepted",
                                           "reason", "encode_mb_s", "decode_mb_s", "round_trip", "zlib:9_size",
                                           "zlib:9_ratio", "zlib:9_vs_none_pct", "zlib:9_mb_s", "zstd:3_size",
                                           "zstd:3_ratio", "zstd:3_vs_none_pct", "zstd:3_mb_s"};
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], header);
  // Per file: its candidates (none, the enabled methods, the transforms at their
  // defaults and detected layouts), then the stack.
  const auto candidatesOf = [](const std::string& bytes) {
    return zelvo::CandidatesFor(zelvo::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        .size();
  };
  ASSERT_EQ(rows.size(), 1u + (candidatesOf(text.substr(0, 30'000)) + 1) + (candidatesOf(text.substr(0, 20'000)) + 1));
  std::size_t lastZlib = 0;
  std::string lastFile;
  int noneRows = 0;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const auto& f = rows[i];
    ASSERT_EQ(f.size(), header.size()) << r.out;
    if (f[0] != lastFile) lastZlib = 0, lastFile = f[0];
    EXPECT_NE(f[1], "x100-hybrid");
    EXPECT_NE(f[10], "FAILED");
    if (f[1] == "none") {
      ++noneRows;
      EXPECT_EQ(f[4], f[0] == a ? "30000" : "20000");
      EXPECT_EQ(f[11], std::to_string(Compress2Size(f[0] == a ? text.substr(0, 30'000) : text.substr(0, 20'000))));
      EXPECT_EQ(f[13], "0.000");
    }
    if (f[1] == "rle,shuffle") {
      EXPECT_EQ(f[2], "01,02");
    }
    if (f[6] == "no") {
      EXPECT_TRUE(f[5].empty() && f[11].empty() && f[13].empty()) << "a refused row has no ratio and no sizes";
      EXPECT_FALSE(f[7].empty());
      continue;
    }
    // Sorted by the first back-end's size within each file; speeds skipped.
    const std::size_t size = std::stoul(f[11]);
    EXPECT_GE(size, lastZlib) << f[1];
    lastZlib = size;
    EXPECT_TRUE(f[8].empty() && f[14].empty());
  }
  EXPECT_EQ(noneRows, 2);
  // The ZLib method's own size before zlib:9 is the format's method 50 on top of itself.
  const auto enc = Path("a.zlv");
  ASSERT_EQ(RunZelvo({"encode", "zlib", a, enc}, dir).exitCode, 0);
  bool found = false;
  for (const auto& f : rows)
    if (f[0] == a && f[1] == "zlib") found = f[4] == std::to_string(Slurp(enc).size()) && f[11] == std::to_string(Compress2Size(Slurp(enc)));
  EXPECT_TRUE(found);
}

TEST_F(Cli, BenchJsonTableSortAndUsageErrors) {
  std::string text;
  while (text.size() < 8'000) text += "numbers 12 13 14 15, words again. ";
  const auto in = Write("t.txt", text);
  const auto json = RunZelvo({"bench", "--json", "--min-time", "0.001", "--then", "xz:1", in}, dir);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  ASSERT_GE(json.out.size(), 4u);
  EXPECT_EQ(json.out.substr(0, 4), "[\n  ");
  EXPECT_EQ(json.out.substr(json.out.size() - 3), "\n]\n");
  std::size_t objects = 0;
  for (std::size_t at = 0; (at = json.out.find("\"candidate\": ", at)) != std::string::npos; ++at) ++objects;
  EXPECT_EQ(objects,
            zelvo::CandidatesFor(zelvo::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())).size());
  EXPECT_NE(json.out.find("\"candidate\": \"none\""), std::string::npos);
  EXPECT_NE(json.out.find("\"xz:1_vs_none_pct\": 0.000"), std::string::npos);
  EXPECT_NE(json.out.find("\"encode_median_mb_s\": "), std::string::npos);
  EXPECT_EQ(json.out.find("\"encode_mb_s\": null, \"decode_mb_s\": null, \"round_trip\": \"ok\""), std::string::npos)
      << "timed rows carry their speeds";

  const auto table = RunZelvo({"bench", "--sizes-only", "--sort", "candidate", in}, dir);
  ASSERT_EQ(table.exitCode, 0) << table.err;
  const auto compress64 = table.out.find("\n  compress-64 ");
  const auto zlib = table.out.find("\n  zlib ");
  ASSERT_NE(compress64, std::string::npos) << table.out;
  ASSERT_NE(zlib, std::string::npos);
  EXPECT_LT(compress64, zlib);

  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"bench", "--then", "x100-hybrid", in}, {"bench", "--then", "zlib:10", in},
        {"bench", "--stack", "rle,nothing", in}, {"bench", "--sort", "speed", in}, {"bench", "--csv", "--json", in}}) {
    const auto r = RunZelvo(bad, dir);
    EXPECT_EQ(r.exitCode, 2) << bad[2];
    EXPECT_FALSE(r.err.empty());
  }
}

TEST_F(Cli, SearchRanksStacksVerifiesAndApplies) {
  // 16-bit samples of a slow wave: Shuffle and a Flatter step help zlib here.
  std::string signal;
  for (int i = 0; signal.size() < 120'000; ++i) {
    const int v = 8000 + static_cast<int>(3000 * ((i / 40) % 9)) + (i * 7) % 23;
    signal += static_cast<char>(v & 0xFF);
    signal += static_cast<char>(v >> 8);
  }
  const auto in = Write("signal.bin", signal);
  const auto csv = RunZelvo({"search", "--then", "zlib:9", "--depth", "2", "--sample", "65536", "--csv", in}, dir);
  ASSERT_EQ(csv.exitCode, 0) << csv.err;
  const auto rows = ParseCsv(csv.out);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{"rank", "stack", "final_size", "vs_none_pct", "vs_best_single_pct",
                                               "proxy_size"}));
  std::size_t last = 0;
  bool none = false;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 6u);
    EXPECT_EQ(rows[i][0], std::to_string(i));
    EXPECT_GE(std::stoul(rows[i][2]), last);
    last = std::stoul(rows[i][2]);
    if (rows[i][1] == "none") {
      none = true;
      EXPECT_EQ(rows[i][2], std::to_string(Compress2Size(signal)));
      EXPECT_EQ(rows[i][3], "0.000");
    }
  }
  EXPECT_TRUE(none);
  EXPECT_NE(rows[1][1], "none");  // a chain helps this file

  // --apply with zlib:9: the chain with ZLib on top, undone by auto-decode.
  const auto out = Path("signal.zlv");
  const auto applied = RunZelvo({"search", "--depth", "2", "--sample", "65536", "--apply", out, in}, dir);
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  EXPECT_NE(applied.out.find("winner: "), std::string::npos);
  EXPECT_NE(applied.out.find("zelvo auto-decode undoes it"), std::string::npos) << applied.out;
  const auto back = Path("signal.back");
  ASSERT_EQ(RunZelvo({"auto-decode", out, back}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(back), signal);
  // An existing file is replaced only with -f.
  const auto again = RunZelvo({"search", "--depth", "1", "--apply", out, in}, dir);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("OUTPUT exists; use -f to replace it"), std::string::npos) << again.err;
  EXPECT_EQ(RunZelvo({"search", "--depth", "1", "-f", "--apply", out, in}, dir).exitCode, 0);

  // Another back-end: the chain with that back-end's own layer on top.
  const auto chain = Path("signal.chain");
  const auto zstd = RunZelvo({"search", "--then", "zstd:3", "--depth", "1", "--apply", chain, in}, dir);
  ASSERT_EQ(zstd.exitCode, 0) << zstd.err;
  EXPECT_NE(zstd.out.find(",zstd:3; zelvo auto-decode undoes it"), std::string::npos) << zstd.out;
  const std::string written = Slurp(chain);
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(static_cast<std::uint8_t>(written[0]), 0x70);
  const auto chainBack = Path("signal.chain.back");
  ASSERT_EQ(RunZelvo({"auto-decode", chain, chainBack}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(chainBack), signal);

  // Random bytes: nothing helps, "none" comes first.
  // (A linear congruential generator's bytes are not random enough: their bit
  // planes repeat, and bit-planes:8 finds that.)
  std::string random(40'000, '\0');
  std::mt19937 rng(12345);
  for (auto& c : random) c = static_cast<char>(rng());
  const auto noise = RunZelvo({"search", "--depth", "2", "--csv", Write("random.bin", random)}, dir);
  ASSERT_EQ(noise.exitCode, 0) << noise.err;
  EXPECT_EQ(ParseCsv(noise.out).at(1).at(1), "none") << noise.out;

  for (const std::vector<std::string>& bad : {std::vector<std::string>{"search", "--depth", "7", in},
                                              {"search", "--then", "gzip", in}, {"search", "--beam", "0", in},
                                              {"search", "--csv", "--json", in}}) {
    const auto r = RunZelvo(bad, dir);
    EXPECT_EQ(r.exitCode, 2) << bad[1] << " " << bad[2];
  }
}

}  // namespace
