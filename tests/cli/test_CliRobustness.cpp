// Hostile files and file-system faults through the real entry point: a clear
// message, exit 1, and an existing output never truncated.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/cli/CliRunner.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;
using zelvo::testing::RunZelvoUnprivileged;
using zelvo::testing::Slurp;

namespace {

class CliFaults : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("zelvo-faults-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);  // the unprivileged account writes its output here
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir, fs::perms::all, ec);
    for (const auto& e : fs::recursive_directory_iterator(dir, ec)) fs::permissions(e.path(), fs::perms::all, ec);
    fs::remove_all(dir, ec);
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
  const auto in = Write("text", std::string(5000, 'q'));
  const auto w = RunZelvo({"encode", "zlib", in, Path("sub")}, dir);
  EXPECT_EQ(w.exitCode, 1);
  EXPECT_NE(w.err.find("folder"), std::string::npos) << w.err;
  EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST_F(CliFaults, UnreadableInputAndReadOnlyFolder) {
  const auto in = Write("secret", std::string(5000, 'q'));
  fs::permissions(in, fs::perms::none);
  const auto r = RunZelvoUnprivileged({"encode", "zlib", in, Path("x")}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not open"), std::string::npos) << r.err;

  fs::create_directories(dir / "ro");
  const auto readable = Write("readable", std::string(5000, 'q'));
  const auto existing = (dir / "ro" / "out.zlv").string();
  std::ofstream(existing, std::ios::binary) << "previous result";
  fs::permissions(existing, fs::perms::all);
  fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  const auto w = RunZelvoUnprivileged({"encode", "zlib", readable, existing}, dir);
  EXPECT_EQ(w.exitCode, 1);
  EXPECT_NE(w.err.find("Can not write"), std::string::npos) << w.err;
  EXPECT_EQ(Slurp(existing), "previous result");
}

TEST_F(CliFaults, FullDevice) {
  const auto in = Write("text", std::string(50'000, 'q'));
  const auto r = RunZelvo({"encode", "zlib", in, "/dev/full"}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("No space"), std::string::npos) << r.err;
}

TEST_F(CliFaults, FifoIsRefusedWithoutWaiting) {
  const auto fifo = Path("pipe");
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
    std::vector<std::string> args{command};
    if (std::string(command) == "decode") args.push_back("zlib");
    args.push_back(in);
    args.push_back(out);
    const auto r = RunZelvo(args, dir);
    EXPECT_EQ(r.exitCode, 1) << command;
    EXPECT_NE(r.err.find("DeCompress ZLib Error"), std::string::npos) << command << ": " << r.err;
    EXPECT_EQ(Slurp(out), "untouched");
  }
}

}  // namespace
