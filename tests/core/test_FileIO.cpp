// Reading and writing whole files: round trips, failures that keep the old
// content, and the rules that keep a file private until it is published whole,
// keep an existing file when replacing it is refused (also under a race) and
// refuse links planted by another account.
#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "core/FileIO.h"

namespace fs = std::filesystem;
using zelvo::FileStatus;
using zelvo::ReadFile;
using zelvo::Replacing;
using zelvo::WriteFile;
using zelvo::WriteHooks;
using Bytes = std::vector<std::uint8_t>;

namespace {

const Bytes kABCDE{0x41, 0x42, 0x43, 0x44, 0x45};
const Bytes kABC{0x41, 0x42, 0x43};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

mode_t ModeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Modes of this process's open files that have no name and were made in
// `folder` (the system shows them as "FOLDER/#INODE (deleted)").
std::vector<mode_t> UnnamedFilesIn(const std::string& folder) {
  std::vector<mode_t> modes;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (ec || target.rfind(folder + "#", 0) != 0 || target.find(" (deleted)") == std::string::npos) continue;
    struct stat st {};
    if (::stat(e.path().c_str(), &st) == 0) modes.push_back(st.st_mode & 07777);
  }
  return modes;
}

class UmaskAs {
 public:
  explicit UmaskAs(mode_t mask) : previous_(::umask(mask)) {}
  ~UmaskAs() { ::umask(previous_); }
  UmaskAs(const UmaskAs&) = delete;
  UmaskAs& operator=(const UmaskAs&) = delete;

 private:
  mode_t previous_;
};

class FileTest : public ::testing::Test {
 protected:
  zelvo::testing::TempFolder folder{"zelvo-fileio"};
  fs::path dir = folder.Path();
  void SetUp() override { fs::permissions(dir, fs::perms::owner_all); }
  void TearDown() override { zelvo::SetWriteHooks({}); }
  std::string Folder() const { return dir.string() + "/"; }
  fs::path Put(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p;
  }
};

// Both ways a regular file is written: through an unnamed file, and through a
// named one as on a system without them.
const char* WayName(bool named) { return named ? "named temporary" : "unnamed temporary"; }

TEST_F(FileTest, PutOverLongerFileThenGetBack) {
  const auto path = (dir / "out.bin").string();
  { std::ofstream(path, std::ios::binary) << std::string(100, 'x'); }
  ASSERT_TRUE(WriteFile(path, kABCDE));
  EXPECT_EQ(fs::file_size(path), 5u);
  Bytes back;
  ASSERT_TRUE(ReadFile(path, back));
  EXPECT_EQ(back, kABCDE);
  // Only the target is left in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

TEST_F(FileTest, LargeFileWrittenInPartsComesBackWhole) {
  // Large files are written part by part; a size that is no multiple of a part
  // leaves a short last part, and every byte must land where it belongs.
  const auto path = (dir / "large.bin").string();
  Bytes bytes((std::size_t{9} << 20) + 12345);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
  ASSERT_TRUE(WriteFile(path, bytes));
  Bytes back;
  ASSERT_TRUE(ReadFile(path, back));
  EXPECT_TRUE(back == bytes);
}

TEST_F(FileTest, FailuresReachTheCallerAndKeepContent) {
  Bytes s = kABC;
  const auto missing = ReadFile((dir / "missing").string(), s);
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.message.empty());
  EXPECT_FALSE(ReadFile(dir.string(), s).ok);  // a folder is not a file
  EXPECT_EQ(s, kABC);
  EXPECT_FALSE(WriteFile((dir / "no-such-folder" / "x").string(), s).ok);
  EXPECT_FALSE(WriteFile(dir.string(), s).ok);
}

TEST_F(FileTest, ReadFileRefusesFilesPastTheLimit) {
  const auto path = (dir / "big.bin").string();
  { std::ofstream(path, std::ios::binary) << std::string(11, 'x'); }
  Bytes s = kABC;
  EXPECT_FALSE(ReadFile(path, s, 10).ok);
  EXPECT_EQ(s, kABC);
  EXPECT_TRUE(ReadFile(path, s, 11).ok);
  EXPECT_EQ(s.size(), 11u);
}

TEST_F(FileTest, EmptyFileGivesEmptyInstance) {
  const auto path = (dir / "empty.bin").string();
  { std::ofstream(path, std::ios::binary); }
  Bytes s = kABC;
  ASSERT_TRUE(ReadFile(path, s));
  EXPECT_TRUE(s.empty());
  ASSERT_TRUE(WriteFile(path, s));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(FileTest, FullDeviceIsAClearFailureAndStaysADevice) {
  const auto status = WriteFile("/dev/full", Bytes(1000, 0x41));
  EXPECT_FALSE(status.ok);
  EXPECT_NE(status.message.find("No space"), std::string::npos) << status.message;
  EXPECT_FALSE(fs::is_regular_file("/dev/full"));
  // A device never counts as existing: refusing to replace does not refuse it.
  EXPECT_TRUE(WriteFile("/dev/null", kABC, Replacing::Refused));
}

TEST_F(FileTest, LinkIsWrittenThroughAndPermissionsKept) {
  const auto real = dir / "real.bin";
  const auto link = dir / "link.bin";
  { std::ofstream(real, std::ios::binary) << "old contents"; }
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, link);
  ASSERT_TRUE(WriteFile(link.string(), kABC));
  EXPECT_TRUE(fs::is_symlink(link));
  Bytes back;
  ASSERT_TRUE(ReadFile(real.string(), back));
  EXPECT_EQ(back, kABC);
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// The mode of the published file, and what the folder shows while the content
// is written: with an unnamed file, no new name at all and an open file never
// more open than the old file and the umask allow; with a named one, one new
// name of mode 0600.
TEST_F(FileTest, ContentIsPrivateWhileWrittenAndPublishedWithItsMode) {
  struct Case {
    const char* name;
    mode_t umask;
    std::optional<mode_t> before;  // the mode of the file replaced, none for a new file
    mode_t after;
  };
  const Case cases[] = {
      {"new file, umask 022", 022, std::nullopt, 0644}, {"new file, umask 077", 077, std::nullopt, 0600},
      {"new file, umask 027", 027, std::nullopt, 0640}, {"replaces 0600, umask 022", 022, 0600, 0600},
      {"replaces 0640, umask 077", 077, 0640, 0640},    {"replaces 0604, umask 000", 000, 0604, 0604},
  };
  const auto out = dir / "out.bin";
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + WayName(named));
      if (c.before) Put("out.bin", "old", *c.before);
      const std::set<std::string> before = NamesIn(dir);
      std::set<std::string> seen;
      std::vector<mode_t> unnamed;
      std::optional<mode_t> oldModeMeanwhile;
      WriteHooks hooks;
      hooks.namedTemporary = named;
      hooks.whileWriting = [&](const std::string& folder) {
        EXPECT_EQ(folder, Folder());
        seen = NamesIn(dir);
        unnamed = UnnamedFilesIn(folder);
        if (c.before) oldModeMeanwhile = ModeOf(out);
      };
      zelvo::SetWriteHooks(hooks);
      FileStatus status;
      {
        const UmaskAs mask(c.umask);
        status = WriteFile(out.string(), kABCDE, Replacing::Allowed);
      }
      zelvo::SetWriteHooks({});
      ASSERT_TRUE(status) << status.message;
      EXPECT_EQ(Slurp(out), "ABCDE");
      EXPECT_EQ(ModeOf(out), c.after) << std::oct << ModeOf(out);
      EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.bin"});
      if (c.before) {
        EXPECT_EQ(oldModeMeanwhile, c.before);
      }
      const mode_t allowed = (c.before ? *c.before : 0666) & ~c.umask;
      if (!named) {
        EXPECT_EQ(seen, before);  // nothing new has a name
        ASSERT_EQ(unnamed.size(), 1u);
        EXPECT_EQ(unnamed[0] & ~allowed, 0u) << std::oct << unnamed[0];
      } else {
        std::vector<std::string> added;
        for (const auto& n : seen)
          if (before.count(n) == 0) added.push_back(n);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].rfind(".zelvo-", 0), 0u) << added[0];
        EXPECT_TRUE(unnamed.empty());
      }
      fs::remove(out);
    }
  }
}

// The named file while it is written, seen by its mode: 0600, whatever the
// umask and the mode of the file it replaces.
TEST_F(FileTest, NamedTemporaryIsOwnerOnlyWhileWritten) {
  const auto out = Put("out.bin", "old", 0666);
  std::optional<mode_t> tempMode;
  WriteHooks hooks;
  hooks.namedTemporary = true;
  hooks.whileWriting = [&](const std::string&) {
    for (const auto& n : NamesIn(dir))
      if (n.rfind(".zelvo-", 0) == 0) tempMode = ModeOf(dir / n);
  };
  zelvo::SetWriteHooks(hooks);
  const UmaskAs mask(0);
  ASSERT_TRUE(WriteFile(out.string(), kABC));
  EXPECT_EQ(tempMode, mode_t{0600});
  EXPECT_EQ(ModeOf(out), 0666u);
}

// Without leave to replace, a file of the name is kept: one there from the
// start, and one that appears while the content is written (created here just
// before publication). With leave, the new content replaces either.
TEST_F(FileTest, ReplacingRefusedKeepsAFileThatAppearedMeanwhile) {
  struct Case {
    const char* name;
    bool thereAtStart;
    Replacing replacing;
    bool replaced;
  };
  const Case cases[] = {
      {"there at the start, refused", true, Replacing::Refused, false},
      {"appears meanwhile, refused", false, Replacing::Refused, false},
      {"there at the start, allowed", true, Replacing::Allowed, true},
      {"appears meanwhile, allowed", false, Replacing::Allowed, true},
  };
  const auto out = dir / "out.bin";
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + WayName(named));
      if (c.thereAtStart) Put("out.bin", "theirs", 0600);
      WriteHooks hooks;
      hooks.namedTemporary = named;
      if (!c.thereAtStart) hooks.beforePublish = [&](const std::string&) { Put("out.bin", "theirs", 0600); };
      zelvo::SetWriteHooks(hooks);
      const FileStatus status = WriteFile(out.string(), kABCDE, c.replacing);
      zelvo::SetWriteHooks({});
      EXPECT_EQ(status.ok, c.replaced) << status.message;
      EXPECT_EQ(status.exists, !c.replaced);
      EXPECT_EQ(Slurp(out), c.replaced ? "ABCDE" : "theirs");
      EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.bin"});
      fs::remove(out);
    }
  }
}

// A write that fails midway (here the file-size limit of the process) reports
// the failure and leaves the folder as it was.
TEST_F(FileTest, AFailedWriteLeavesNothingBehind) {
  const auto out = Put("out.bin", "old", 0640);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limit{}, small{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  small = limit;
  small.rlim_cur = 1 << 16;
  for (const bool named : {false, true}) {
    for (const Replacing replacing : {Replacing::Allowed, Replacing::Refused}) {
      SCOPED_TRACE(WayName(named));
      const auto target = replacing == Replacing::Allowed ? out : dir / "new.bin";
      WriteHooks hooks;
      hooks.namedTemporary = named;
      zelvo::SetWriteHooks(hooks);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
      const FileStatus status = WriteFile(target.string(), Bytes(1 << 20, 0x5A), replacing);
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
      EXPECT_FALSE(status.ok);
      EXPECT_NE(status.message.find("File too large"), std::string::npos) << status.message;
      EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.bin"});
      EXPECT_EQ(Slurp(out), "old");
      EXPECT_EQ(ModeOf(out), 0640u);
    }
  }
  zelvo::SetWriteHooks({});
  ::sigaction(SIGXFSZ, &previous, nullptr);
}

// A process killed just before publication leaves no file behind: the unnamed
// file has no name to leave, whether replacing is allowed or not.
TEST_F(FileTest, AKilledWriteLeavesNothingBehind) {
  const auto out = Put("out.bin", "old", 0600);
  for (const Replacing replacing : {Replacing::Allowed, Replacing::Refused}) {
    const auto target = replacing == Replacing::Allowed ? out : dir / "new.bin";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      WriteHooks hooks;
      hooks.beforePublish = [](const std::string&) { ::raise(SIGKILL); };
      zelvo::SetWriteHooks(hooks);
      (void)WriteFile(target.string(), Bytes(1 << 20, 0x5A), replacing);
      ::_exit(0);
    }
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL) << wstatus;
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.bin"});
    EXPECT_EQ(Slurp(out), "old");
  }
}

// The temporary names a killed writer left in a folder are removed by the next
// write into it: only names of the exact pattern, regular files of this user
// with one link, untouched for an hour. Anything else stays as it is.
TEST_F(FileTest, AWriteRemovesStaleTemporaryNamesOfItsOwn) {
  struct Case {
    const char* name;
    const char* leaf;
    int hoursOld;
    bool linked;  // a second name on the file
    bool removed;
  };
  const Case cases[] = {
      {"stale", ".zelvo-Ab3dE9gH", 2, false, true},
      {"stale, all digits", ".zelvo-01234567", 30, false, true},
      {"fresh", ".zelvo-fresh000", 0, false, false},
      {"too short", ".zelvo-abc", 2, false, false},
      {"too long", ".zelvo-abcdefghi", 2, false, false},
      {"not a letter", ".zelvo-abc-efgh", 2, false, false},
      {"other prefix", ".zelvx-abcdefgh", 2, false, false},
      {"two links", ".zelvo-twoLinks", 2, true, false},
  };
  const std::time_t now = std::time(nullptr);
  for (const Case& c : cases) {
    const auto p = Put(c.leaf, "left behind", 0600);
    const timespec times[2] = {{now - c.hoursOld * 3600 - 60, 0}, {now - c.hoursOld * 3600 - 60, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0) << c.name;
    if (c.linked) fs::create_hard_link(p, dir / "second-name");
  }
  fs::create_directories(dir / ".zelvo-folder00");
  std::set<std::string> expected{"out.bin", ".zelvo-folder00", "second-name"};
  for (const Case& c : cases)
    if (!c.removed) expected.insert(c.leaf);
  if (::geteuid() == 0) {
    // Another user's stale name is theirs to remove.
    const auto theirs = Put(".zelvo-TheirsXY", "theirs", 0600);
    const timespec old[2] = {{now - 7200, 0}, {now - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, theirs.c_str(), old, 0), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 12345, 12345), 0);
    expected.insert(".zelvo-TheirsXY");
  }
  ASSERT_TRUE(WriteFile((dir / "out.bin").string(), kABCDE));
  EXPECT_EQ(NamesIn(dir), expected);
  EXPECT_EQ(Slurp(dir / "out.bin"), "ABCDE");
}

// A link in a sticky folder that everyone may write is followed only when the
// caller or the folder's owner made it, as the kernel's protection of links
// has it, whatever the machine's setting. Making files of another account needs
// root, as the tests have in CI.
TEST_F(FileTest, APlantedLinkInASharedStickyFolderIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another account";
  constexpr uid_t kOther = 12345;
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t folderOwner;
    uid_t linkOwner;
    bool followed;
  };
  const Case cases[] = {
      {"sticky, everyone writes, another's link", 01777, 0, kOther, false},
      {"sticky, everyone writes, the caller's link", 01777, 0, 0, true},
      {"sticky, everyone writes, the folder owner's link", 01777, kOther, kOther, true},
      {"not sticky, another's link", 00777, 0, kOther, true},
      {"sticky, only the group writes, another's link", 01775, 0, kOther, true},
  };
  const auto victim = dir / "victim";
  const auto shared = dir / "shared";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("victim", "victim's content", 0644);
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
    const auto link = shared / "out";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
    // Reached directly, and through a link of the caller's that names it.
    const auto mine = dir / "mine";
    fs::create_symlink(link, mine);
    for (const auto& path : {link, mine}) {
      const FileStatus status = WriteFile(path.string(), kABC);
      EXPECT_EQ(status.ok, c.followed) << path << ": " << status.message;
      if (!c.followed) {
        EXPECT_EQ(status.message, "Can not write \"" + path.string() + "\": \"" + link.string() +
                                      "\" is a link that another user made in a folder everyone may write, and "
                                      "such a link is not followed");
      }
    }
    EXPECT_EQ(Slurp(victim), c.followed ? "ABC" : "victim's content");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(NamesIn(shared), std::set<std::string>{"out"});
    fs::remove_all(shared);
    fs::remove(mine);
    fs::remove(victim);
  }
}

}  // namespace

namespace {

// A stream is written piece by piece: nothing is under OUTPUT's name (the old
// file stays) until Commit; a writer dropped before it leaves the folder as it
// was; Write after a Commit is refused.
TEST_F(FileTest, AStreamIsPublishedByCommitOnlyAndADroppedOneLeavesNothing) {
  const auto out = dir / "out.bin";
  for (const bool named : {false, true}) {
    SCOPED_TRACE(WayName(named));
    WriteHooks hooks;
    hooks.namedTemporary = named;
    zelvo::SetWriteHooks(hooks);
    Put("out.bin", "old", 0640);
    {
      zelvo::FileWriter writer;
      ASSERT_TRUE(writer.Open(out.string())) << "open";
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.Write(kABC));
      EXPECT_EQ(writer.Written(), 9u);
      EXPECT_EQ(Slurp(out), "old");
    }
    EXPECT_EQ(Slurp(out), "old");
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.bin"});
    zelvo::FileWriter writer;
    ASSERT_TRUE(writer.Open(out.string()));
    // More than one part whose write-back starts at once.
    const Bytes large(5u << 20, 0x5A);
    ASSERT_TRUE(writer.Write(kABCDE));
    ASSERT_TRUE(writer.Write(large));
    ASSERT_TRUE(writer.Commit());
    EXPECT_FALSE(writer.Write(kABC));
    const std::string back = Slurp(out);
    EXPECT_EQ(back.size(), 5 + large.size());
    EXPECT_EQ(back.substr(0, 5), "ABCDE");
    EXPECT_EQ(ModeOf(out), 0640u) << "a replaced file keeps its bits";
    EXPECT_EQ(NamesIn(dir), std::set<std::string>{"out.bin"});
    // Replacing refused: an existing file is refused at Open, before any byte.
    zelvo::FileWriter refused;
    const FileStatus status = refused.Open(out.string(), Replacing::Refused);
    EXPECT_FALSE(status);
    EXPECT_TRUE(status.exists);
    zelvo::SetWriteHooks({});
    fs::remove(out);
  }
}

TEST_F(FileTest, AReaderStreamsARegularFileOrOurOwnDescriptor) {
  const auto in = Put("in.bin", "ABCDEFGHIJ");
  zelvo::FileReader reader;
  ASSERT_TRUE(reader.Open(in.string()));
  EXPECT_EQ(reader.Size(), std::optional<std::uint64_t>(10));
  std::uint8_t part[4];
  FileStatus status;
  std::string read;
  for (std::size_t got; (got = reader.Read(part, sizeof part, status)) > 0;) read.append(part, part + got);
  EXPECT_TRUE(status);
  EXPECT_EQ(read, "ABCDEFGHIJ");
  // A pipe by its path is refused; one of our own descriptors is read where it stands.
  const auto fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  zelvo::FileReader pipeReader;
  const FileStatus refused = pipeReader.Open(fifo.string());
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.message.find("it is not a regular file"), std::string::npos) << refused.message;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "xyz", 3), 3);
  ::close(ends[1]);
  zelvo::FileReader own;
  ASSERT_TRUE(own.Open("/dev/fd/" + std::to_string(ends[0])));
  EXPECT_FALSE(own.Size());
  std::uint8_t three[8];
  EXPECT_EQ(own.Read(three, sizeof three, status), 3u);
  EXPECT_TRUE(status);
  ::close(ends[0]);
}

}  // namespace
