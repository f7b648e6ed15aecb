// Hostile files and file-system faults through the real entry point: a clear
// message, exit 1, and an existing output never truncated.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using zelvo::testing::Classic;
using zelvo::testing::RunZelvo;
using zelvo::testing::RunZelvoUnprivileged;
using zelvo::testing::RunZelvoWithMemoryLimit;
using zelvo::testing::Slurp;

namespace {

class CliFaults : public ::testing::Test {
 protected:
  zelvo::testing::TempFolder folder{"zelvo-faults"};
  const fs::path dir = folder.Path();
  void SetUp() override {
    fs::permissions(dir, fs::perms::all);  // the unprivileged account writes its output here
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return p.string();
  }
  std::string Path(const std::string& name) { return (dir / name).string(); }
};

TEST_F(CliFaults, FolderGivenAsInputOrOutput) {
  fs::create_directories(dir / "sub");
  const auto r = RunZelvo({"encode", "zlib", Path("sub"), Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.err.empty());
  // One repeated byte compresses well, so the refusal has to come from the output being a folder
  // and not from a result larger than its source.
  const auto in = Write("text", std::string(5000, 'q'));
  const auto w = RunZelvo({"encode", "zlib", in, Path("sub")}, dir);
  EXPECT_EQ(w.exitCode, 1);
  EXPECT_NE(w.err.find("folder"), std::string::npos) << w.err;
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST_F(CliFaults, UnreadableInputAndReadOnlyFolder) {
  const auto in = Write("secret", std::string(5000, 'q'));
  fs::permissions(in, fs::perms::none);
  const auto r = RunZelvoUnprivileged({"--classic-messages", "encode", "zlib", in, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not open"), std::string::npos) << r.err;

  fs::create_directories(dir / "ro");
  const auto readable = Write("readable", std::string(5000, 'q'));
  const auto existing = (dir / "ro" / "out.zlv").string();
  std::ofstream(existing, std::ios::binary) << "previous result";
  fs::permissions(existing, fs::perms::all);
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto w = RunZelvoUnprivileged({"--classic-messages", "encode", "-f", "zlib", readable, existing}, dir);
  EXPECT_EQ(w.exitCode, 1);
  EXPECT_NE(w.err.find("Can not write"), std::string::npos) << w.err;
  EXPECT_EQ(Slurp(existing), "previous result");
}

TEST_F(CliFaults, FullDevice) {
  const auto in = Write("text", std::string(50'000, 'q'));
  // Linux's /dev/full can be opened, but writes to it fail with ENOSPC, whose system text begins
  // with "No space".
  const auto r = RunZelvo({"encode", "zlib", in, "/dev/full"}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No space"), std::string::npos) << r.err;
}

TEST_F(CliFaults, FifoIsRefusedWithoutWaiting) {
  const auto fifo = Path("pipe");
  // Nothing ever opens the other end, so a plain blocking open for reading would hang the test.
  // Mode 0644 leaves the pipe readable, so the refusal is about the file type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const auto r = RunZelvo({"encode", "zlib", fifo, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("not a regular file"), std::string::npos) << r.err;
}

TEST_F(CliFaults, ZLibClaimingAHugeLength) {
  // Tag, a stored length of 2,147,483,647, and a short valid stream.
  const std::string hostile = std::string("\x50\x5A\x4C\x56\xFF\xFF\xFF\x7F", 8) +
                              std::string("\x78\xDA\x63\x60\x18\x05\x00\x00\x03\xE8\x00\x01", 12);
  const auto in = Write("huge.zlv", hostile);
  const auto out = Write("out", "untouched");
  for (const char* command : {"decode", "auto-decode"}) {
    std::vector<std::string> args{command, "-f"};
    if (std::string(command) == "decode") args.push_back("zlib");
    args.push_back(in);
    args.push_back(out);
    const auto r = RunZelvo(Classic(args), dir);
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.err.find("DeCompress ZLib Error"), std::string::npos) << command << ": " << r.err;
    EXPECT_EQ(Slurp(out), "untouched");
  }
}

}  // namespace

#include <random>

#include "workbench/MethodTable.h"

namespace {

// The unsigned 64-bit type matters: four times this value is 4,294,967,296, one more than 32 bits
// can hold.
constexpr std::uint64_t kOneGigabyte = 1ull << 30;

// Builds the same 5,400 bytes on each call: 3,000 that alternate 60 cycling letters with 37
// scattered values, a run of 400 equal bytes, and 2,000 that repeat every 50 bytes. At i = 60, for
// example, 60 * 37 = 2220, and its low byte is 172.
std::string StructuredInput() {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += static_cast<char>(i % 97 < 60 ? 'a' + (i % 26) : (i * 37) & 0xFF);
  s += std::string(400, 'Z');
  for (int i = 0; i < 2000; ++i) s += static_cast<char>(40 + (i * 13) % 50);
  return s;
}

// Truncated and bit-flipped encoder outputs of every method through zelvo
// decode and zelvo auto-decode: decoded or refused with a message, never a crash,
// the output left alone on refusal.
TEST_F(CliFaults, DamagedEncoderOutputOfEveryMethod) {
  const auto in = Write("input.bin", StructuredInput());
  // The fixed seed makes the damage repeatable as long as the table's rows and the encoded sizes
  // stay the same, since all methods draw from this one generator.
  std::mt19937 rng(99);
  for (const auto& row : zelvo::MethodTable()) {
    if (!row.menu.enabled || row.decode == nullptr) continue;
    const std::string name(row.cliName);
    const auto encoded = Path(name + ".zlv");
    // A method that refuses this input has no output to damage, so it is skipped and not counted
    // as a failure.
    if (RunZelvo({"encode", name, in, encoded}, dir).exitCode != 0) continue;
    const std::string good = Slurp(encoded);
    std::vector<std::string> variants = {good.substr(0, good.size() / 2), good.substr(0, good.size() - 1),
                                         good.substr(0, 5)};
    for (int flip = 0; flip < 4; ++flip) {
      std::string bad = good;
      // Positions run from 4 to the last byte, so the first four bytes stay intact; a 100-byte
      // output gives 4 to 99. The modulo needs an encoded output longer than four bytes.
      const std::size_t at = 4 + rng() % (bad.size() - 4);
      // Exclusive-or with a single set bit changes the byte for certain, so a flipped variant
      // always differs from the good data.
      bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
      variants.push_back(bad);
    }
    for (std::size_t v = 0; v < variants.size(); ++v) {
      const auto damaged = Write("damaged.zlv", variants[v]);
      // Reset once per variant, and the explicit decode runs first. If that decode succeeds, it
      // replaces the file before auto-decode starts, so the "untouched" check below covers only
      // the explicit decode.
      const auto out = Write("out.bin", "untouched");
      for (const bool automatic : {false, true}) {
        const auto r = automatic ? RunZelvoWithMemoryLimit({"auto-decode", "-f", damaged, out}, dir, 4 * kOneGigabyte)
                                 : RunZelvoWithMemoryLimit({"decode", "-f", name, damaged, out}, dir, 4 * kOneGigabyte);
        SCOPED_TRACE(name + " variant " + std::to_string(v) + (automatic ? " auto-decode" : " decode"));
        // Both 0 (decoded) and 1 (refused) are acceptable, as some damage still decodes. ASSERT
        // ends the whole test at the first other code, with the trace naming method and variant.
        ASSERT_LT(r.exitCode, 2) << r.err;
        if (r.exitCode == 1 && !automatic) {
          EXPECT_FALSE(r.err.empty());
          EXPECT_EQ(Slurp(out), "untouched");
        }
      }
    }
  }
}

// Lowest byte first: 1200 is 0x4B0 and becomes B0 04 00 00. Built from a character list, the
// string keeps its zero bytes.
std::string Le32(std::uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// An RLE payload of 200 runs of 16,842,750 bytes each: 3.4 GB claimed in 1 KB.
std::string RleClaimingGigabytes() {
  // Each six-byte entry is a zero literal count followed by a five-byte run count. The explicit
  // length 6 is needed because the entry starts with a zero byte, which would otherwise end the
  // string at once.
  std::string counts;
  for (int i = 0; i < 200; ++i) counts += std::string("\x00\xFF\xFF\xFF\xFF\xFF", 6);
  return std::string("\x01\x5A\x4C\x56", 4) + Le32(static_cast<std::uint32_t>(counts.size())) + counts +
         std::string(200, 'r');
}

TEST_F(CliFaults, CountsClaimingGigabytesAreRefusedWithinBoundedMemory) {
  const auto rle = Write("rle.zlv", RleClaimingGigabytes());
  // A group payload whose control stream claims groups of 8,421,374 bytes that
  // its packed stream does not hold.
  std::string control;
  for (int i = 0; i < 100; ++i) control += std::string("\x00\xFF\xFF\xFD\xFF\xFF", 6);
  const std::string group = std::string("\x40\x5A\x4C\x56", 4) + Le32(static_cast<std::uint32_t>(control.size())) +
                            Le32(30) + Le32(0) + control + std::string(30, '\x11');
  const auto groupFile = Write("group.zlv", group);
  const auto out = Write("out.bin", "untouched");
  const std::vector<std::vector<std::string>> commands = {
      {"decode", "-f", "rle", rle, out}, {"auto-decode", "-f", rle, out}, {"decode", "-f", "40", groupFile, out},
      {"auto-decode", "-f", groupFile, out}};
  for (const auto& args : commands) {
    const auto r = RunZelvoWithMemoryLimit(Classic(args), dir, kOneGigabyte);
    EXPECT_EQ(r.exitCode, 1) << args[0] << " " << args[1] << ": " << r.err;
    EXPECT_NE(r.err.find("can not be decoded"), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(out), "untouched");
  }
}

TEST_F(CliFaults, AutoDecodeChainThatGrowsPastTheLimitStopsAtTheLastGoodStep) {
  // ZLib around the RLE payload above: the first step succeeds, the second would
  // grow past the limit and is refused; the output is written only when asked for.
  const auto inner = Write("inner.zlv", RleClaimingGigabytes());
  const auto outer = Path("outer.zlv");
  ASSERT_EQ(RunZelvo({"--classic-messages", "encode", "zlib", inner, outer}, dir).exitCode, 0);
  const auto out = Path("out.bin");
  const auto r = RunZelvoWithMemoryLimit({"--classic-messages", "auto-decode", "--verbose", outer, out}, dir, kOneGigabyte);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("DeCompress RLE Error: Source can not be decoded: the decoded data would be larger than the "
                       "limit of 268,435,456 bytes; raise it with --max-size"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_NE(r.err.find("01  rle"), std::string::npos) << r.err;
  const auto kept = RunZelvoWithMemoryLimit({"--classic-messages", "auto-decode", "--keep-partial", outer, out}, dir, kOneGigabyte);
  EXPECT_EQ(kept.exitCode, 1) << kept.err;
  EXPECT_EQ(Slurp(out), RleClaimingGigabytes());
}

}  // namespace

namespace {

// A Variable Bit payload of 13 bytes stating n bytes (class 1 first, then the
// streams run out and every further byte repeats it).
std::string VariableBitStating(std::uint32_t n) {
  return std::string("\x46\x5A\x4C\x56", 4) + Le32(n) + std::string("\x01\x00\x00\x00\x01", 5);
}

// 127 runs of 16,842,750 bytes: 2,139,029,250 bytes stated in 897.
std::string RleStatingTwoGigabytes() {
  std::string counts;
  // 127 is the largest count of such runs below 2,147,483,647; one more would make 2,155,872,000.
  // The size is 8 header bytes, 762 count bytes and 127 run bytes.
  for (int i = 0; i < 127; ++i) counts += std::string("\x00\xFF\xFF\xFF\xFF\xFF", 6);
  return std::string("\x01\x5A\x4C\x56", 4) + Le32(static_cast<std::uint32_t>(counts.size())) + counts +
         std::string(127, '\0');
}

// An RLE buffer that decodes to the Variable Bit payload above followed by
// 12 x 16,842,750 zero bytes (202 MB), under the limit; its next step states 2 GB.
std::string RleAroundAVariableBitBomb() {
  const std::string bomb = VariableBitStating(0x7FFFFFFF);
  // The 13 literal bytes are the Variable Bit payload itself, which must stay short enough for its
  // length to fit in this one byte.
  std::string counts(1, static_cast<char>(bomb.size()));  // literal count (1-byte stored number)
  // Literal and run counts alternate. The first run follows the literal count already stored, so
  // only the later eleven need a zero literal count before them.
  for (int i = 0; i < 12; ++i) counts += (i == 0 ? "" : std::string(1, '\0')) + std::string(5, '\xFF');
  std::string data = bomb;
  data += std::string(12, '\0');
  return std::string("\x01\x5A\x4C\x56", 4) + Le32(static_cast<std::uint32_t>(counts.size())) + counts + data;
}

TEST_F(CliFaults, BombsAreRefusedQuicklyWithinBoundedMemory) {
  const auto chain = Path("chain.zlv");
  ASSERT_EQ(RunZelvo({"--classic-messages", "encode", "zlib", Write("inner.zlv", RleAroundAVariableBitBomb()), chain}, dir).exitCode, 0);
  ASSERT_LT(Slurp(chain).size(), 1024u);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string message;
  };
  const std::string limit = "would be larger than the limit of 268,435,456 bytes; raise it with --max-size";
  const auto out = Write("out.bin", "untouched");
  const std::vector<Case> cases = {
      {"Variable Bit, 13 bytes", {"decode", "-f", "46", Write("vb.zlv", VariableBitStating(0x7FFFFFFF)), out}, limit},
      {"Variable Bit, automatic", {"auto-decode", "-f", Path("vb.zlv"), out}, limit},
      {"RLE, 897 bytes", {"decode", "-f", "rle", Write("rle.zlv", RleStatingTwoGigabytes()), out}, limit},
      {"RLE, automatic", {"auto-decode", "-f", Path("rle.zlv"), out}, limit},
      {"ZLib, RLE, Variable Bit", {"auto-decode", "-f", chain, out}, limit},
      {"ZLib stating 2 GB", {"decode", "-f", "zlib", Write("z.zlv", std::string("\x50\x5A\x4C\x56\xFF\xFF\xFF\x7F\x78\xDA\x73\x04\x00\x00\x42\x00\x42", 17)), out},
       "DeCompress ZLib Error: Source can not be decoded: the decoded data " + limit},
  };
  ASSERT_LE(Slurp(Path("rle.zlv")).size(), 897u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = RunZelvo(Classic(c.args), dir);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(out), "untouched");
#if !defined(__SANITIZE_ADDRESS__) && !defined(ZELVO_SANITIZED)
    EXPECT_LT(r.cpuSeconds, 1.0);  // processor time: a loaded machine does not make it grow
    EXPECT_LT(r.peakBytes, 300ull << 20);
#endif
  }
  // The limit is the user's: raised, a stated size below it is decoded.
  const auto small = Write("small.zlv", VariableBitStating(2000));
  const auto refused = RunZelvo({"--classic-messages", "decode", "-f", "--max-size", "1K", "46", small, out}, dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("larger than the limit of 1,024 bytes"), std::string::npos) << refused.err;
  const auto accepted = RunZelvo({"--classic-messages", "decode", "46", small, out, "--max-size", "2000", "-f"}, dir);
  EXPECT_EQ(accepted.exitCode, 0) << accepted.err;
  EXPECT_TRUE(Slurp(out) == std::string(2000, '\0'));  // the streams run out: zeros
  EXPECT_EQ(RunZelvo({"--classic-messages", "--max-size", "3G", "decode", "46", small, out}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"--classic-messages", "decode", "46", small, out, "--max-size", "lots"}, dir).exitCode, 2);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(ZELVO_SANITIZED)
TEST_F(CliFaults, AFailedAllocationIsReportedAndLeavesOutputAlone) {
  std::string big(16'000'000, '\0');
  std::mt19937 rng(5);
  for (auto& c : big) c = static_cast<char>(rng());
  const auto input = Write("big.bin", big);
  const auto bomb = Write("vb.zlv", VariableBitStating(200'000'000));
  struct Case {
    std::vector<std::string> args;
    std::uint64_t addressSpace;
    std::string title;
  };
  const auto out = Write("out.bin", "untouched");
  const std::vector<Case> cases = {
      // Room for the 16,000,000-byte Source, not for a second buffer of its size.
      {{"encode", "-f", "shuffle", input, out}, 32ull << 20, "Shuffle Error: "},
      {{"crc", "add", "-f", input, out}, 32ull << 20, "Add CRC Error: "},
      {{"decode", "-f", "46", bomb, out}, 128ull << 20, ""},
      {{"auto-decode", "-f", bomb, out}, 128ull << 20, ""},
      // The measurements run on worker threads; what fails there ends the command alike.
      {{"bench", "--runs", "1", input}, 64ull << 20, "zelvo: " + input + ": "},
      {{"search", input}, 64ull << 20, "zelvo: " + input + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const auto r = RunZelvoWithMemoryLimit(Classic(c.args), dir, c.addressSpace);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find(c.title + "Not enough memory for "), std::string::npos) << r.err;
    EXPECT_TRUE(Slurp(out) == "untouched");
  }
  const auto r = RunZelvoWithMemoryLimit({"--classic-messages", "decode", "-f", "46", bomb, out}, dir, 128ull << 20);
  EXPECT_NE(r.err.find("Not enough memory for 200,000,000 bytes"), std::string::npos) << r.err;
}
#endif

}  // namespace

#include "workbench/Steps.h"

namespace {

// 180 Shuffle layers around zero bytes, filled out with zeros to 128 MiB and
// run-length encoded: under 1 KB that asks for 180 steps of 128 MiB each. The
// layers are made by the encoders over a short zero tail; a Shuffle payload of
// zeros after its input's last zero is zeros, so the longer tail is the same
// chain.
std::string ShuffleChainBomb() {
  const zelvo::MethodRow& shuffle = *zelvo::FindMethodByName("shuffle");
  const zelvo::MethodRow& rle = *zelvo::FindMethodByName("rle");
  zelvo::Bytes chain(4096, 0);
  for (int i = 0; i < 180; ++i) {
    auto step = zelvo::EncodeStep(shuffle, chain);
    EXPECT_TRUE(step.Ok());
    chain = std::move(step.bytes);
  }
  EXPECT_EQ(chain.back(), 0);
  chain.resize(128u << 20, 0);
  const auto packed = zelvo::EncodeStep(rle, chain);
  EXPECT_TRUE(packed.Ok());
  return std::string(packed.bytes.begin(), packed.bytes.end());
}

TEST_F(CliFaults, AChainOfLargeStepsStopsAtItsTotalBound) {
  const std::string bomb = ShuffleChainBomb();
  ASSERT_LT(bomb.size(), 1024u);
  const auto in = Write("bomb.zlv", bomb);
  const auto out = Write("out.bin", "untouched");
  const auto r = RunZelvo({"--classic-messages", "auto-decode", "-f", in, out}, dir);
  EXPECT_EQ(r.exitCode, 1);
  // RLE makes 128 MiB, each Shuffle as much again: the ninth step passes 1 GiB.
  EXPECT_NE(r.err.find("Auto decoding stopped after step 9 (Shuffle): the chain's steps have made 1,207,959,408 "
                       "bytes, past the bound of 1,073,741,824 bytes; raise it with --max-total"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(out), "untouched");

  // The bound follows --max-size, and --max-total sets it on its own.
  const auto smaller = RunZelvo({"--classic-messages", "auto-decode", "-f", "--max-total", "300M", in, out}, dir);
  EXPECT_EQ(smaller.exitCode, 1);
  EXPECT_NE(smaller.err.find("stopped after step 3 (Shuffle)"), std::string::npos) << smaller.err;
  const auto raised = RunZelvo({"--classic-messages", "auto-decode", "-f", "--max-size", "1G", "--max-total", "2G", "--keep-partial", in, out}, dir);
  EXPECT_EQ(raised.exitCode, 1);
  EXPECT_NE(raised.err.find("stopped after step 17 (Shuffle)"), std::string::npos) << raised.err;
  // The step that passed the bound is the last good one: 128 MiB less 16 Shuffle tags.
  EXPECT_EQ(fs::file_size(out), (128u << 20) - 16 * 4);
}

}  // namespace

#include <signal.h>

namespace {

TEST_F(CliFaults, NumericOptionsTakeOneRangeInEverySubcommand) {
  const auto in = Write("in.bin", std::string(5000, 'q'));
  const auto out = Path("out.bin");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::string jobs = "zelvo: --jobs: give a whole number from 1 to 1024\n";
  const std::vector<Case> cases = {
      {{"encode", "-j", "0", "zlib", in, out}, jobs},
      {{"decode", "-j", "1025", "zlib", in, out}, jobs},
      {{"auto-decode", "-j", "-1", in, out}, jobs},
      {{"bench", "-j", "0", in}, jobs},
      {{"search", "--jobs", "x", in}, jobs},
      {{"auto-decode", "--max-steps", "0", in, out}, "zelvo: --max-steps: give a whole number from 1 to 2147483647\n"},
      {{"auto-decode", "--max-total", "0", in, out},
       "zelvo: --max-total: give a size from 1 to 8589934588 bytes (K, M, G allowed)\n"},
      {{"search", "--sample", "-5", in}, "zelvo: --sample: give a size from 4096 to 2147483647 bytes (K, M, G allowed)\n"},
      {{"search", "--sample", "4095", in}, "zelvo: --sample: give a size from 4096 to 2147483647 bytes (K, M, G allowed)\n"},
      {{"search", "--depth", "7", in}, "zelvo: --depth: give a whole number from 1 to 6\n"},
      {{"search", "--beam", "0", in}, "zelvo: --beam: give a whole number from 1 to 2147483647\n"},
      {{"bench", "--min-time", "inf", in}, "zelvo: --min-time: give a number of seconds from 0 to 3600\n"},
      {{"bench", "--min-time", "3600.5", in}, "zelvo: --min-time: give a number of seconds from 0 to 3600\n"},
      {{"bench", "--runs", "0", in}, "zelvo: --runs: give a whole number from 1 to 2147483647\n"},
      {{"compress", "-j", "0", in}, jobs},
      {{"decompress", "--jobs", "2000", in}, jobs},
      {{"--max-size", "0", "encode", "zlib", in, out},
       "zelvo: --max-size: give a size from 1 to 2147483647 bytes (K, M, G allowed)\n"},
      {{"decode", "--max-size", "3G", "zlib", in, out},
       "zelvo: --max-size: give a size from 1 to 2147483647 bytes (K, M, G allowed)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    const auto r = RunZelvo(c.args, dir);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, c.message + "Run with --help for more information.\n");
  }
  // The ends of each range are taken.
  EXPECT_EQ(RunZelvo({"encode", "-j", "1024", "zlib", in, out}, dir).exitCode, 0);
  EXPECT_EQ(RunZelvo({"auto-decode", "--max-steps", "1", "--max-total", "1", "-f", out, Path("back")}, dir).exitCode,
            1);
  EXPECT_EQ(RunZelvo({"bench", "--sizes-only", "--min-time", "0", "--runs", "1", "-j", "1", in}, dir).exitCode, 0);
}

TEST_F(CliFaults, WhatCrcAddWritesIsReadBackAtTheSameLimit) {
  const auto full = Write("full.bin", std::string(1024, 'q'));
  const auto out = Path("out.crc");
  const auto refused = RunZelvo({"--classic-messages", "crc", "add", "--max-size", "1K", full, out}, dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Add CRC Error: The result would be larger than the limit of 1,024 bytes; raise it with "
                             "--max-size"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(out));
  const auto fits = Write("fits.bin", std::string(1020, 'q'));
  ASSERT_EQ(RunZelvo({"--classic-messages", "crc", "add", "--max-size", "1K", fits, out}, dir).exitCode, 0);
  EXPECT_EQ(fs::file_size(out), 1024u);
  EXPECT_EQ(RunZelvo({"--classic-messages", "crc", "check", "--max-size", "1K", out}, dir).exitCode, 0);
}

// Runs zelvo, sends `sig` once it holds more than `resident` bytes (the chain is
// under way), and returns its exit code.
int RunAndSignalWhenResident(const std::vector<std::string>& args, int sig, std::uint64_t resident,
                             const fs::path& errFile) {
  std::vector<std::string> all{ZELVO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(err, 2);
    execv(ZELVO_EXE, argv.data());
    _exit(126);
  }
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  for (;;) {
    std::ifstream in(status);
    std::string line;
    std::uint64_t kb = 0;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) kb = std::stoull(line.substr(6));
    if (kb * 1024 > resident || kb == 0) break;
    usleep(10'000);
  }
  usleep(300'000);  // a few steps on
  kill(pid, sig);
  int code = 0;
  waitpid(pid, &code, 0);
  return WIFEXITED(code) ? WEXITSTATUS(code) : 128 + WTERMSIG(code);
}

TEST_F(CliFaults, KeepPartialWritesTheLastGoodStepWhenStopped) {
  const auto in = Write("bomb.zlv", ShuffleChainBomb());
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    const auto out = Path("out.bin");
    fs::remove(out);
    const auto errFile = dir / "err.txt";
    // The longest chain the bounds allow: 8 GiB in steps of 128 MiB, some seconds.
    const int code = RunAndSignalWhenResident({"auto-decode", "--keep-partial", "--max-total", "8589934588", in, out},
                                              sig, 200ull << 20, errFile);
    EXPECT_EQ(code, 1);
    const std::string err = Slurp(errFile);
    const std::string said = "stopped by an interrupt after ";
    const auto at = err.find(said);
    ASSERT_NE(at, std::string::npos) << err;
    const int steps = std::stoi(err.substr(at + said.size()));
    ASSERT_GE(steps, 1);
    EXPECT_NE(err.find(steps == 1 ? " step; the last good step is written" : " steps; the last good step is written"),
              std::string::npos)
        << err;
    // Step k's result is the RLE layer's 128 MiB less k - 1 Shuffle tags.
    EXPECT_EQ(fs::file_size(out), (128u << 20) - 4u * static_cast<unsigned>(steps - 1));
    std::ifstream head(out, std::ios::binary);
    char tag[4];
    head.read(tag, 4);
    EXPECT_EQ(std::string(tag, 4), std::string("\x02ZLV", 4));
  }
  // Without --keep-partial a stop writes nothing.
  const auto out = Path("none.bin");
  EXPECT_EQ(RunAndSignalWhenResident({"auto-decode", "--max-total", "8589934588", in, out}, SIGINT, 200ull << 20,
                                     dir / "err.txt"),
            1);
  EXPECT_NE(Slurp(dir / "err.txt").find("stopped by an interrupt; nothing written"), std::string::npos);
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace

#include "workbench/StackSearch.h"
#include "workbench/DigitGrouping.h"

namespace {

TEST_F(CliFaults, AnExhaustiveSearchOfMoreThan100000ChainsAsksForYes) {
  const auto in = Write("in.bin", std::string(5000, 'q'));
  const auto r = RunZelvo({"search", "--exhaustive", "--depth", "6", in}, dir);
  EXPECT_EQ(r.exitCode, 2);
  const auto methods = zelvo::SearchMethods({});
  EXPECT_EQ(r.err, "zelvo: --exhaustive at depth 6 measures at least " +
                       zelvo::GroupDigits(zelvo::ExhaustiveChains(methods, 6).Count()) +
                       " chains; add --yes to run them all\n");
  EXPECT_GT(zelvo::ExhaustiveChains(methods, 6).Count(), zelvo::kExhaustiveChainsWithoutAsking);
  EXPECT_LT(zelvo::ExhaustiveChains(methods, 2).Count(), zelvo::kExhaustiveChainsWithoutAsking);
  EXPECT_EQ(RunZelvo({"search", "--exhaustive", "--depth", "1", in}, dir).exitCode, 0);
}

}  // namespace
