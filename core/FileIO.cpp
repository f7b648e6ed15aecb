#include "core/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "core/Allocation.h"
#include "core/Interrupts.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

std::string ErrnoText(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

FileStatus Failure(std::string message) { return {false, std::move(message)}; }

WriteHooks& Hooks() {
  static WriteHooks hooks;
  return hooks;
}

}  // namespace

void SetWriteHooks(WriteHooks hooks) { Hooks() = std::move(hooks); }

int OwnDescriptorOf(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string& prefix :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"), std::string("/proc/thread-self/fd/"),
        "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size()) continue;
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9' || fd > 1'000'000) return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

// ---------------------------------------------------------------- reading

namespace {

// Blocks of a stream whose length is not known ahead, each mapped on its own so
// that it goes back to the system as soon as its bytes are copied out: a stream
// needs about its own length in memory, never the twice or thrice of a buffer
// that grows by doubling.
class StreamBlocks {
 public:
  static constexpr std::size_t kSize = std::size_t{8} << 20;
  StreamBlocks() = default;
  StreamBlocks(const StreamBlocks&) = delete;
  StreamBlocks& operator=(const StreamBlocks&) = delete;
  ~StreamBlocks() {
    for (auto* b : blocks_) ::munmap(b, kSize);
  }
  // Room for the next read, a new block when the last one is full.
  std::uint8_t* Room(std::size_t& room) {
    if (blocks_.empty() || last_ == kSize) {
      void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) {
        RecordFailedAllocation(kSize);
        throw std::bad_alloc();
      }
      try {
        blocks_.push_back(static_cast<std::uint8_t*>(p));
      } catch (...) {
        ::munmap(p, kSize);
        throw;
      }
      last_ = 0;
    }
    room = kSize - last_;
    return blocks_.back() + last_;
  }
  void Filled(std::size_t n) {
    last_ += n;
    total_ += n;
  }
  std::size_t Total() const { return total_; }
  // Moves every byte into `data`, releasing each block once it is copied.
  void MoveTo(std::vector<std::uint8_t>& data) {
    ReserveLarge(data, total_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const std::size_t n = i + 1 == blocks_.size() ? last_ : kSize;
      data.insert(data.end(), blocks_[i], blocks_[i] + n);
      ::munmap(blocks_[i], kSize);
      blocks_[i] = nullptr;
    }
    blocks_.clear();
  }

 private:
  std::vector<std::uint8_t*> blocks_;
  std::size_t last_ = 0;  // bytes used in the last block
  std::size_t total_ = 0;
};

// Reads an open descriptor (a pipe, a terminal, a redirected file) to its end,
// at most `limit` bytes: a longer stream is refused once it passes the limit,
// without reading the rest into memory.
FileStatus ReadStream(int fd, const std::string& name, std::size_t limit, std::vector<std::uint8_t>& data) {
  StreamBlocks blocks;
  for (;;) {
    std::size_t room = 0;
    std::uint8_t* at = blocks.Room(room);
    // One byte past the limit is enough to know the stream is longer.
    if (limit - blocks.Total() < room) room = limit - blocks.Total() + 1;
    const ssize_t got = ::read(fd, at, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return Failure(ErrnoText("Can not read", name, errno));
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > limit - blocks.Total()) {
      FileStatus status =
          Failure("Can not read \"" + name + "\": it is longer than " + std::to_string(limit) + " bytes");
      status.tooLong = true;
      return status;
    }
    blocks.Filled(static_cast<std::size_t>(got));
  }
  blocks.MoveTo(data);
  return {};
}

// Reads a regular file open on `fd` to its end, at most `limit` bytes.
FileStatus ReadRegular(int fd, const struct stat& st, const std::string& name, std::size_t limit,
                       const ProgressFn& progress, std::vector<std::uint8_t>& data) {
  ReserveLarge(data, std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  std::uint8_t chunk[1 << 16];
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  for (std::size_t reads = 0;; ++reads) {
    // Every 16th chunk (1 MB) is reported.
    if (reads % 16 == 0 && !Continue(progress, data.size(), expected)) {
      FileStatus cancelled = Failure("Reading \"" + name + "\" was cancelled");
      cancelled.cancelled = true;
      return cancelled;
    }
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure(ErrnoText("Can not read", name, errno));
    }
    if (got == 0) return {};
    if (data.size() + static_cast<std::size_t>(got) > limit) {
      FileStatus status = Failure("Can not read \"" + name + "\": the file grew past " + std::to_string(limit) +
                                  " bytes while it was read");
      status.tooLong = true;
      return status;
    }
    data.insert(data.end(), chunk, chunk + got);
  }
}

}  // namespace

FileStatus ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit,
                    const ProgressFn& progress) {
  std::vector<std::uint8_t> data;
  // One of our own open files (standard input, /dev/fd/N) is read where it stands.
  if (const int own = OwnDescriptorOf(path); own >= 0) {
    if (::fcntl(own, F_GETFD) < 0) return Failure(ErrnoText("Can not read", path, errno));
    FileStatus status = ReadStream(own, path, limit, data);
    if (status) bytes = std::move(data);
    return status;
  }
  // Opened without blocking, so that a pipe is refused below instead of waiting
  // for a writer; regular files read the same either way.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failure(ErrnoText("Can not open", path, errno));
  struct stat st {};
  FileStatus status;
  if (::fstat(fd, &st) != 0)
    status = Failure(ErrnoText("Can not read", path, errno));
  else if (!S_ISREG(st.st_mode))
    status = Failure("Can not read \"" + path + "\": it is not a regular file");
  else
    status = ReadRegular(fd, st, path, limit, progress, data);
  ::close(fd);
  if (status) bytes = std::move(data);
  return status;
}

// ---------------------------------------------------------------- writing

namespace {

// Writes all bytes to an open descriptor; false with errno set on failure.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The kernel's rule for protected links (fs.protected_symlinks): a link in a
// sticky folder that everyone may write is followed only by its owner or when
// the folder's owner made it, so that nobody can point another user's write
// at a file of their choice through a name planted in /tmp.
bool MayFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Follows symbolic links to the name they end at, also when that name does not
// exist yet (a dangling link is written through). A failure status on a loop,
// an unreadable link or a link that MayFollow refuses.
std::optional<FileStatus> FollowLinks(std::string& path, const std::string& shown) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) return std::nullopt;
      return Failure(ErrnoText("Can not write", shown, errno));
    }
    if (!S_ISLNK(st.st_mode)) return std::nullopt;
    const std::string folder = FolderOf(path);
    struct stat folderSt {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderSt) != 0)
      return Failure(ErrnoText("Can not write", shown, errno));
    if (!MayFollow(st, folderSt))
      return Failure("Can not write \"" + shown + "\": \"" + path +
                     "\" is a link that another user made in a folder everyone may write, and such a link is not "
                     "followed");
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) return Failure(ErrnoText("Can not write", shown, errno));
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty() || next[0] != '/') next = folder + next;
    path = next;
  }
  return Failure(ErrnoText("Can not write", shown, ELOOP));
}

// The process's umask, read without changing it where the system tells it
// (changing it, even for a moment, would affect files other threads create).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, 6, "Umask:") == 0)
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  static std::mutex guard;
  const std::lock_guard<std::mutex> lock(guard);
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

// A short name of its own in the folder: ".zelvo-" and eight letters.
bool TemporaryLeaf(std::string& leaf) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint8_t noise[8];
  if (::getentropy(noise, sizeof noise) != 0) return false;
  leaf = ".zelvo-";
  for (const std::uint8_t b : noise) leaf += kLetters[b % (sizeof kLetters - 1)];
  return true;
}

// Whether `leaf` is a name TemporaryLeaf makes.
bool IsTemporaryLeaf(const char* leaf) {
  constexpr std::size_t kPrefix = 7;  // ".zelvo-"
  if (std::strncmp(leaf, ".zelvo-", kPrefix) != 0 || std::strlen(leaf) != kPrefix + 8) return false;
  for (const char* c = leaf + kPrefix; *c != '\0'; ++c)
    if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))) return false;
  return true;
}

// A temporary name left by a writer that was killed (SIGKILL, a crash, a power
// cut) in a moment no handler sees: the named file of a system without unnamed
// ones while it is written, or, replacing a file, the name an unnamed file has
// between its link and the rename. A later write into the folder removes such
// names once per folder and process: of our own user, a regular file with one
// link, untouched for an hour (a live writer touches its file as it writes, and
// holds a finished one's name for the moment of a rename).
constexpr std::time_t kStaleTemporaryAge = 60 * 60;

void RemoveStaleTemporaries(int dir, const std::string& path) {
  struct stat folder {};
  if (::fstat(dir, &folder) != 0) return;
  {
    // A folder by its path and its inode: a folder made again under a name, or
    // a new folder on a freed inode, is another folder.
    static std::mutex guard;
    static std::set<std::tuple<dev_t, ino_t, std::string>> cleaned;
    const std::lock_guard lock(guard);
    if (!cleaned.emplace(folder.st_dev, folder.st_ino, path).second) return;
  }
  // A folder that may be written but not listed has nothing we can find.
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  const std::time_t before = std::time(nullptr) - kStaleTemporaryAge;
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsTemporaryLeaf(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(listed, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != self || st.st_nlink != 1) continue;
    if (st.st_mtime >= before) continue;
    ::unlinkat(listed, entry->d_name, 0);
  }
  ::closedir(entries);
}

// Blocks the interrupts that remove temporary files for its lifetime, so that a
// name is never made without being registered.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A temporary name in the output's folder while it exists: registered, so that
// an interrupt removes it, and removed when it is dropped unless it was renamed.
class TemporaryName {
 public:
  TemporaryName(int dirFd, std::string folder) : dirFd_(dirFd), folder_(std::move(folder)) {}
  ~TemporaryName() { Drop(); }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

  // Makes a new name by `make(leaf)`, which returns a descriptor or 0 for
  // success, -1 with errno otherwise (EEXIST: try another name).
  template <typename Make>
  int Create(Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string leaf;
      if (!TemporaryLeaf(leaf)) return -1;
      InterruptsHeld held;
      const int result = make(leaf);
      if (result >= 0) {
        leaf_ = leaf;
        slot_ = RegisterPendingFile((folder_ + leaf).c_str());
        return result;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }
  const std::string& Leaf() const { return leaf_; }
  // The name is gone (renamed over the output): nothing is left to remove.
  void Published() {
    ForgetPendingFile(slot_);
    leaf_.clear();
  }
  void Drop() {
    if (leaf_.empty()) return;
    const int err = errno;
    ::unlinkat(dirFd_, leaf_.c_str(), 0);
    ForgetPendingFile(slot_);
    leaf_.clear();
    errno = err;
  }

 private:
  int dirFd_;
  std::string folder_;
  std::string leaf_;
  int slot_ = -1;
};

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and tells whether the close succeeded.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// One write of a regular file: the output's folder open as `dir`, the name
// `leaf` in it, and what the file replaced (when `exists`) was.
struct RegularWrite {
  std::string shown;
  std::string folder;  // "" or ending in '/'
  std::string leaf;
  Descriptor dir;
  bool exists = false;
  struct stat old {};
  Replacing replacing = Replacing::Allowed;

  FileStatus Error(int err) const { return Failure(ErrnoText("Can not write", shown, err)); }
  FileStatus Exists() const {
    FileStatus status = Failure("Can not write \"" + shown + "\": it exists");
    status.exists = true;
    return status;
  }
};


// Publishes the named temporary file `temp` under the output's name: a plain
// rename where replacing is allowed; else a rename that refuses an existing
// name, or a hard link (which refuses one too) where the file system has no
// such rename. A file system with neither is checked just before a plain rename.
FileStatus PublishNamed(const RegularWrite& w, TemporaryName& temp) {
  const int dir = w.dir.Get();
  const char* from = temp.Leaf().c_str();
  if (w.replacing == Replacing::Allowed) {
    if (::renameat(dir, from, dir, w.leaf.c_str()) != 0) return w.Error(errno);
    temp.Published();
    return {};
  }
#if defined(RENAME_NOREPLACE)
  if (::renameat2(dir, from, dir, w.leaf.c_str(), RENAME_NOREPLACE) == 0) {
    temp.Published();
    return {};
  }
  if (errno == EEXIST) return w.Exists();
  if (errno != EINVAL && errno != ENOSYS) return w.Error(errno);
#endif
  if (::linkat(dir, from, dir, w.leaf.c_str(), 0) == 0) return {};  // the temporary name goes with `temp`
  if (errno == EEXIST) return w.Exists();
  if (errno != EPERM && errno != EOPNOTSUPP) return w.Error(errno);
  struct stat st {};
  if (::fstatat(dir, w.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return w.Exists();
  if (::renameat(dir, from, dir, w.leaf.c_str()) != 0) return w.Error(errno);
  temp.Published();
  return {};
}

#if defined(O_TMPFILE)

// Gives the unnamed file open on `fd` the name `leaf`; false with errno
// (EEXIST when the name is taken).
bool LinkUnnamed(int fd, int dir, const char* leaf) {
  if (::linkat(fd, "", dir, leaf, AT_EMPTY_PATH) == 0) return true;
  // Linking by the descriptor itself needs a privilege; its name under /proc does not.
  if (errno != ENOENT && errno != EPERM) return false;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return ::linkat(AT_FDCWD, self.c_str(), dir, leaf, AT_SYMLINK_FOLLOW) == 0;
}

// Whether an unnamed file can be given its name later: by its descriptor with
// the privilege to, else through /proc.
bool UnnamedCanBeLinked() { return ::geteuid() == 0 || ::access("/proc/self/fd", X_OK) == 0; }

#endif

// A new file's content is written in parts of 2 MiB, each part's write-back
// to the disk started as soon as it is in the file cache, so that the fsync
// before publication waits for the last parts only instead of all of them.
constexpr std::size_t kWriteBackPart = std::size_t{2} << 20;

}  // namespace

// What a FileWriter holds while it writes: the descriptor written, and for a
// regular file everything publication needs.
struct FileWriter::State {
  std::string shown;
  // Written in place (a device, a pipe, one of our own open files): `inPlace`
  // is its descriptor, closed at the end only when `owned` holds it.
  int inPlace = -1;
  Descriptor owned;
  // A regular file: the new content's file, unnamed or under `temp`'s name.
  RegularWrite w;
  Descriptor file;
  bool unnamed = false;
  std::unique_ptr<TemporaryName> temp;
  std::optional<mode_t> mode;  // the permission bits the file is given before publication
  std::uint64_t written = 0;
  std::uint64_t startedBack = 0;  // bytes whose write-back was started
  bool failed = false;
  bool committed = false;
};

FileWriter::FileWriter() = default;
FileWriter::~FileWriter() = default;
FileWriter::FileWriter(FileWriter&&) noexcept = default;
FileWriter& FileWriter::operator=(FileWriter&&) noexcept = default;

std::uint64_t FileWriter::Written() const { return state_ ? state_->written : 0; }

FileStatus FileWriter::Open(const std::string& path, Replacing replacing) {
  state_.reset();
  auto s = std::make_unique<State>();
  s->shown = path;
  const std::string& shown = path;
  // A path that names one of our own open files is written through that file,
  // where it stands (a redirection, a pipe, a terminal), never replaced.
  if (const int own = OwnDescriptorOf(shown); own >= 0) {
    if (::fcntl(own, F_GETFD) < 0) return Failure(ErrnoText("Can not write", shown, errno));
    s->inPlace = own;
    state_ = std::move(s);
    return {};
  }
  std::string target = shown;
  if (auto refused = FollowLinks(target, shown)) return *refused;
  RegularWrite& w = s->w;
  w.shown = shown;
  w.replacing = replacing;
  w.exists = ::stat(target.c_str(), &w.old) == 0;
  if (w.exists && S_ISDIR(w.old.st_mode)) return Failure("Can not write \"" + shown + "\": it is a folder");
  if (w.exists && !S_ISREG(w.old.st_mode)) {
    // A device or pipe is written in place; there is no file to replace. A pipe
    // that no program reads is refused at once instead of waiting for a reader.
    s->owned.Reset(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (s->owned.Get() < 0) {
      if (errno == ENXIO && S_ISFIFO(w.old.st_mode))
        return Failure("Can not write \"" + shown + "\": no program reads from the pipe");
      return Failure(ErrnoText("Can not write", shown, errno));
    }
    ::fcntl(s->owned.Get(), F_SETFL, ::fcntl(s->owned.Get(), F_GETFL) & ~O_NONBLOCK);
    s->inPlace = s->owned.Get();
    state_ = std::move(s);
    return {};
  }
  if (w.exists && replacing == Replacing::Refused) return w.Exists();
  // The rights of the file replaced count, not only those of its folder.
  if (w.exists && ::access(target.c_str(), W_OK) != 0) return w.Error(errno);

  w.folder = FolderOf(target);
  w.leaf = target.substr(w.folder.size());
  if (w.leaf.empty()) return w.Error(ENOENT);
  // Every step after this is taken in the folder opened here, whatever its path
  // names meanwhile. A folder that may be written but not listed opens as a path only.
  const char* folder = w.folder.empty() ? "." : w.folder.c_str();
  w.dir.Reset(::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
#if defined(O_PATH)
  if (w.dir.Get() < 0 && errno == EACCES) w.dir.Reset(::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC));
#endif
  if (w.dir.Get() < 0) return w.Error(errno);
  RemoveStaleTemporaries(w.dir.Get(), w.folder);

#if defined(O_TMPFILE)
  // An unnamed file where the file system has them: no other program can open
  // it before it is published, and it vanishes with the process whatever ends
  // it. A replacement starts with the old file's bits, a new file with 0666;
  // the system takes the umask off either.
  if (!Hooks().namedTemporary && UnnamedCanBeLinked()) {
    const mode_t start = w.exists ? (w.old.st_mode & 0777) : 0666;
    s->file.Reset(::openat(w.dir.Get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, start));
    if (s->file.Get() >= 0) {
      s->unnamed = true;
      if (w.exists) s->mode = w.old.st_mode & 0777;
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) {
      return w.Error(errno);
    }
  }
#endif
  if (!s->unnamed) {
    s->temp = std::make_unique<TemporaryName>(w.dir.Get(), w.folder);
    s->file.Reset(s->temp->Create([&](const std::string& leaf) {
      return ::openat(w.dir.Get(), leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }));
    if (s->file.Get() < 0) return w.Error(errno);
    s->mode = w.exists ? (w.old.st_mode & 0777) : (0666 & ~CurrentUmask());
  }
  if (const auto& hook = Hooks().whileWriting) hook(w.folder);
  state_ = std::move(s);
  return {};
}

FileStatus FileWriter::Write(std::span<const std::uint8_t> bytes) {
  if (!state_ || state_->committed) return Failure("Can not write: the file is not open");
  State& s = *state_;
  if (s.failed) return Failure(ErrnoText("Can not write", s.shown, EIO));
  if (s.inPlace >= 0) {
    if (!WriteAll(s.inPlace, bytes)) {
      s.failed = true;
      return Failure(ErrnoText("Can not write", s.shown, errno));
    }
    s.written += bytes.size();
    return {};
  }
  const int fd = s.file.Get();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t part = std::min(kWriteBackPart, bytes.size() - done);
    const ssize_t put = ::write(fd, bytes.data() + done, part);
    if (put < 0) {
      if (errno == EINTR) continue;
      s.failed = true;
      return s.w.Error(errno);
    }
    done += static_cast<std::size_t>(put);
    s.written += static_cast<std::uint64_t>(put);
#if defined(__linux__)
    // Only a start: the fsync before publication is what makes the file durable.
    if (s.written - s.startedBack >= kWriteBackPart) {
      (void)::sync_file_range(fd, static_cast<off_t>(s.startedBack), static_cast<off_t>(s.written - s.startedBack),
                              SYNC_FILE_RANGE_WRITE);
      s.startedBack = s.written;
    }
#endif
  }
  return {};
}

FileStatus FileWriter::Commit() {
  if (!state_ || state_->committed) return Failure("Can not write: the file is not open");
  State& s = *state_;
  if (s.failed) return Failure(ErrnoText("Can not write", s.shown, EIO));
  s.committed = true;
  if (s.inPlace >= 0) return {};
  const RegularWrite& w = s.w;
  const int fd = s.file.Get();
  // The size is checked on our own file, so another writer of the same name
  // cannot make a complete write look short.
  struct stat written {};
  if (::fstat(fd, &written) != 0) return w.Error(errno);
  if (static_cast<std::uint64_t>(written.st_size) != s.written) {
    FileStatus status = Failure("Closed file size is incorrect");
    status.sizeMismatch = true;
    return status;
  }
  // Owner and group of the file replaced, where the process may set them, and
  // the final permission bits (none of the set-id or sticky bits).
  if (w.exists && ::fchown(fd, w.old.st_uid, w.old.st_gid) != 0)
    (void)!::fchown(fd, static_cast<uid_t>(-1), w.old.st_gid);
  if (s.mode && ::fchmod(fd, *s.mode) != 0) return w.Error(errno);
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return w.Error(errno);
  if (const auto& hook = Hooks().beforePublish) hook(w.folder);
  const int dir = w.dir.Get();
  if (!s.unnamed) {
    if (!s.file.Close()) return w.Error(errno);
    if (FileStatus status = PublishNamed(w, *s.temp); !status) return status;
  } else {
#if defined(O_TMPFILE)
    if (w.replacing == Replacing::Refused) {
      if (!LinkUnnamed(fd, dir, w.leaf.c_str())) return errno == EEXIST ? w.Exists() : w.Error(errno);
    } else if (!w.exists && LinkUnnamed(fd, dir, w.leaf.c_str())) {
      // Replacing allowed, a name that is free takes the file at once, with no
      // temporary name a kill could leave.
    } else {
      // A taken name needs a temporary one and a rename over it, as no call
      // links a file over an existing name.
      if (!w.exists && errno != EEXIST) return w.Error(errno);
      TemporaryName temp(dir, w.folder);
      if (temp.Create([&](const std::string& leaf) { return LinkUnnamed(fd, dir, leaf.c_str()) ? 0 : -1; }) < 0)
        return w.Error(errno);
      if (::renameat(dir, temp.Leaf().c_str(), dir, w.leaf.c_str()) != 0) return w.Error(errno);
      temp.Published();
    }
#endif
  }
  // The new name is durable only once its folder is synced (a folder opened as
  // a path only cannot be, and the sync then fails harmlessly).
  (void)::fsync(dir);
  return {};
}

FileStatus WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, Replacing replacing) {
  FileWriter writer;
  if (FileStatus status = writer.Open(path, replacing); !status) return status;
  if (FileStatus status = writer.Write(bytes); !status) return status;
  return writer.Commit();
}

// ---------------------------------------------------------------- streams

struct FileReader::State {
  std::string shown;
  int fd = -1;
  Descriptor owned;  // closed at the end; one of our own open files is not
  std::optional<std::uint64_t> size;
};

FileReader::FileReader() = default;
FileReader::~FileReader() = default;

FileStatus FileReader::Open(const std::string& path) {
  state_.reset();
  auto s = std::make_unique<State>();
  s->shown = path;
  if (const int own = OwnDescriptorOf(path); own >= 0) {
    if (::fcntl(own, F_GETFD) < 0) return Failure(ErrnoText("Can not read", path, errno));
    s->fd = own;
  } else {
    // Opened without blocking, so that a pipe is refused below instead of waiting for a writer.
    s->owned.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (s->owned.Get() < 0) return Failure(ErrnoText("Can not open", path, errno));
    struct stat st {};
    if (::fstat(s->owned.Get(), &st) != 0) return Failure(ErrnoText("Can not read", path, errno));
    if (!S_ISREG(st.st_mode)) return Failure("Can not read \"" + path + "\": it is not a regular file");
    s->fd = s->owned.Get();
    s->size = static_cast<std::uint64_t>(st.st_size);
  }
  state_ = std::move(s);
  return {};
}

std::optional<std::uint64_t> FileReader::Size() const { return state_ ? state_->size : std::nullopt; }

int FileReader::Fd() const { return state_ ? state_->fd : -1; }

std::size_t FileReader::Read(std::uint8_t* dst, std::size_t count, FileStatus& status) {
  status = {};
  if (!state_) {
    status = Failure("Can not read: the file is not open");
    return 0;
  }
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(state_->fd, dst + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{state_->fd, POLLIN, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      status = Failure(ErrnoText("Can not read", state_->shown, errno));
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace zelvo
