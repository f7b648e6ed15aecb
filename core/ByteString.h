// The growable byte string that carries the Source and Target buffers and every
// codec's output. Positions in its operations are 1-based; byte sequences passed
// in or handed out are copies, indexed from 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Progress.h"

namespace zelvo {

// Outcome of a whole-file read or write. On failure `message` says why, in words
// that can be shown to the user as they stand.
struct FileStatus {
  bool ok = true;
  std::string message;
  bool cancelled = false;  // the progress function asked the read to stop
  // The file written did not have the length of the content (nothing was replaced).
  bool sizeMismatch = false;
  // The file or stream read was longer than the limit asked for.
  bool tooLong = false;
  explicit operator bool() const { return ok; }
};

// The descriptor that a path names when it names one of this process's own
// open files: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N;
// -1 for any other path. Such files are read and written where they stand.
int OwnDescriptorOf(const std::string& path);

class ByteString {
 public:
  ByteString() = default;
  explicit ByteString(std::span<const std::uint8_t> source) : bytes_(source.begin(), source.end()) {}

  // Content and length.
  void SetContent(std::span<const std::uint8_t> source);
  void SetContent(std::vector<std::uint8_t>&& source) { bytes_ = std::move(source); }
  std::vector<std::uint8_t> Content() const { return bytes_; }
  // Hands the bytes over without a copy and leaves the string empty.
  std::vector<std::uint8_t> Take() { return std::exchange(bytes_, {}); }
  // A view of the content without a copy; valid until the next change.
  std::span<const std::uint8_t> View() const { return bytes_; }
  std::int32_t Length() const { return static_cast<std::int32_t>(bytes_.size()); }
  void SetLength(std::int32_t total);

  // Slices.
  std::vector<std::uint8_t> Mid(std::int32_t startPos, std::int32_t total) const;
  std::vector<std::uint8_t> Left(std::int32_t total) const;
  std::vector<std::uint8_t> Right(std::int32_t total) const;

  // Whole-file reading and writing. GetFromFile keeps the previous content on
  // failure and refuses a file longer than `limit` bytes (also one that grew past
  // it after its size was looked at). `progress` hears of every chunk read
  // (bytes read of the file's size); when it asks to stop, the read ends as a
  // failure marked cancelled and the content stays as it was. PutToFile writes
  // a temporary file of a short name of its own in the target's folder and
  // renames it over the target only when it is complete and synced, so a failed
  // write never truncates an existing file. It follows links (a dangling one
  // too) to the file they name, refuses a file the user may not write, keeps the
  // replaced file's owner, group and permission bits (never its set-id or
  // sticky bits), writes devices, pipes and the process's own open files
  // (/dev/stdout, /proc/self/fd/N) in place and refuses a pipe that no program
  // reads.
  FileStatus GetFromFile(const std::string& mustExistFileName, std::size_t limit = 0x7FFFFFFF,
                         const ProgressFn& progress = {});
  FileStatus PutToFile(const std::string& mustExistFileName) const;

  // In-place transforms.
  void Reverse();
  void ToLowerCase();
  void ToUpperCase();
  void ToProperCase();

  // Searching. An empty pattern is found nowhere (0).
  std::int32_t Search(std::span<const std::uint8_t> source) const;
  std::int32_t SearchReverse(std::span<const std::uint8_t> source) const;

  // Appending.
  void AddByte(std::uint8_t value) { bytes_.push_back(value); }
  void AddInteger(std::int16_t value);
  void AddLong(std::int32_t value);
  void InsertEnd(std::span<const std::uint8_t> source);
  void InsertEndN(std::span<const std::uint8_t> source, std::int32_t sourceLength);

  // Editing at a position.
  void Replace(std::int32_t startPos, std::span<const std::uint8_t> source);
  void Remove(std::int32_t startPos, std::int32_t total);
  void Insert(std::int32_t startPos, std::span<const std::uint8_t> source);

  bool operator==(const ByteString& other) const = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zelvo
