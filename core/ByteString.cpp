#include "core/ByteString.h"

#include "core/LargePages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ByteIO.h"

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

FileStatus ByteString::GetFromFile(const std::string& mustExistFileName, std::size_t limit,
                                   const ProgressFn& progress) {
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
      return {false, "Can not read \"" + mustExistFileName + "\": the file grew past " +
                         std::to_string(limit) + " bytes while it was read"};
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

}  // namespace

FileStatus ByteString::PutToFile(const std::string& mustExistFileName) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(mustExistFileName);
  // A link is written through, so the file it names is replaced, not the link.
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status existing = fs::status(target, ec);
  if (fs::is_directory(existing)) {
    return {false, "Can not write \"" + mustExistFileName + "\": it is a folder"};
  }
  if (fs::exists(existing) && !fs::is_regular_file(existing)) {
    // A device or pipe is written in place; there is no file to replace.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return {false, ErrnoText("Can not write", mustExistFileName, errno)};
    const bool ok = WriteAll(fd, bytes_);
    const int err = errno;
    ::close(fd);
    if (!ok) return {false, ErrnoText("Can not write", mustExistFileName, err)};
    return {};
  }

  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {false, ErrnoText("Can not write", mustExistFileName, errno)};
  const std::string tempName(name.data());
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(tempName.c_str());
    return FileStatus{false, ErrnoText("Can not write", mustExistFileName, err)};
  };
  if (!WriteAll(fd, bytes_)) return fail(errno);
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) return fail(errno);
  // mkstemp makes the file private: keep the permissions of the file replaced,
  // or give a new file the usual ones.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    return {false, ErrnoText("Can not write", mustExistFileName, err)};
  }
  if (::rename(tempName.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(tempName.c_str());
    return {false, ErrnoText("Can not write", mustExistFileName, err)};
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
