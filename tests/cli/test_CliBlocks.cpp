// Files past one block: compress and encode write a block container, and
// decompress, auto-decode and list read it back block by block. Small block
// sizes keep the files small; one case runs at the default size.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/ByteIO.h"
#include "tests/cli/CliRunner.h"
#include "tests/support/FolderTest.h"
#include "workbench/BlockContainer.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;
using zelvo::testing::Slurp;

namespace {

class CliBlocks : public zelvo::testing::FolderTest {
 protected:
  CliBlocks() : FolderTest("zelvo-cli-blocks") {}
};

// Text-like bytes that compress, different in every block.
std::string Lines(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; out.size() < n; ++i) out += "line " + std::to_string(i * 7919 % 100003) + " of the file\n";
  out.resize(n);
  return out;
}

std::string Random(std::size_t n, std::uint32_t seed) {
  std::string out(n, '\0');
  for (auto& c : out) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  return out;
}

std::uint8_t TypeByteOf(const std::string& file) { return file.empty() ? 0 : static_cast<std::uint8_t>(file[0]); }

std::string AsString(const zelvo::Bytes& b) { return std::string(b.begin(), b.end()); }

zelvo::Bytes Tagged(const std::string& recipe, const zelvo::Bytes& data) {
  std::string why;
  const auto steps = zelvo::ParseSteps(recipe, &why);
  EXPECT_TRUE(steps) << why;
  zelvo::StepResult r = zelvo::EncodeStep(steps->front(), data);
  EXPECT_TRUE(r.Ok()) << r.text;
  return r.bytes;
}

// A container of the given tagged blocks, as a file's bytes.
std::string ContainerOf(std::uint64_t blockSize, std::uint64_t total, const std::vector<zelvo::Bytes>& blocks) {
  zelvo::BlockHeader header;
  header.blockSize = blockSize;
  header.totalLength = total;
  zelvo::Bytes out = zelvo::EncodeBlockHeader(header);
  for (const auto& b : blocks) {
    zelvo::AppendLE32(out, static_cast<std::uint32_t>(b.size()));
    out.insert(out.end(), b.begin(), b.end());
  }
  zelvo::AppendLE32(out, 0);
  return AsString(out);
}

TEST_F(CliBlocks, FilesOfEveryLengthAroundTheBlockSizeGoThereAndBack) {
  struct Case {
    const char* name;
    std::size_t length;
    bool container;
  };
  // Blocks of 4096 bytes: a file of up to one block is one buffer as before.
  for (const Case c :
       {Case{"empty", 0, false}, Case{"one", 1, false}, Case{"block", 4096, false}, Case{"block+1", 4097, true},
        Case{"blocks", 4096 * 5 + 123, true}, Case{"whole-blocks", 4096 * 3, true}}) {
    const std::string bytes = Lines(c.length);
    const auto in = Write(c.name, bytes);
    const auto r = RunZelvo({"compress", "--block-size", "4096", "--then", "zstd:3", in}, dir);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    const std::string zlv = Slurp(in + ".zlv");
    EXPECT_EQ(TypeByteOf(zlv) == 0x7F, c.container) << c.name;
    const auto back = RunZelvo({"decompress", "-c", in + ".zlv"}, dir);
    ASSERT_EQ(back.exitCode, 0) << c.name << ": " << back.err;
    EXPECT_EQ(back.out, bytes) << c.name;
    const auto out = Path(std::string(c.name) + ".auto");
    ASSERT_EQ(RunZelvo({"auto-decode", in + ".zlv", out}, dir).exitCode, 0) << c.name;
    EXPECT_EQ(Slurp(out), bytes) << c.name;
    // From standard input a container is decoded block by block as it is read.
    const auto piped = Path(std::string(c.name) + ".piped");
    const std::string script = "'" ZELVO_EXE "' decompress -c - < '" + in + ".zlv' > '" + piped + "'";
    ASSERT_EQ(std::system(script.c_str()), 0) << c.name;
    EXPECT_EQ(Slurp(piped), bytes) << c.name;
    // Compressed from standard input: the same blocks, of a total not known ahead.
    const auto streamed = Path(std::string(c.name) + ".streamed.zlv");
    const std::string compress =
        "'" ZELVO_EXE "' compress -c --block-size 4096 --then zstd:3 - < '" + in + "' > '" + streamed + "'";
    ASSERT_EQ(std::system(compress.c_str()), 0) << c.name;
    const std::string fromStream = Slurp(streamed);
    EXPECT_EQ(TypeByteOf(fromStream) == 0x7F, c.container) << c.name;
    if (c.container) {
      EXPECT_EQ(fromStream.substr(14, 8), std::string(8, '\xFF')) << c.name;
    }
    EXPECT_TRUE(RunZelvo({"decompress", "-c", streamed}, dir).out == bytes) << c.name;
    // decompress writes FILE and keeps FILE.zlv
    fs::remove(in);
    ASSERT_EQ(RunZelvo({"decompress", in + ".zlv"}, dir).exitCode, 0) << c.name;
    EXPECT_EQ(Slurp(in), bytes) << c.name;
  }
}

// A container that comes through a pipe is decoded (and listed) as it streams
// in, however far past the size limit it runs: the limit bounds each block,
// not the whole.
// Other data through a pipe is still read whole within the limit.
TEST_F(CliBlocks, AContainerThroughAPipeIsNotHeldToTheSizeLimit) {
  const std::string bytes = Random(4096 * 40 + 77, 5);
  const auto in = Write("random", bytes);
  ASSERT_EQ(RunZelvo({"compress", "--block-size", "4096", "--then", "zstd:3", in}, dir).exitCode, 0);
  ASSERT_GT(Slurp(in + ".zlv").size(), 100'000u);
  for (const std::string command : {"decompress -c -", "auto-decode - -"}) {
    SCOPED_TRACE(command);
    const auto out = Path("piped");
    const std::string script = "cat '" + in + ".zlv' | '" ZELVO_EXE "' " + command.substr(0, command.find(' ')) +
                               " --max-size 20000" + command.substr(command.find(' ')) + " > '" + out + "'";
    ASSERT_EQ(std::system(script.c_str()), 0);
    EXPECT_EQ(Slurp(out), bytes);
  }
  const auto listed = Path("listed");
  const std::string list = "cat '" + in + ".zlv' | '" ZELVO_EXE "' list --max-size 20000 - > '" + listed + "'";
  ASSERT_EQ(std::system(list.c_str()), 0);
  EXPECT_NE(Slurp(listed).find("-: block container, 41 blocks of 4096 bytes"), std::string::npos) << Slurp(listed);
  const auto plain = Write("plain.z", AsString(Tagged("zlib", zelvo::Bytes(30'000, 7))));
  const auto out = Path("plain.out");
  const std::string refused =
      "cat '" + plain + "' | '" ZELVO_EXE "' auto-decode --max-size 20000 - '" + out + "' 2>/dev/null";
  EXPECT_NE(std::system(refused.c_str()), 0);
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(CliBlocks, TheDefaultBlockSizeIsSixteenMillionBytes) {
  const std::string bytes = Lines(16'000'000);
  const auto in = Write("exact", bytes);
  const auto more = Write("more", bytes + "x");
  ASSERT_EQ(RunZelvo({"compress", "--then", "zstd:1", in, more}, dir).exitCode, 0);
  const std::string one = Slurp(in + ".zlv");
  const std::string two = Slurp(more + ".zlv");
  EXPECT_EQ(TypeByteOf(one), 0x70);
  ASSERT_EQ(TypeByteOf(two), 0x7F);
  // Two blocks: 16,000,000 bytes and the one after them.
  const auto list = RunZelvo({"list", more + ".zlv"}, dir);
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_NE(list.out.find("2 blocks of 16000000 bytes"), std::string::npos) << list.out;
  const auto back = RunZelvo({"decompress", "-c", more + ".zlv"}, dir);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_TRUE(back.out == bytes + "x");
}

TEST_F(CliBlocks, WorkersWriteTheBlocksInInputOrder) {
  const std::string bytes = Lines(40'000) + Random(20'000, 3) + Lines(30'000);
  const auto in = Write("mixed", bytes);
  const auto one = RunZelvo({"compress", "-c", "-j", "1", "--block-size", "5000", "--then", "zstd:3", in}, dir);
  const auto four = RunZelvo({"compress", "-c", "-j", "4", "--block-size", "5000", "--then", "zstd:3", in}, dir);
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_EQ(four.exitCode, 0) << four.err;
  EXPECT_TRUE(one.out == four.out) << "the same container whatever the workers";
  // Each block its own chain: the flag is set, and the file still decodes.
  const auto per = RunZelvo({"compress", "--auto", "--per-block", "-j", "4", "--block-size", "20000", "--then",
                             "zstd:3", "-o", Path("per"), in},
                            dir);
  ASSERT_EQ(per.exitCode, 0) << per.err;
  const std::string zlv = Slurp(Path("per/mixed.zlv"));
  ASSERT_GT(zlv.size(), 6u);
  EXPECT_EQ(zlv[5], '\x01');
  EXPECT_EQ(four.out[5], '\x00');
  const auto back = RunZelvo({"decompress", "-c", Path("per/mixed.zlv")}, dir);
  EXPECT_TRUE(back.out == bytes);
  // Again without -f: refused before the search, and the container is kept.
  const auto again = RunZelvo({"compress", "--auto", "--block-size", "20000", "-o", Path("per"), in}, dir);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("exists; use -f to replace it"), std::string::npos) << again.err;
  EXPECT_TRUE(Slurp(Path("per/mixed.zlv")) == zlv);
}

TEST_F(CliBlocks, ADamagedBlockIsNamedAndKeepGoingWritesTheOthers) {
  const std::string bytes = Lines(5 * 3000);
  const auto in = Write("lines", bytes);
  ASSERT_EQ(RunZelvo({"compress", "--block-size", "3000", "--then", "zstd:3", in}, dir).exitCode, 0);
  std::string zlv = Slurp(in + ".zlv");
  // The third block's zstd frame magic, found by walking the stored lengths.
  std::size_t at = zelvo::kBlockHeaderLength;
  for (int block = 1; block < 3; ++block)
    at += 4 + zelvo::ReadLE32(zelvo::ByteSpan(reinterpret_cast<const std::uint8_t*>(zlv.data()), zlv.size()), at);
  zlv[at + 8] ^= 0x55;
  const auto damaged = Write("damaged.zlv", zlv);
  const auto out = Path("damaged");

  for (const char* command : {"decompress", "auto-decode"}) {
    std::vector<std::string> args{command, damaged};
    if (std::string(command) == "auto-decode") args.push_back(out);
    const auto r = RunZelvo(args, dir);
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.err.find("block 3 of 5: "), std::string::npos) << command << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << command << ": nothing is written";

    args.insert(args.begin() + 1, "--keep-going");
    const auto going = RunZelvo(args, dir);
    EXPECT_EQ(going.exitCode, 1) << command;
    EXPECT_NE(going.err.find("block 3 of 5: "), std::string::npos) << command << ": " << going.err;
    EXPECT_NE(going.err.find("written as 3000 zero bytes"), std::string::npos) << going.err;
    std::string expected = bytes;
    expected.replace(6000, 3000, std::string(3000, '\0'));
    EXPECT_TRUE(Slurp(out) == expected) << command;
    fs::remove(out);
  }
}

TEST_F(CliBlocks, ListReadsTheContainersHeadersWithoutDecoding) {
  const std::string bytes = Lines(10'000);
  const auto in = Write("lines", bytes);
  ASSERT_EQ(RunZelvo({"compress", "--block-size", "4000", "--then", "zstd:3", in}, dir).exitCode, 0);
  const std::size_t size = fs::file_size(in + ".zlv");
  const auto r = RunZelvo({"list", in + ".zlv"}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(r.out);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    lines.emplace_back();
    for (std::string w; words >> w;) lines.back().push_back(w);
  }
  ASSERT_EQ(lines.size(), 6u) << r.out;  // the header, the column names, three blocks, the total
  EXPECT_EQ(lines[0].at(2), "container,");
  EXPECT_EQ(lines[0].at(3), "3");
  const std::vector<std::string> decoded = {"4000", "4000", "2000"};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& row = lines[2 + i];
    EXPECT_EQ(row.at(0), std::to_string(i + 1)) << r.out;
    EXPECT_EQ(row.at(1), "zstd") << r.out;
    EXPECT_EQ(row.at(2), "(" + decoded[i]) << r.out;  // the frame states its content size
    EXPECT_EQ(row.at(row.size() - 2), decoded[i]) << r.out;
  }
  EXPECT_EQ(lines[5].at(1), std::to_string(size)) << r.out;
  EXPECT_EQ(lines[5].at(2), "10000") << r.out;
  // From standard input the same rows, read whole.
  const auto piped = Path("list.piped");
  const std::string script = "'" ZELVO_EXE "' list - < '" + in + ".zlv' > '" + piped + "'";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string fromPipe = Slurp(piped);
  EXPECT_EQ(fromPipe.substr(fromPipe.find('\n')), r.out.substr(r.out.find('\n'))) << fromPipe;
}

TEST_F(CliBlocks, BombsAndNestedContainersAreRefusedWithinTheLimit) {
  const zelvo::Bytes zeros(8u << 20, 0);
  const zelvo::Bytes bomb = Tagged("zstd:19", zeros);
  ASSERT_LT(bomb.size(), 64u << 10);
  const std::string innerFile = ContainerOf(100, 100, {Tagged("zstd:3", zelvo::Bytes(100, 1))});
  const zelvo::Bytes inner(innerFile.begin(), innerFile.end());
  struct Case {
    const char* name;
    std::string file;
    const char* words;
  };
  const Case cases[] = {
      // A block of 8 MiB that decodes past a limit of 1 MiB.
      {"bomb", ContainerOf(1u << 20, 8u << 20, {bomb}), "block 1 of 8: "},
      // A block that is a container, and one whose chain ends in one.
      {"nested", ContainerOf(inner.size(), inner.size(), {inner}), "holds a block container"},
      {"nested-under-zstd", ContainerOf(inner.size(), inner.size(), {Tagged("zstd:3", inner)}),
       "holds a block container"},
  };
  for (const Case& c : cases) {
    const auto file = Write(std::string(c.name) + ".zlv", c.file);
    const auto out = Path(std::string(c.name) + ".out");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--max-size", "1M", "decompress", "-c", file},
          std::vector<std::string>{"--max-size", "1M", "auto-decode", file, out}}) {
      const auto r = RunZelvo(args, dir);
      EXPECT_EQ(r.exitCode, 1) << c.name << ": " << args[2];
      EXPECT_NE(r.err.find(c.words), std::string::npos) << c.name << ": " << r.err;
      EXPECT_TRUE(r.out.empty()) << c.name;
      EXPECT_FALSE(fs::exists(out)) << c.name;
    }
  }
}

TEST_F(CliBlocks, IncompressibleFilesAreStoredWhenTheBackEndRefusesThem) {
  for (const std::size_t length : {std::size_t{50'000}, std::size_t{3 * 16'384 + 5}}) {
    const std::string noise = Random(length, 11);
    const auto in = Write("noise", noise);
    const auto r = RunZelvo({"compress", "-f", "--block-size", "16384", "--then", "zlib", in}, dir);
    ASSERT_EQ(r.exitCode, 0) << length << ": " << r.err;
    EXPECT_LT(fs::file_size(in + ".zlv"), length + 64 * (length / 16384 + 1)) << length;
    const auto back = RunZelvo({"decompress", "-c", in + ".zlv"}, dir);
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_TRUE(back.out == noise) << length;
  }
}

TEST_F(CliBlocks, EncodeWritesARecipesBlocksAndRemoveReadsTheContainerBack) {
  const std::string bytes = Lines(20'000);
  const auto in = Write("lines", bytes);
  const auto out = Path("lines.enc");
  const auto r = RunZelvo({"encode", "--block-size", "6000", "delta:1,zstd:3", in, out}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TypeByteOf(Slurp(out)), 0x7F);
  const auto back = RunZelvo({"auto-decode", out, Path("lines.back")}, dir);
  ASSERT_EQ(back.exitCode, 0) << back.err;
  EXPECT_EQ(Slurp(Path("lines.back")), bytes);
  // A step the encode rule refuses on a block fails the file, naming the block.
  const auto noise = Write("noise", Random(20'000, 5));
  const auto refused = RunZelvo({"encode", "--block-size", "6000", "rle", noise, Path("noise.enc")}, dir);
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("block 1 of 4: rle: "), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(Path("noise.enc")));
  // An existing OUTPUT is refused before any work without -f.
  const auto again = RunZelvo({"encode", "--block-size", "6000", "zstd:3", in, out}, dir);
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.err.find("OUTPUT exists; use -f to replace it"), std::string::npos) << again.err;
  // --rm: the input goes once the container reads back as it.
  ASSERT_EQ(RunZelvo({"compress", "--rm", "--block-size", "6000", "--then", "zstd:3", in}, dir).exitCode, 0);
  EXPECT_FALSE(fs::exists(in));
  ASSERT_EQ(RunZelvo({"decompress", "--rm", in + ".zlv"}, dir).exitCode, 0);
  EXPECT_FALSE(fs::exists(in + ".zlv"));
  EXPECT_EQ(Slurp(in), bytes);
}

// A zstd layer states its content size: list reads it instead of decoding a
// frame whose first bytes show no further layer, and refuses one that states
// more than the limit; -v, which reads the data, decodes it.
TEST_F(CliBlocks, ListReadsTheSizeAZstdFrameStates) {
  const std::string text = Lines(200'000);
  zelvo::Bytes file = Tagged("zstd:3", zelvo::Bytes(text.begin(), text.end()));
  // Damage past the frame's first block: only a whole decode sees it.
  file[file.size() - 2] ^= 0xFF;
  const auto damaged = Write("damaged.zlv", AsString(file));
  const auto r = RunZelvo({"list", damaged}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("200000"), std::string::npos) << r.out;
  EXPECT_EQ(RunZelvo({"list", "-v", damaged}, dir).exitCode, 1);
  EXPECT_EQ(RunZelvo({"decompress", "-c", damaged}, dir).exitCode, 1);
  const auto limited = RunZelvo({"--max-size", "100K", "list", damaged}, dir);
  EXPECT_EQ(limited.exitCode, 1);
  EXPECT_NE(limited.err.find("it states 200000 bytes"), std::string::npos) << limited.err;
}

}  // namespace
