#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codecs/backends/BackendCodecs.h"
#include "core/ByteIO.h"
#include "tests/codecs/backends/BackendCases.h"

using namespace zelvo;
using zelvo::testing::BackendCodec;
using zelvo::testing::BackendCodecs;
using zelvo::testing::RandomBytes;
using zelvo::testing::TableText;

namespace {

namespace fs = std::filesystem;

const BackendCodec& Codec(const std::string& name) {
  for (const auto& c : BackendCodecs())
    if (c.name == name) return c;
  throw std::logic_error("no codec " + name);
}

// A folder of its own for a test that hands files to the system's programs.
class ScratchFolder {
 public:
  ScratchFolder()
      : dir_(fs::temp_directory_path() / ("zelvo-backends-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::create_directories(dir_);
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Write(const std::string& name, ByteSpan bytes) const {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return p;
  }
  Bytes Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }

 private:
  fs::path dir_;
};

bool HaveTool(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs a shell line and says whether it exited with 0.
bool RunShell(const std::string& line) { return std::system(line.c_str()) == 0; }

std::string LevelName(BackendLevel level) { return std::to_string(level.level) + (level.extreme ? "e" : ""); }

struct RoundTripCase {
  std::string codec;
  BackendLevel level;
};

std::vector<RoundTripCase> RoundTripCases() {
  return {{"zstd", {1}},     {"zstd", {3}},   {"zstd", {19}},  {"xz", {0}},     {"xz", {6}},
          {"xz", {9, true}}, {"brotli", {0}}, {"brotli", {5}}, {"brotli", {11}}};
}

const std::vector<std::pair<std::string, Bytes>>& RoundTripInputs() {
  static const std::vector<std::pair<std::string, Bytes>> inputs = {
      {"empty", {}},
      {"one-byte", {0x5A}},
      {"random-1MB", RandomBytes(1 << 20, 11)},
      {"table-text", TableText(300'000)},
  };
  return inputs;
}

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.codec << ":" << LevelName(c.level); }

class BackendRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(BackendRoundTrip, DecodesToTheInput) {
  const BackendCodec& codec = Codec(GetParam().codec);
  for (const auto& [name, input] : RoundTripInputs()) {
    SCOPED_TRACE(name);
    const Bytes payload = codec.encode(input, GetParam().level);
    ASSERT_FALSE(payload.empty());
    const DecodeResult r = codec.decode(payload);
    ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
    EXPECT_EQ(r.bytes, input);
  }
}

// The system's own program reads each payload, byte for byte.
TEST_P(BackendRoundTrip, TheSystemsProgramDecodesThePayload) {
  const BackendCodec& codec = Codec(GetParam().codec);
  if (!HaveTool(codec.tool)) GTEST_SKIP() << codec.tool << " is not installed";
  ScratchFolder folder;
  for (const auto& [name, input] : RoundTripInputs()) {
    SCOPED_TRACE(name);
    const fs::path in = folder.Write("payload", codec.encode(input, GetParam().level));
    // brotli's -q is its quality, not quiet.
    const std::string quiet = std::string(codec.tool) == "brotli" ? "" : " -q";
    ASSERT_TRUE(RunShell(std::string(codec.tool) + " -d" + quiet + " -c '" + in.string() + "' > '" +
                         folder.Path("decoded").string() + "'"));
    EXPECT_EQ(folder.Read("decoded"), input);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, BackendRoundTrip, ::testing::ValuesIn(RoundTripCases()),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) {
                           return info.param.codec + "_" + LevelName(info.param.level);
                         });

// The frame header states the content size and no checksum follows, so that
// the method's payload is exactly what the zstd size measurement counts.
TEST(ZstdMethod, FrameStatesItsContentSizeAndHasNoChecksum) {
  for (const Bytes& input : {Bytes{}, Bytes(70'000, 0x20), TableText(200'000)}) {
    const Bytes payload = EncodeZstd(input, {3});
    ASSERT_EQ(ZSTD_getFrameContentSize(payload.data(), payload.size()), input.size());
    ASSERT_GT(payload.size(), 4u);
    EXPECT_EQ(payload[4] & 0x04, 0) << "the descriptor's checksum flag";
    EXPECT_EQ(ZSTD_findFrameCompressedSize(payload.data(), payload.size()), payload.size());
  }
}

TEST(XzMethod, StreamHasACrc32Check) {
  const Bytes payload = EncodeXz(TableText(10'000), {6});
  lzma_stream_flags flags{};
  ASSERT_EQ(lzma_stream_header_decode(&flags, payload.data()), LZMA_OK);
  EXPECT_EQ(flags.check, LZMA_CHECK_CRC32);
}

// Brotli is fed in pieces so that a stop is heard; the stream is the one its
// encoder writes when given the whole input in one call, at every quality.
TEST(BrotliMethod, PiecesGiveTheStreamOfTheWholeInput) {
  // Past 1 MiB, where the length decides the match finder.
  const Bytes input = TableText(1'200'000);
  for (int quality : {0, 1, 2, 5, 9, 11}) {
    SCOPED_TRACE(quality);
    BrotliEncoderState* s = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    BrotliEncoderSetParameter(s, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(quality));
    BrotliEncoderSetParameter(s, BROTLI_PARAM_LGWIN, BROTLI_DEFAULT_WINDOW);
    std::size_t availIn = input.size();
    const std::uint8_t* nextIn = input.data();
    Bytes whole;
    while (!BrotliEncoderIsFinished(s)) {
      std::size_t availOut = 0;
      ASSERT_TRUE(BrotliEncoderCompressStream(s, BROTLI_OPERATION_FINISH, &availIn, &nextIn, &availOut, nullptr, nullptr));
      std::size_t produced = 0;
      const std::uint8_t* piece = BrotliEncoderTakeOutput(s, &produced);
      whole.insert(whole.end(), piece, piece + produced);
    }
    BrotliEncoderDestroyInstance(s);
    EXPECT_EQ(EncodeBrotli(input, {quality}), whole);
  }
}

// Random bytes past about 20 MiB make liblzma's stream encoder write more than
// the bound of its single-call encoder: the output's room then grows, and the
// stream still decodes to its input, in given storage too.
TEST(XzMethod, IncompressibleInputPastTheSingleCallBoundIsEncoded) {
  const Bytes input = RandomBytes(24u << 20, 11);
  VectorSink out;
  EncodeXzInto(input, {0}, {}, kTagRoom, out);
  const Bytes payload = out.Release();
  ASSERT_GT(payload.size(), kTagRoom + lzma_stream_buffer_bound(input.size()));
  const ByteSpan stream = ByteSpan(payload).subspan(kTagRoom);
  const DecodeResult decoded = DecodeXz(stream);
  ASSERT_EQ(decoded.status, DecodeStatus::Ok) << decoded.detail;
  EXPECT_TRUE(decoded.bytes == input);
}

// The streams of an empty input, byte for byte: each library's smallest stream.
TEST(BackendMethods, EmptyInputGivesTheLibrarysEmptyStream) {
  const Bytes zstd{0x28, 0xB5, 0x2F, 0xFD, 0x20, 0x00, 0x01, 0x00, 0x00};
  const Bytes xz{0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00, 0x00, 0x01, 0x69, 0x22, 0xDE, 0x36, 0x00, 0x00, 0x00, 0x00,
                 0x1C, 0xDF, 0x44, 0x21, 0x90, 0x42, 0x99, 0x0D, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x59, 0x5A};
  const Bytes brotli{0x3B};
  for (int level : {1, 19}) EXPECT_EQ(EncodeZstd({}, {level}), zstd);
  for (BackendLevel level : {BackendLevel{0}, BackendLevel{9, true}}) EXPECT_EQ(EncodeXz({}, level), xz);
  for (int level : {0, 11}) EXPECT_EQ(EncodeBrotli({}, {level}), brotli);
  for (const auto& [codec, payload] : {std::pair{"zstd", zstd}, {"xz", xz}, {"brotli", brotli}}) {
    const DecodeResult r = Codec(codec).decode(payload);
    EXPECT_EQ(r.status, DecodeStatus::Ok) << codec << ": " << r.detail;
    EXPECT_TRUE(r.bytes.empty()) << codec;
  }
}

TEST(BackendMethods, LevelsOutsideTheirRangeAreRefused) {
  const Bytes input = TableText(1000);
  for (BackendLevel level : {BackendLevel{0}, BackendLevel{23}, BackendLevel{-5}})
    EXPECT_TRUE(EncodeZstd(input, level).empty()) << level.level;
  for (BackendLevel level : {BackendLevel{-1}, BackendLevel{10}, BackendLevel{10, true}})
    EXPECT_TRUE(EncodeXz(input, level).empty()) << level.level;
  for (BackendLevel level : {BackendLevel{-1}, BackendLevel{12}})
    EXPECT_TRUE(EncodeBrotli(input, level).empty()) << level.level;
  EXPECT_FALSE(EncodeZstd(input, {22}).empty());
  EXPECT_FALSE(EncodeXz(input, {9}).empty());
  EXPECT_FALSE(EncodeBrotli(input, {11}).empty());
}

// What the system's programs write, from a file (zstd states the content size)
// and from a pipe (it cannot), decodes here.
TEST(BackendMethods, DecodesWhatTheSystemsProgramsWrite) {
  Bytes input = TableText(400'000);
  const Bytes noise = RandomBytes(100'000, 5);
  input.insert(input.end(), noise.begin(), noise.end());
  ScratchFolder folder;
  const fs::path file = folder.Write("input", input);
  struct Line {
    const char* codec;
    std::string command;
  };
  const std::string f = "'" + file.string() + "'";
  const std::vector<Line> lines = {
      {"zstd", "zstd -q -19 -c " + f}, {"zstd", "zstd -q -19 -c < " + f},  {"zstd", "zstd -q -1 --no-check -c " + f},
      {"xz", "xz -9e -c " + f},        {"xz", "xz -0 -C crc32 -c < " + f}, {"brotli", "brotli -q 11 -c " + f},
  };
  int ran = 0;
  for (const auto& [codec, command] : lines) {
    SCOPED_TRACE(command);
    if (!HaveTool(codec)) continue;
    ASSERT_TRUE(RunShell(command + " > '" + folder.Path("out").string() + "'"));
    const DecodeResult r = Codec(codec).decode(folder.Read("out"));
    ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
    EXPECT_EQ(r.bytes, input);
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "none of zstd, xz and brotli is installed";
}

// Bytes that are not exactly one whole undamaged stream are refused with a
// line that says why; none of them crashes or decodes.
TEST(BackendMethods, RefusesDamagedCutAndFollowedStreams) {
  const Bytes input = TableText(100'000);
  for (const BackendCodec& codec : BackendCodecs()) {
    SCOPED_TRACE(codec.name);
    const Bytes good = codec.encode(input, {codec.name == std::string("zstd") ? 3 : 6});
    ASSERT_GT(good.size(), 64u);
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"first byte", Bytes(good.begin(), good.begin() + 1)},
        {"without its last byte", Bytes(good.begin(), good.end() - 1)},
        {"first half", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"a zero byte after it", good},
        {"twice over", good},
        {"first byte flipped", good},
    };
    cases[4].second.push_back(0);
    cases[5].second.insert(cases[5].second.end(), good.begin(), good.end());
    cases[6].second[0] ^= 0xFF;
    if (codec.name == std::string("xz")) {
      // Padding between concatenated .xz streams, which the single stream of
      // the payload never has; and damage that only the CRC32 check sees.
      Bytes padded = good;
      padded.insert(padded.end(), 4, 0);
      cases.emplace_back("stream padding", padded);
      Bytes middle = good;
      middle[middle.size() / 2] ^= 0x01;
      cases.emplace_back("a bit of the middle flipped", middle);
    }
    if (codec.name == std::string("zstd")) {
      // The header's content size one less than what the blocks hold: its
      // field follows the descriptor byte, and the window byte when the frame
      // is not a single segment.
      Bytes shorter = good;
      ASSERT_EQ(ReadLE32(shorter, 0), ZSTD_MAGICNUMBER);
      const std::size_t fcs = (shorter[4] & 0x20) != 0 ? 5 : 6;
      ASSERT_NE(shorter[fcs], 0);
      shorter[fcs] = static_cast<std::uint8_t>(shorter[fcs] - 1);
      cases.emplace_back("content size one less", shorter);
    }
    for (const auto& [name, payload] : cases) {
      const DecodeResult r = codec.decode(payload);
      EXPECT_EQ(r.status, DecodeStatus::BadPayload) << name;
      EXPECT_FALSE(r.detail.empty()) << name;
      EXPECT_EQ(r.detail.find('\n'), std::string::npos) << name;
    }
  }
}

// With a progress function the bytes are the same; it hears of each chunk in
// order, and a stop makes the encoder give nothing and the decoder "cancelled".
TEST(BackendMethods, ProgressSeesEveryChunkAndStops) {
  Bytes input = TableText(600'000);
  for (const BackendCodec& codec : BackendCodecs()) {
    SCOPED_TRACE(codec.name);
    const BackendLevel level{codec.name == std::string("brotli") ? 5 : 1};
    std::vector<std::uint64_t> encodedAt;
    const Bytes payload = codec.encodeWithProgress(input, level, [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, input.size());
      encodedAt.push_back(done);
      return true;
    });
    EXPECT_EQ(payload, codec.encode(input, level));
    ASSERT_FALSE(encodedAt.empty());
    EXPECT_TRUE(std::is_sorted(encodedAt.begin(), encodedAt.end()));
    // zstd and brotli hear before each 64 KiB of input, xz before each 8 KiB.
    const std::size_t chunk = codec.name == std::string("xz") ? 8192 : 65536;
    const std::size_t chunks = (input.size() + chunk - 1) / chunk;
    EXPECT_EQ(encodedAt.size(), chunks);

    std::vector<std::uint64_t> decodedAt;
    const DecodeResult r = codec.decodeWithProgress(payload, [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, payload.size());
      decodedAt.push_back(done);
      return true;
    });
    ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
    EXPECT_EQ(r.bytes, input);
    EXPECT_EQ(decodedAt.size(), (payload.size() + 65535) / 65536);

    EXPECT_TRUE(codec.encodeWithProgress(input, level, [](std::uint64_t, std::uint64_t) { return false; }).empty());
    const DecodeResult stopped = codec.decodeWithProgress(payload, [](std::uint64_t, std::uint64_t) { return false; });
    EXPECT_EQ(stopped.status, DecodeStatus::BadPayload);
    EXPECT_EQ(stopped.detail, "cancelled");
  }
  // A stop in the middle of a long input.
  const Bytes noise = RandomBytes(400'000, 9);
  int calls = 0;
  EXPECT_TRUE(EncodeXz(noise, {1}, [&](std::uint64_t, std::uint64_t) { return ++calls < 3; }).empty());
  EXPECT_EQ(calls, 3);
}

}  // namespace
