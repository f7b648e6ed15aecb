#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/cli/CliRunner.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;
using zelvo::testing::Slurp;

namespace {

class Cli : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("zelvo-cli-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  std::string Path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(Cli, ZLibEncodeOfThousandZerosAndBack) {
  const auto in = Write("zeros.bin", std::string(1000, '\0'));
  const auto enc = Path("zeros.zlv");
  const auto dec = Path("zeros.out");
  const auto r = RunZelvo({"encode", "50", in, enc}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const std::string encoded = Slurp(enc);
  ASSERT_GE(encoded.size(), 8u);
  EXPECT_EQ(encoded.substr(0, 8), std::string("\x50\x5A\x4C\x56\xE8\x03\x00\x00", 8));
  std::string expected(compressBound(1000), '\0');
  uLongf len = expected.size();
  const std::string zeros(1000, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &len, reinterpret_cast<const Bytef*>(zeros.data()),
                      1000, 9),
            Z_OK);
  EXPECT_EQ(encoded.substr(8), expected.substr(0, len));

  const auto d = RunZelvo({"decode", "zlib", enc, dec}, dir);
  ASSERT_EQ(d.exitCode, 0) << d.err;
  EXPECT_EQ(Slurp(dec), zeros);
}

TEST_F(Cli, RefusalPrintsTitleAndTextAndLeavesOutputUntouched) {
  const auto in = Write("one.bin", "A");
  const auto out = Write("out.bin", "keep me");
  const auto r = RunZelvo({"encode", "0x50", in, out}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("ZLib Compress Error"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Target length is greater than source length"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(out), "keep me");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2);  // no temporary file left behind
}

TEST_F(Cli, DecodeOfWrongTagFails) {
  const auto in = Write("plain.bin", "hello world");
  const auto r = RunZelvo({"decode", "zlib", in, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Format Type is different"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(Cli, OpenLimitAndMissingFiles) {
  const auto big = Write("big.bin", std::string(16'000'001, 'a'));
  const auto r = RunZelvo({"encode", "zlib", big, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Sorry, this version do not allow file size over than 16MBytes"), std::string::npos);
  const auto m = RunZelvo({"encode", "zlib", Path("missing"), Path("x")}, dir);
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
  EXPECT_EQ(lines, 22u);  // header and 21 rows
  EXPECT_NE(r.out.find("&Compression > &ZLib"), std::string::npos);
  EXPECT_NE(r.out.find("x100-hybrid"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(Cli, CrcCommands) {
  const auto in = Write("abcde.bin", "ABCDE");
  const auto withWord = Path("abcde.crc");
  const auto add = RunZelvo({"crc", "add", in, withWord}, dir);
  ASSERT_EQ(add.exitCode, 0) << add.err;
  EXPECT_EQ(Slurp(withWord), std::string("\x04\x42\x43\x44" "ABCDE", 9));

  const auto check = RunZelvo({"crc", "check", withWord}, dir);
  EXPECT_EQ(check.exitCode, 0);
  EXPECT_EQ(check.out, "CRC = 44434204\n");
  const auto get = RunZelvo({"crc", "get", in}, dir);
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.out, "Current Source CRC is = 44434204\n");

  const auto bad = RunZelvo({"crc", "check", in}, dir);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_TRUE(bad.out.empty());
  EXPECT_NE(bad.err.find("Source has an incorrect CRC"), std::string::npos);

  const auto removed = Path("abcde.out");
  ASSERT_EQ(RunZelvo({"crc", "remove", withWord, removed}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(removed), "ABCDE");

  const auto keep = Write("keep.bin", "keep");
  const auto again = RunZelvo({"crc", "add", withWord, keep}, dir);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("CRC value is 44434204"), std::string::npos) << again.err;
  EXPECT_EQ(Slurp(keep), "keep");
  EXPECT_EQ(RunZelvo({"crc", "remove", in, keep}, dir).exitCode, 1);
  EXPECT_EQ(Slurp(keep), "keep");
  EXPECT_EQ(RunZelvo({"crc", "add", in}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"crc", "frob", in}, dir).exitCode, 2);
}

TEST_F(Cli, AutoDecodeUndoesAStackWithAndWithoutCrc) {
  std::string text;
  while (text.size() < 20000) text += "a stack of methods, undone in one command. ";
  const auto in = Write("text.txt", text);
  const auto stacked = Path("text.zlv");
  ASSERT_EQ(RunZelvo({"encode", "zlib,zlib", in, stacked}, dir).exitCode, 0);
  const auto out = Path("text.out");
  const auto r = RunZelvo({"auto-decode", "--verbose", stacked, out}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Slurp(out), text);
  EXPECT_NE(r.out.find("50  zlib"), std::string::npos) << r.out;

  const auto crc = Path("text.crc");
  ASSERT_EQ(RunZelvo({"crc", "add", stacked, crc}, dir).exitCode, 0);
  const auto refused = RunZelvo({"auto-decode", crc, Path("x")}, dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Do you want to try remove CRC ?"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("x")));
  const auto out2 = Path("text2.out");
  ASSERT_EQ(RunZelvo({"auto-decode", "--remove-crc", crc, out2}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(out2), text);
}

TEST_F(Cli, AutoDecodeWritesTheLastGoodStepWhenAStepFails) {
  std::string text;
  while (text.size() < 20000) text += "damaged in the middle of a chain; ";
  const auto in = Write("t.txt", text);
  const auto inner = Path("inner.zlv");
  ASSERT_EQ(RunZelvo({"encode", "zlib", in, inner}, dir).exitCode, 0);
  std::string damaged = Slurp(inner);
  damaged.resize(damaged.size() - 6);
  const auto damagedPath = Write("damaged.zlv", damaged);
  const auto outer = Path("outer.zlv");
  ASSERT_EQ(RunZelvo({"encode", "zlib", damagedPath, outer}, dir).exitCode, 0);
  const auto out = Path("out");
  const auto r = RunZelvo({"auto-decode", outer, out}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("DeCompress ZLib Error"), std::string::npos);
  EXPECT_EQ(Slurp(out), damaged);
}

}  // namespace

namespace {

TEST_F(Cli, StatsShowsCountsRankingAndEntropy) {
  const auto in = Write("aaab.bin", "AAAB");
  const auto r = RunZelvo({"stats", in}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Highest:  3\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Middle:   1\n"), std::string::npos);
  EXPECT_NE(r.out.find("Entropy:  0.8113 bits per byte"), std::string::npos);
  EXPECT_NE(r.out.find("\n65\t3\t\t65\t"), std::string::npos);
  EXPECT_NE(r.out.find("\n0\t0\t\t0\t65\t3\n"), std::string::npos);  // rank 0 is 'A'
  const auto csv = RunZelvo({"stats", "--csv", in}, dir);
  ASSERT_EQ(csv.exitCode, 0);
  EXPECT_NE(csv.out.find("ranked,1,66,1\n"), std::string::npos) << csv.out.substr(0, 300);
  EXPECT_NE(csv.out.find("entropy_size_bytes,,,1\n"), std::string::npos);
}

TEST_F(Cli, BenchMeasuresEveryEnabledMethod) {
  std::string text;
  while (text.size() < 30'000) text += "every method measured on this file at once. ";
  const auto in = Write("t.txt", text);
  const auto r = RunZelvo({"bench", "--csv", "--runs", "1", "--then", "zlib", in}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::size_t rows = 0;
  for (const char c : r.out) rows += c == '\n';
  EXPECT_EQ(rows, 20u);  // header and the 19 enabled methods
  EXPECT_NE(r.out.find(",50,zlib,"), std::string::npos);
  EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("x100-hybrid"), std::string::npos);
  EXPECT_EQ(RunZelvo({"bench", "--then", "x100-hybrid", in}, dir).exitCode, 2);
}

}  // namespace
