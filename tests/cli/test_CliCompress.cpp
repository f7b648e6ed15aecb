// zelvo compress, decompress and list, and the back-end layers that search
// --apply writes: files of this format that a compressor's user works with.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/FolderTest.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;
using zelvo::testing::Slurp;

namespace {

class CliCompress : public zelvo::testing::FolderTest {
 protected:
  CliCompress() : FolderTest("zelvo-cli-compress") {}
};

std::string Random(std::size_t n, std::uint32_t seed) {
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return out;
}

// 16-bit samples of a slow wave, which a delta of two bytes flattens.
std::string Wave(std::size_t samples) {
  std::string out;
  for (std::size_t i = 0; i < samples; ++i) {
    const int v = 8000 + static_cast<int>((i * 37) % 4000) + static_cast<int>(i % 7);
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  return out;
}

// About a megabyte of a program on this machine: code, tables and text.
std::string Program() {
  std::string bytes = Slurp("/bin/sh");
  while (bytes.size() < 1'000'000) bytes += Slurp("/bin/sh");
  bytes.resize(1'000'000);
  return bytes;
}

std::uint8_t TypeByteOf(const std::string& file) { return file.size() >= 4 ? static_cast<std::uint8_t>(file[0]) : 0; }

std::vector<std::vector<std::string>> Words(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  return lines;
}

bool HaveProgram(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(CliCompress, EmptyOneByteAndAMegabyteGoThereAndBack) {
  const std::vector<std::pair<std::string, std::string>> files = {{"empty", ""}, {"one", "x"}, {"program", Program()}};
  for (const auto& [name, bytes] : files) {
    const auto in = Write(name, bytes);
    const auto r = RunZelvo({"compress", in}, dir);
    ASSERT_EQ(r.exitCode, 0) << name << ": " << r.err;
    ASSERT_TRUE(fs::exists(in + ".zlv")) << name;
    EXPECT_EQ(Slurp(in), bytes) << name << ": the input is kept";
    const std::string zlv = Slurp(in + ".zlv");
    // The default back-ends: zstd:19 and xz:9e, the smaller stored.
    EXPECT_TRUE(TypeByteOf(zlv) == 0x70 || TypeByteOf(zlv) == 0x71) << name;
    fs::remove(in);
    const auto back = RunZelvo({"decompress", in + ".zlv"}, dir);
    ASSERT_EQ(back.exitCode, 0) << name << ": " << back.err;
    EXPECT_EQ(Slurp(in), bytes) << name;
    EXPECT_TRUE(fs::exists(in + ".zlv")) << name << ": the input is kept";
  }
  // The megabyte is smaller than it was; the empty file is the library's empty stream.
  EXPECT_LT(fs::file_size(Path("program.zlv")), 700'000u);
  EXPECT_LE(fs::file_size(Path("empty.zlv")), 4u + 32u);
}

// On a terminal, decompress of one buffer shows each step and how far it has
// come on one line rewritten in place, and clears the line at the end; with
// standard error not a terminal it shows nothing.
TEST_F(CliCompress, DecompressShowsItsProgressOnATerminalOnly) {
  if (!HaveProgram("script")) GTEST_SKIP() << "script (bsdutils) is not installed";
  const std::string bytes = Program();
  const auto in = Write("program", bytes);
  ASSERT_EQ(RunZelvo({"compress", "--then", "xz:1", in}, dir).exitCode, 0);
  const auto shown = Path("shown");
  const std::string run = "script -qec \"'" ZELVO_EXE "' decompress -f -c '" + in + ".zlv' > '" + Path("back") +
                          "'\" /dev/null > '" + shown + "' 2>&1";
  ASSERT_EQ(std::system(run.c_str()), 0) << run;
  EXPECT_EQ(Slurp(Path("back")), bytes);
  const std::string terminal = Slurp(shown);
  EXPECT_NE(terminal.find(in + ".zlv: step 1: XZ 0%"), std::string::npos) << terminal;
  EXPECT_EQ(terminal.substr(terminal.size() - 4), std::string("\r\x1b[K")) << terminal;
  const auto quiet = RunZelvo({"decompress", "-f", "-c", in + ".zlv"}, dir);
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST_F(CliCompress, FileRulesForceRemoveStandardStreamsAndDirectories) {
  const std::string bytes = Wave(5000);
  const auto in = Write("wave.raw", bytes);
  ASSERT_EQ(RunZelvo({"compress", in}, dir).exitCode, 0);
  // An existing FILE.zlv is replaced only with -f; FILE.zlv for decompress the same.
  const auto again = RunZelvo({"compress", in}, dir);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("OUTPUT exists; use -f to replace it"), std::string::npos) << again.err;
  EXPECT_EQ(RunZelvo({"decompress", in + ".zlv"}, dir).exitCode, 1);
  EXPECT_EQ(Slurp(in), bytes);
  // --rm: removed once the written file reads back.
  ASSERT_EQ(RunZelvo({"compress", "-f", "--rm", "--then", "brotli:5", in}, dir).exitCode, 0);
  EXPECT_FALSE(fs::exists(in));
  EXPECT_EQ(TypeByteOf(Slurp(in + ".zlv")), 0x72);
  ASSERT_EQ(RunZelvo({"decompress", "--rm", in + ".zlv"}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(in), bytes);
  EXPECT_FALSE(fs::exists(in + ".zlv"));
  // -c writes to standard output and keeps nothing else; -o DIR writes there.
  const auto toStdout = RunZelvo({"compress", "-c", "--then", "xz:1", in}, dir);
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(TypeByteOf(toStdout.out), 0x71);
  EXPECT_FALSE(fs::exists(in + ".zlv"));
  const auto piped = Write("piped.zlv", toStdout.out);
  const auto restored = RunZelvo({"decompress", "-c", piped}, dir);
  ASSERT_EQ(restored.exitCode, 0) << restored.err;
  EXPECT_EQ(restored.out, bytes);
  ASSERT_EQ(RunZelvo({"compress", "-o", Path("out"), in}, dir).exitCode, 0);
  EXPECT_TRUE(fs::exists(Path("out/wave.raw.zlv")));
  // A name without the suffix is not guessed at; several files, one refused, --keep-going.
  EXPECT_EQ(RunZelvo({"decompress", in}, dir).exitCode, 2);
  const auto other = Write("other", "abc");
  const auto many = RunZelvo({"compress", "--keep-going", "-j", "2", Path("missing"), other}, dir);
  EXPECT_EQ(many.exitCode, 1);
  EXPECT_TRUE(fs::exists(other + ".zlv"));
  // Usage: several files to standard output, an unknown back-end, a method that is no back-end.
  EXPECT_EQ(RunZelvo({"compress", "-c", in, other}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"compress", "--then", "gzip", in}, dir).exitCode, 2);
  EXPECT_EQ(RunZelvo({"compress", "--then", "rle", in}, dir).exitCode, 2);
}

TEST_F(CliCompress, IncompressibleFilesAndRefusedStepsAreStoredNotRefused) {
  const std::string noise = Random(50'000, 7);
  const auto in = Write("noise", noise);
  // rle refuses random bytes (its payload would not be smaller): the step is left out.
  const auto r = RunZelvo({"compress", "rle", in}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("rle left out"), std::string::npos) << r.err;
  const auto back = RunZelvo({"decompress", "-c", in + ".zlv"}, dir);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.out, noise);
}

TEST_F(CliCompress, AutoSearchesAChainAndVerifies) {
  const std::string wave = Wave(60'000);
  const auto in = Write("wave", wave);
  const auto r = RunZelvo({"compress", "--auto", "--then", "zstd:3", "-v", in}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("verified"), std::string::npos) << r.err;
  const std::string zlv = Slurp(in + ".zlv");
  EXPECT_EQ(TypeByteOf(zlv), 0x70);
  // The chain helps: the file is smaller than zstd:3 alone makes it.
  const auto alone = RunZelvo({"compress", "-c", "--then", "zstd:3", in}, dir);
  ASSERT_EQ(alone.exitCode, 0) << alone.err;
  EXPECT_LT(zlv.size(), alone.out.size());
  const auto list = RunZelvo({"list", in + ".zlv"}, dir);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_GE(Words(list.out).size(), 5u) << list.out;  // name, header, the back-end, a transform at least, total
  const auto back = RunZelvo({"decompress", "-c", in + ".zlv"}, dir);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(back.out, wave);
}

TEST_F(CliCompress, ListShowsEveryLayerOutsideIn) {
  const std::string wave = Wave(20'000);
  const std::size_t n = wave.size();
  const auto in = Write("wave", wave);
  ASSERT_EQ(RunZelvo({"compress", "transpose:2,delta:2:dist=2", "--then", "xz:6", in}, dir).exitCode, 0);
  const std::size_t size = fs::file_size(in + ".zlv");
  const auto r = RunZelvo({"list", "-v", in + ".zlv"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto lines = Words(r.out);
  auto pct = [](std::size_t a, std::size_t b) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f%%", 100.0 * static_cast<double>(a) / static_cast<double>(b));
    return std::string(text);
  };
  // Each transform layer is its input, a 4-byte tag and a 12-byte header.
  const std::vector<std::vector<std::string>> expected = {
      {in + ".zlv:", "3", "layers"},
      {"layer", "step", "size", "decoded", "ratio"},
      {"1", "xz", std::to_string(size), std::to_string(n + 32), pct(size, n + 32)},
      {"2", "delta:2:dist=2", std::to_string(n + 32), std::to_string(n + 16), pct(n + 32, n + 16)},
      {"3", "transpose:2", std::to_string(n + 16), std::to_string(n), pct(n + 16, n)},
      {"total", std::to_string(size), std::to_string(n), pct(size, n)},
  };
  ASSERT_EQ(lines.size(), expected.size() + 1) << r.out;
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << r.out;
  EXPECT_EQ(lines.back().at(0), "data:") << r.out;
  // Not a file of this format: refused, with the reason.
  const auto plain = RunZelvo({"list", in}, dir);
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_NE(plain.err.find("does not begin with the tag"), std::string::npos) << plain.err;
}

// The layer after the tag is the library's own stream: the system's programs read it.
TEST_F(CliCompress, TheSystemsProgramsReadEachBackEndLayer) {
  const std::string text = Slurp("/bin/sh").substr(0, 200'000);
  const auto in = Write("program", text);
  struct Case {
    const char* backend;
    const char* program;
    std::uint8_t typeByte;
  };
  for (const Case c : {Case{"zstd:19", "zstd -d -c", 0x70}, Case{"xz:9e", "xz -d -c", 0x71},
                       Case{"brotli:11", "brotli -d -c", 0x72}}) {
    const std::string tool = std::string(c.program).substr(0, std::string(c.program).find(' '));
    const auto r = RunZelvo({"compress", "-f", "--then", c.backend, in}, dir);
    ASSERT_EQ(r.exitCode, 0) << c.backend << ": " << r.err;
    EXPECT_EQ(TypeByteOf(Slurp(in + ".zlv")), c.typeByte);
    if (!HaveProgram(tool)) continue;
    const std::string read = Path(std::string("read-") + tool);
    const std::string script = "tail -c +5 '" + in + ".zlv' | " + c.program + " > '" + read + "'";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
    EXPECT_EQ(Slurp(read), text) << c.backend;
  }
}

// Small payloads that decode far past a lowered limit are refused by automatic
// decoding, decompress and list, and nothing is written.
TEST_F(CliCompress, ABombInEachBackEndIsRefusedWithinTheLimit) {
  const zelvo::Bytes zeros(8u << 20, 0);
  for (const char* backend : {"zstd:19", "xz:6", "brotli:11"}) {
    std::string why;
    const auto steps = zelvo::ParseSteps(backend, &why);
    ASSERT_TRUE(steps) << why;
    zelvo::StepResult bomb = zelvo::EncodeStep(steps->front(), zeros);
    ASSERT_TRUE(bomb.Ok()) << backend;
    ASSERT_LT(bomb.bytes.size(), 64u << 10) << backend;
    const auto file = Write(std::string("bomb-") + backend + ".zlv", std::string(bomb.bytes.begin(), bomb.bytes.end()));
    const auto out = Path("bomb.out");
    const auto r = RunZelvo({"--max-size", "1M", "auto-decode", file, out}, dir);
    EXPECT_EQ(r.exitCode, 1) << backend;
    EXPECT_NE(r.err.find("1,048,576"), std::string::npos) << backend << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << backend;
    EXPECT_EQ(RunZelvo({"--max-size", "1M", "decompress", "-c", file}, dir).exitCode, 1) << backend;
    EXPECT_EQ(RunZelvo({"--max-size", "1M", "list", file}, dir).exitCode, 1) << backend;
    // Within a limit that holds it, the same file decodes.
    const auto whole = RunZelvo({"--max-size", "16M", "decompress", "-c", file}, dir);
    EXPECT_EQ(whole.exitCode, 0) << backend << ": " << whole.err;
    EXPECT_EQ(whole.out.size(), zeros.size()) << backend;
  }
}

// search --apply writes one file of this format for every back-end: the
// winning chain, then the back-end as its layer, also when "none" wins.
TEST_F(CliCompress, SearchApplyWritesOneSelfDescribingFileForEveryBackEnd) {
  // A chain wins on the wave; on words drawn at random from a short list the
  // back-end's own matching does most (there the ZLib method itself may win a
  // fast back-end); "none" wins on random bytes, below.
  static const char* const kWords[] = {"alpha ", "bravo ", "charlie ", "delta ", "echo ", "foxtrot ", "golf ",
                                       "hotel ", "india ", "juliett ", "kilo ", "lima ", "mike ", "november ",
                                       "oscar ", "papa "};
  std::string letters;
  for (const char c : Random(6'000, 11)) letters += kWords[static_cast<unsigned char>(c) % 16];
  const std::vector<std::pair<std::string, std::string>> inputs = {{"wave", Wave(30'000)}, {"letters", letters}};
  struct Case {
    const char* backend;
    std::uint8_t typeByte;
  };
  for (const Case c : {Case{"zlib:9", 0x50}, Case{"libdeflate:6", 0x50}, Case{"zstd:3", 0x70}, Case{"xz:1", 0x71},
                       Case{"brotli:5", 0x72}}) {
    for (const auto& [name, bytes] : inputs) {
      const auto in = Write(name, bytes);
      const auto out = Path(name + ".zlv");
      const auto r = RunZelvo({"search", "-f", "--then", c.backend, "--depth", "1", "--apply", out, in}, dir);
      ASSERT_EQ(r.exitCode, 0) << c.backend << " " << name << ": " << r.err;
      EXPECT_NE(r.out.find("zelvo auto-decode undoes it"), std::string::npos) << r.out;
      if (name == "wave") {
        EXPECT_EQ(r.out.find("winner: none"), std::string::npos) << r.out;
      }
      const std::string written = Slurp(out);
      EXPECT_EQ(TypeByteOf(written), c.typeByte) << c.backend << " " << name;
      const auto back = Path(name + ".back");
      ASSERT_EQ(RunZelvo({"auto-decode", "-f", out, back}, dir).exitCode, 0) << c.backend << " " << name;
      EXPECT_EQ(Slurp(back), bytes) << c.backend << " " << name;
    }
  }
  // Random bytes: a zlib stream would be longer than its input, which the ZLib
  // method refuses, so nothing is written; zstd stores them.
  const auto noise = Write("noise", Random(30'000, 3));
  const auto refused =
      RunZelvo({"--classic-messages", "search", "--then", "zlib:9", "--depth", "1", "--apply", Path("n.zlv"), noise}, dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("Target length is greater than source length"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("n.zlv")));
  const auto stored = RunZelvo({"search", "--then", "zstd:3", "--depth", "1", "--apply", Path("n.zlv"), noise}, dir);
  ASSERT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_NE(stored.out.find("winner: none"), std::string::npos) << stored.out;
  EXPECT_EQ(TypeByteOf(Slurp(Path("n.zlv"))), 0x70);
  ASSERT_EQ(RunZelvo({"auto-decode", "-f", Path("n.zlv"), Path("n.back")}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(Path("n.back")), Random(30'000, 3));
}

}  // namespace
