// Writing OUTPUT through the real entry point, case by case: the rights, bits
// and owner of the file replaced, odd names and kinds of file, writers racing for
// one name and interrupts in the middle of a write.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <thread>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using zelvo::testing::kNobody;
using zelvo::testing::RunZelvo;
using zelvo::testing::RunZelvoUnprivileged;
using zelvo::testing::Slurp;

namespace {

class CliFiles : public ::testing::Test {
 protected:
  zelvo::testing::TempFolder folder{"zelvo-files"};
  const fs::path dir = folder.Path();
  void SetUp() override {
    fs::permissions(dir, fs::perms::all);  // the unprivileged account writes here too
    input = Write("input.txt", Text());
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::others_read);
    return p.string();
  }
  std::string Path(const std::string& name) { return (dir / name).string(); }
  static std::string Text() {
    std::string t;
    while (t.size() < 30'000) t += "what is written replaces the file, by its rules. ";
    return t;
  }
  // The ZLib Target of the input, as a first run writes it.
  std::string Encoded() {
    const auto p = Path("reference.zlv");
    EXPECT_EQ(RunZelvo({"encode", "zlib", input, p}, dir).exitCode, 0);
    return Slurp(p);
  }
  // Names in the folder that a write left behind besides `expected` files.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().rfind(".zelvo-", 0) == 0) names.push_back(e.path().filename().string());
    return names;
  }
  std::string input;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

TEST_F(CliFiles, AFileTheUserMayNotWriteIsRefusedByName) {
  const auto out = Write("read-only.zlv", "keep");
  fs::permissions(out, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto r = RunZelvoUnprivileged({"--classic-messages", "encode", "-f", "zlib", input, out}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not write \"" + out + "\": Permission denied"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(out), "keep");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CliFiles, ModeAndOwnerAreKeptSetIdAndStickyBitsAreNot) {
  const std::string encoded = Encoded();
  struct Case {
    mode_t before;
    mode_t after;
  };
  for (const Case c : {Case{0640, 0640}, Case{04755, 0755}, Case{06775, 0775}, Case{01666, 0666}}) {
    const auto out = Write("bits.zlv", "old");
    ASSERT_EQ(::chmod(out.c_str(), c.before), 0);
    // Root replacing another account's file keeps that account's ownership.
    const bool root = ::geteuid() == 0;
    if (root) {
      ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
    }
    const auto r = RunZelvo({"encode", "-f", "zlib", input, out}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(out), encoded);
    EXPECT_EQ(ModeOf(out), c.after) << std::oct << c.before;
    struct stat st {};
    ::stat(out.c_str(), &st);
    EXPECT_EQ(st.st_uid, root ? kNobody : ::geteuid());
    if (root) {
      EXPECT_EQ(st.st_gid, kNobody);
    }
    fs::remove(out);
  }
  // A new file gets the usual permissions: 0666 less the umask.
  const mode_t mask = ::umask(022);
  const auto fresh = Path("fresh.zlv");
  EXPECT_EQ(RunZelvo({"encode", "zlib", input, fresh}, dir).exitCode, 0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(fresh), 0644);
}

TEST_F(CliFiles, LongNamesDanglingLinksAndHardLinks) {
  const std::string encoded = Encoded();
  const auto longName = Path(std::string(250, 'n'));
  const auto r = RunZelvo({"encode", "zlib", input, longName}, dir);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Slurp(longName), encoded);

  // A dangling link is written through: the file it names is created.
  const auto link = Path("link.zlv");
  fs::create_symlink("named-by-link.zlv", link);
  EXPECT_EQ(RunZelvo({"encode", "zlib", input, link}, dir).exitCode, 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Slurp(Path("named-by-link.zlv")), encoded);

  // A hard link is replaced as any file: the other name keeps the old content.
  const auto first = Write("first.zlv", "old content");
  const auto second = Path("second.zlv");
  fs::create_hard_link(first, second);
  EXPECT_EQ(RunZelvo({"encode", "-f", "zlib", input, first}, dir).exitCode, 0);
  EXPECT_EQ(Slurp(first), encoded);
  EXPECT_EQ(Slurp(second), "old content");
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(CliFiles, APipeWithoutReaderIsRefusedAtOnce) {
  const auto fifo = Path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const auto r = RunZelvo({"--classic-messages", "encode", "zlib", input, fifo}, dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Can not write \"" + fifo + "\": no program reads from the pipe"), std::string::npos) << r.err;
  EXPECT_LT(r.seconds, 5.0);
}

TEST_F(CliFiles, WritersRacingForOneNameEachSucceed) {
  const std::string encoded = Encoded();
  const auto other = Write("other.txt", Text() + "and a different ending");
  const auto out = Path("raced.zlv");
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (int round = 0; round < 25; ++round) {
    zelvo::testing::RunResult a, b;
    std::thread first([&] { a = RunZelvo({"encode", "-f", "zlib", input, out}, dir / "a"); });
    std::thread second([&] { b = RunZelvo({"encode", "-f", "zlib", other, out}, dir / "b"); });
    first.join();
    second.join();
    ASSERT_EQ(a.exitCode, 0) << a.err;
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const std::string now = Slurp(out);
    EXPECT_TRUE(now == encoded || now.size() > encoded.size()) << round;  // one whole result, never a mix
  }
  EXPECT_TRUE(Leftovers().empty());
}

// OUTPUT appears while zelvo reads its INPUT from a pipe: zelvo has checked
// OUTPUT by then (it reads only after the check), so the new file is made while
// the command runs. Without -f it is kept and refused as an existing one is;
// with -f it is replaced.
TEST_F(CliFiles, AnOutputThatAppearsWhileTheCommandRunsIsReplacedOnlyWithForce) {
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "with -f" : "without -f");
    const auto out = Path("appeared.zlv");
    const auto errPath = Path("race.stderr");
    int feed[2];
    ASSERT_EQ(::pipe(feed), 0);
    std::vector<std::string> all{ZELVO_EXE, "encode"};
    if (force) all.push_back("-f");
    for (const char* a : {"zlib", "-", ""}) all.push_back(a);
    all.back() = out;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      ::dup2(feed[0], 0);
      ::dup2(err, 2);
      ::close(feed[1]);
      ::execv(ZELVO_EXE, argv.data());
      ::_exit(126);
    }
    ::close(feed[0]);
    // More than a pipe holds: once it is all written, zelvo is reading.
    const std::string text = Text() + Text() + Text() + Text();
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t put = ::write(feed[1], text.data() + done, text.size() - done);
      ASSERT_GT(put, 0);
      done += static_cast<std::size_t>(put);
    }
    Write("appeared.zlv", "theirs");
    ::close(feed[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string err = Slurp(errPath);
    if (force) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << err;
      const auto same = Write("same-text.txt", text);
      const auto reference = Path("same-text.zlv");
      ASSERT_EQ(RunZelvo({"encode", "zlib", same, reference}, dir).exitCode, 0);
      EXPECT_EQ(Slurp(out), Slurp(reference));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 1);
      EXPECT_EQ(err, "zelvo: " + out + ": OUTPUT exists; use -f to replace it\n");
      EXPECT_EQ(Slurp(out), "theirs");
    }
    EXPECT_TRUE(Leftovers().empty());
    fs::remove(out);
  }
}

// A Variable Bit payload stating n = 268,435,455: a quarter of a gigabyte to
// decode and write from 14 bytes.
std::string QuarterGigabyte() {
  return std::string("\x46\x5A\x4C\x56\xFF\xFF\xFF\x0F\x01\x00\x00\x00\x01\x00", 14);
}

// Starts zelvo, sends `sig` after `delay`, and returns how it ended.
int InterruptedRun(const std::vector<std::string>& args, int sig, std::chrono::milliseconds delay) {
  std::vector<std::string> all{ZELVO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execv(ZELVO_EXE, argv.data());
    _exit(126);
  }
  std::this_thread::sleep_for(delay);
  kill(pid, sig);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(CliFiles, AnInterruptedWriteLeavesNoTemporaryFileBehind) {
  const auto in = Write("quarter.zlv", QuarterGigabyte());
  const auto out = Path("out.bin");
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    for (const int ms : {150, 400, 700}) {
      const int code = InterruptedRun({"decode", "46", in, out}, sig, std::chrono::milliseconds(ms));
      SCOPED_TRACE("signal " + std::to_string(sig) + " after " + std::to_string(ms) + " ms");
      EXPECT_TRUE(code == 128 + sig || code == 0) << code;
      EXPECT_TRUE(Leftovers().empty());
      if (fs::exists(out)) {
        EXPECT_EQ(fs::file_size(out), 268'435'455u);
      }
      fs::remove(out);
    }
  }
}

TEST_F(CliFiles, AStoppedChainWritesNothing) {
  // SIGINT during automatic decoding ends the chain after its step (exit 1) or,
  // outside the chain, the program; OUTPUT is never written.
  const auto in = Write("quarter.zlv", QuarterGigabyte());
  const auto out = Path("out.bin");
  for (const int ms : {60, 120}) {
    const int code = InterruptedRun({"auto-decode", in, out}, SIGINT, std::chrono::milliseconds(ms));
    EXPECT_TRUE(code == 1 || code == 128 + SIGINT) << code;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(Leftovers().empty());
  }
}

}  // namespace
