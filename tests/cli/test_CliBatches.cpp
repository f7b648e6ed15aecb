// Several FILEs at once (-j): the jobs share one memory budget of two buffers of
// the size limit, so a batch of small files that decode to large buffers needs
// no more memory than two of them at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/CliRunner.h"
#include "tests/support/FolderTest.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;

namespace {

class CliBatches : public zelvo::testing::FolderTest {
 protected:
  CliBatches() : FolderTest("zelvo-batches") {}
};

#if !defined(__SANITIZE_ADDRESS__) && !defined(ZELVO_SANITIZED)
TEST_F(CliBatches, JobsSideBySideStayWithinTwoBuffersOfTheLimit) {
  // Six files of about 15 KB, each decoding to 15,000,000 bytes under a limit of
  // 16 MiB: six at once would hold 90 MB, the budget lets two run together.
  constexpr std::uint64_t kDecoded = 15'000'000;
  constexpr std::uint64_t kLimit = 16u << 20;
  const auto zeros = Write("zeros.bin", std::string(kDecoded, '\0'));
  ASSERT_EQ(RunZelvo({"encode", "zlib", zeros, Path("zeros.zlv")}, dir).exitCode, 0);
  fs::create_directories(dir / "in");
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back((dir / "in" / ("z" + std::to_string(i) + ".zlv")).string());
    fs::copy_file(Path("zeros.zlv"), files.back());
  }
  const auto one = RunZelvo({"decode", "-f", "--max-size", "16M", "zlib", files[0], Path("one.bin")}, dir);
  ASSERT_EQ(one.exitCode, 0) << one.err;
  ASSERT_GT(one.peakBytes, kDecoded);
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases{
      {"decode", {"decode", "zlib"}},
      {"auto-decode", {"auto-decode"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / (std::string("out-") + c.name);
    fs::create_directories(out);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-j", "6", "--max-size", "16M", "-o", out.string()});
    args.insert(args.end(), files.begin(), files.end());
    const auto r = RunZelvo(args, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const auto& f : files)
      EXPECT_EQ(fs::file_size(out / fs::path(f).stem()), kDecoded) << f;
    // One job's peak and a second job's buffer beside it, with a few megabytes
    // for the threads' stacks and arenas.
    EXPECT_LT(r.peakBytes, one.peakBytes + kLimit + (6u << 20)) << "one job: " << one.peakBytes;
  }
}
#endif

}  // namespace
