#include "core/ByteString.h"

#include "core/LargePages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Allocation.h"
#include "core/ByteIO.h"
#include "core/Interrupts.h"

namespace zelvo {

namespace {

bool IsUpper(std::uint8_t b) { return b >= 65 && b <= 90; }
bool IsLower(std::uint8_t b) { return b >= 97 && b <= 122; }

std::string ErrnoText(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\": " + std::strerror(err);
}

}  // namespace

void ByteString::SetContent(std::span<const std::uint8_t> source) {
  bytes_.assign(source.begin(), source.end());
}

void ByteString::SetLength(std::int32_t total) {
  if (total < 0) return;
  bytes_.resize(static_cast<std::size_t>(total), 0);
}

std::vector<std::uint8_t> ByteString::Mid(std::int32_t startPos, std::int32_t total) const {
  if (total <= 0 || startPos <= 0 || startPos > Length()) return {};
  const auto first = static_cast<std::size_t>(startPos - 1);
  const std::size_t count = std::min(static_cast<std::size_t>(total), bytes_.size() - first);
  return {bytes_.begin() + static_cast<std::ptrdiff_t>(first),
          bytes_.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

std::vector<std::uint8_t> ByteString::Left(std::int32_t total) const {
  if (total >= Length()) return bytes_;
  if (total <= 0) return {};
  return {bytes_.begin(), bytes_.begin() + total};
}

std::vector<std::uint8_t> ByteString::Right(std::int32_t total) const {
  if (total >= Length()) return bytes_;
  if (total <= 0) return {};
  return {bytes_.end() - total, bytes_.end()};
}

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
      return {false, ErrnoText("Can not read", name, errno)};
    }
    if (got == 0) break;
    if (static_cast<std::size_t>(got) > limit - blocks.Total()) {
      FileStatus status{false, "Can not read \"" + name + "\": it is longer than " + std::to_string(limit) + " bytes"};
      status.tooLong = true;
      return status;
    }
    blocks.Filled(static_cast<std::size_t>(got));
  }
  blocks.MoveTo(data);
  return {};
}

}  // namespace

FileStatus ByteString::GetFromFile(const std::string& mustExistFileName, std::size_t limit,
                                   const ProgressFn& progress) {
  // One of our own open files (standard input, /dev/fd/N) is read where it stands.
  if (const int own = OwnDescriptorOf(mustExistFileName); own >= 0) {
    if (::fcntl(own, F_GETFD) < 0) return {false, ErrnoText("Can not read", mustExistFileName, errno)};
    std::vector<std::uint8_t> data;
    FileStatus status = ReadStream(own, mustExistFileName, limit, data);
    if (status) bytes_ = std::move(data);
    return status;
  }
  // Opened without blocking, so that a pipe is refused below instead of waiting
  // for a writer; regular files read the same either way.
  const int fd = ::open(mustExistFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {false, ErrnoText("Can not open", mustExistFileName, errno)};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return {false, ErrnoText("Can not read", mustExistFileName, err)};
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return {false, "Can not read \"" + mustExistFileName + "\": it is not a regular file"};
  }
  std::vector<std::uint8_t> data;
  ReserveLarge(data, std::min<std::size_t>(static_cast<std::size_t>(st.st_size), limit));
  std::uint8_t chunk[1 << 16];
  const auto expected = static_cast<std::uint64_t>(st.st_size);
  for (std::size_t reads = 0;; ++reads) {
    // Every 16th chunk (1 MB) is reported.
    if (reads % 16 == 0 && !Continue(progress, data.size(), expected)) {
      ::close(fd);
      FileStatus cancelled{false, "Reading \"" + mustExistFileName + "\" was cancelled", true};
      return cancelled;
    }
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return {false, ErrnoText("Can not read", mustExistFileName, err)};
    }
    if (got == 0) break;
    if (data.size() + static_cast<std::size_t>(got) > limit) {
      ::close(fd);
      FileStatus status{false, "Can not read \"" + mustExistFileName + "\": the file grew past " +
                                   std::to_string(limit) + " bytes while it was read"};
      status.tooLong = true;
      return status;
    }
    data.insert(data.end(), chunk, chunk + got);
  }
  ::close(fd);
  bytes_ = std::move(data);
  return {};
}

namespace {

// Writes all bytes to an open descriptor; false with errno set on failure.
bool WriteAll(int fd, const std::vector<std::uint8_t>& bytes) {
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

// Follows symbolic links to the name they end at, also when that name does not
// exist yet (a dangling link is written through). False with errno on a loop or
// an unreadable link.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISLNK(st.st_mode)) return true;
    std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) return false;
    std::string next(target.data(), static_cast<std::size_t>(n));
    if (next.empty() || next[0] != '/') {
      const std::size_t slash = path.rfind('/');
      next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
    }
    path = next;
  }
  errno = ELOOP;
  return false;
}

// A short temporary name of its own in `folder`, created exclusively with the
// usual permissions (0666 less the umask). -1 with errno on failure.
int CreateTemporary(const std::string& folder, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::uint8_t noise[8];
    if (::getentropy(noise, sizeof noise) != 0) return -1;
    std::string leaf = ".zelvo-";
    for (const std::uint8_t b : noise) leaf += kLetters[b % (sizeof kLetters - 1)];
    name = folder + leaf;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Blocks the interrupts that remove temporary files for its lifetime, so that a
// file is never created without being registered.
class InterruptsHeld {
 public:
  InterruptsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~InterruptsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

// Writes a new file's bytes. A large file is written in parts of 2 MiB, each
// part's write-back to the disk started as soon as it is in the file cache, so
// that the fsync which follows waits for the last parts only instead of all of
// them. Elsewhere this is WriteAll.
bool WriteNewFile(int fd, const std::vector<std::uint8_t>& bytes) {
#if defined(__linux__)
  constexpr std::size_t kPart = std::size_t{2} << 20;
  if (bytes.size() >= 2 * kPart) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const std::size_t part = std::min(kPart, bytes.size() - done);
      const ssize_t put = ::write(fd, bytes.data() + done, part);
      if (put < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Only a start: the fsync after the last part is what makes the file durable.
      (void)::sync_file_range(fd, static_cast<off_t>(done), put, SYNC_FILE_RANGE_WRITE);
      done += static_cast<std::size_t>(put);
    }
    return true;
  }
#endif
  return WriteAll(fd, bytes);
}

FileStatus WriteInPlace(int fd, const std::vector<std::uint8_t>& bytes, const std::string& shownName) {
  if (!WriteAll(fd, bytes)) return {false, ErrnoText("Can not write", shownName, errno)};
  return {};
}

}  // namespace

FileStatus ByteString::PutToFile(const std::string& mustExistFileName) const {
  const std::string& shown = mustExistFileName;
  // A path that names one of our own open files is written through that file,
  // where it stands (a redirection, a pipe, a terminal), never replaced.
  if (const int own = OwnDescriptorOf(shown); own >= 0) {
    if (::fcntl(own, F_GETFD) < 0) return {false, ErrnoText("Can not write", shown, errno)};
    return WriteInPlace(own, bytes_, shown);
  }
  std::string target = shown;
  if (!FollowLinks(target)) return {false, ErrnoText("Can not write", shown, errno)};
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return {false, "Can not write \"" + shown + "\": it is a folder"};
  if (exists && !S_ISREG(old.st_mode)) {
    // A device or pipe is written in place; there is no file to replace. A pipe
    // that no program reads is refused at once instead of waiting for a reader.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENXIO && S_ISFIFO(old.st_mode))
        return {false, "Can not write \"" + shown + "\": no program reads from the pipe"};
      return {false, ErrnoText("Can not write", shown, errno)};
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FileStatus status = WriteInPlace(fd, bytes_, shown);
    ::close(fd);
    return status;
  }
  // The rights of the file replaced count, not only those of its folder.
  if (exists && ::access(target.c_str(), W_OK) != 0) return {false, ErrnoText("Can not write", shown, errno)};

  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string tempName;
  int fd = -1;
  int slot = -1;
  {
    InterruptsHeld held;
    fd = CreateTemporary(folder, tempName);
    if (fd >= 0) slot = RegisterPendingFile(tempName.c_str());
  }
  if (fd < 0) return {false, ErrnoText("Can not write", shown, errno)};
  auto fail = [&](FileStatus status) {
    ::close(fd);
    ::unlink(tempName.c_str());
    ForgetPendingFile(slot);
    return status;
  };
  auto failErrno = [&](int err) { return fail({false, ErrnoText("Can not write", shown, err)}); };
  if (!WriteNewFile(fd, bytes_)) return failErrno(errno);
  // The size is checked on our own file, so another writer of the same name
  // cannot make a complete write look short.
  struct stat written {};
  if (::fstat(fd, &written) != 0) return failErrno(errno);
  if (static_cast<std::uint64_t>(written.st_size) != bytes_.size()) {
    FileStatus status{false, "Closed file size is incorrect"};
    status.sizeMismatch = true;
    return fail(status);
  }
  // Owner, group and permissions of the file replaced, where the process may set
  // them, before the data is synced; set-id and sticky bits are never carried over.
  if (exists) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(fd, old.st_mode & 0777) != 0) return failErrno(errno);
  }
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return failErrno(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    ForgetPendingFile(slot);
    return {false, ErrnoText("Can not write", shown, err)};
  }
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    ForgetPendingFile(slot);
    return {false, ErrnoText("Can not write", shown, err)};
  }
  ForgetPendingFile(slot);
  // The new name is durable only once its folder is synced.
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

void ByteString::Reverse() { std::reverse(bytes_.begin(), bytes_.end()); }

void ByteString::ToLowerCase() {
  for (auto& b : bytes_)
    if (IsUpper(b)) b = static_cast<std::uint8_t>(b + 32);
}

void ByteString::ToUpperCase() {
  for (auto& b : bytes_)
    if (IsLower(b)) b = static_cast<std::uint8_t>(b - 32);
}

void ByteString::ToProperCase() {
  // Only a space starts a new word; every other non-letter keeps the word going.
  bool insideWord = false;
  for (auto& b : bytes_) {
    if (IsUpper(b) || IsLower(b)) {
      if (!insideWord) {
        if (IsLower(b)) b = static_cast<std::uint8_t>(b - 32);
        insideWord = true;
      } else if (IsUpper(b)) {
        b = static_cast<std::uint8_t>(b + 32);
      }
    } else {
      insideWord = (b != 32);
    }
  }
}

std::int32_t ByteString::Search(std::span<const std::uint8_t> source) const {
  if (source.empty() || source.size() > bytes_.size()) return 0;
  const auto it = std::search(bytes_.begin(), bytes_.end(), source.begin(), source.end());
  if (it == bytes_.end()) return 0;
  return static_cast<std::int32_t>(it - bytes_.begin()) + 1;
}

std::int32_t ByteString::SearchReverse(std::span<const std::uint8_t> source) const {
  if (source.empty() || source.size() > bytes_.size()) return 0;
  const auto it = std::find_end(bytes_.begin(), bytes_.end(), source.begin(), source.end());
  if (it == bytes_.end()) return 0;
  const auto p = static_cast<std::int32_t>(it - bytes_.begin()) + 1;
  return Length() - p + 1;
}

void ByteString::AddInteger(std::int16_t value) {
  AppendLE16(bytes_, static_cast<std::uint16_t>(value));
}

void ByteString::AddLong(std::int32_t value) { AppendLE32(bytes_, static_cast<std::uint32_t>(value)); }

void ByteString::InsertEnd(std::span<const std::uint8_t> source) {
  bytes_.insert(bytes_.end(), source.begin(), source.end());
}

void ByteString::InsertEndN(std::span<const std::uint8_t> source, std::int32_t sourceLength) {
  if (sourceLength <= 0) return;
  const std::size_t n = std::min(static_cast<std::size_t>(sourceLength), source.size());
  bytes_.insert(bytes_.end(), source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
}

void ByteString::Replace(std::int32_t startPos, std::span<const std::uint8_t> source) {
  if (startPos < 1 || startPos > Length()) return;
  const auto first = static_cast<std::size_t>(startPos - 1);
  const std::size_t n = std::min(source.size(), bytes_.size() - first);
  std::copy_n(source.begin(), n, bytes_.begin() + static_cast<std::ptrdiff_t>(first));
}

void ByteString::Remove(std::int32_t startPos, std::int32_t total) {
  if (startPos < 1 || startPos > Length() || total <= 0) return;
  const auto first = static_cast<std::size_t>(startPos - 1);
  const std::size_t n = std::min(static_cast<std::size_t>(total), bytes_.size() - first);
  bytes_.erase(bytes_.begin() + static_cast<std::ptrdiff_t>(first),
               bytes_.begin() + static_cast<std::ptrdiff_t>(first + n));
}

void ByteString::Insert(std::int32_t startPos, std::span<const std::uint8_t> source) {
  if (startPos < 1) return;
  if (startPos > 1 && startPos > Length()) return;
  bytes_.insert(bytes_.begin() + (startPos - 1), source.begin(), source.end());
}

}  // namespace zelvo
