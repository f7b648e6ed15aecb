// Whole-file reading and writing. A file written is private until it is
// published, published atomically in one step, and replaced only when the caller
// allows it; docs/files.md states the rules case by case.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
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
  // A file of the name was there (or appeared while the content was written)
  // and replacing it was not allowed; it is left as it was.
  bool exists = false;
  explicit operator bool() const { return ok; }
};

// The descriptor that a path names when it names one of this process's own
// open files: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N;
// -1 for any other path. Such files are read and written where they stand.
int OwnDescriptorOf(const std::string& path);

// Reads the whole of `path` into `bytes`, which keep their previous content on
// any failure. A file longer than `limit` bytes is refused (also one that grew
// past it after its size was looked at). One of the process's own open files
// (standard input, /dev/fd/N) is read as a stream; any other file that is not a
// regular file is refused. `progress` hears of every megabyte read (bytes read
// of the file's size); when it asks to stop, the read ends as a failure marked
// cancelled.
FileStatus ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t limit = 0x7FFFFFFF,
                    const ProgressFn& progress = {});

// Whether a write may replace a regular file that already has the name.
enum class Replacing { Allowed, Refused };

// Writes `bytes` as the whole content of `path`.
// - A regular file (new or replaced) is written to a file of its own in the same
//   folder that nobody else can open: an unnamed file where the system has them,
//   else a short name of its own created with mode 0600. Only once that file is
//   complete and synced is it published under `path` in one step, so a reader
//   sees the old file or the new one, never a part, and a failed or killed write
//   leaves the old file as it was.
// - A new file gets 0666 less the umask; a replaced one keeps its owner, group
//   and permission bits (never its set-id or sticky bits) where the process may
//   set them, and is never more open while it is written than both the old file
//   and the umask allow.
// - With Replacing::Refused a regular file of the name is never replaced, even
//   one that appears while the content is written: the status is then marked
//   `exists`. A file the user may not write is refused.
// - Symbolic links are followed to the name they end at (a dangling one too),
//   except a link in a sticky folder that everyone may write, made by someone
//   other than the caller and the folder's owner: such a link is refused, as the
//   kernel's protection of links refuses it, whatever the machine's setting.
// - Devices, pipes and the process's own open files (/dev/stdout,
//   /proc/self/fd/N) are written in place and never count as existing; a pipe
//   that no program reads is refused at once.
// Large files are written in parts whose write-back starts at once, so that the
// final sync waits for the last parts only. Safe to call from several threads.
FileStatus WriteFile(const std::string& path, std::span<const std::uint8_t> bytes,
                     Replacing replacing = Replacing::Allowed);

// A file written as a stream, under every rule of WriteFile: a regular file
// is written to a private file of its own in OUTPUT's folder and published
// under OUTPUT's name only by Commit, once its length has been checked and it
// is synced; a writer dropped before Commit (or after a failed one) leaves
// nothing behind and the old file as it was. Devices, pipes and the process's
// own open files are written in place as Write is called. One writer is used
// by one thread at a time.
class FileWriter {
 public:
  FileWriter();
  ~FileWriter();
  FileWriter(FileWriter&&) noexcept;
  FileWriter& operator=(FileWriter&&) noexcept;

  // Every check WriteFile makes before it writes (links, folders, pipes
  // without a reader, an existing file with Replacing::Refused, rights).
  FileStatus Open(const std::string& path, Replacing replacing = Replacing::Allowed);
  // Appends `bytes`; after a failure every later call fails too.
  FileStatus Write(std::span<const std::uint8_t> bytes);
  // Publishes a regular file (an existing name that appeared meanwhile is
  // kept under Replacing::Refused and the status marked `exists`).
  FileStatus Commit();
  // The bytes written so far.
  std::uint64_t Written() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A file read as a stream from its start: a regular file (its length known)
// or one of the process's own open files (standard input, /dev/fd/N), read
// where it stands. Any other file that is not a regular file is refused, as
// ReadFile refuses it.
class FileReader {
 public:
  FileReader();
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  FileStatus Open(const std::string& path);
  // Up to `count` bytes; fewer only at the end of the file or on a failure,
  // which `status` then says.
  std::size_t Read(std::uint8_t* dst, std::size_t count, FileStatus& status);
  // A regular file's length when it was opened; nothing for a stream.
  std::optional<std::uint64_t> Size() const;
  // The open descriptor, positioned after the bytes read.
  int Fd() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// For tests: what the writes of regular files do from now on.
struct WriteHooks {
  // Write through a named temporary file, as on a system without unnamed ones.
  bool namedTemporary = false;
  // Called with the output's folder once the file of the new content is
  // created, before any of the content is written to it.
  std::function<void(const std::string& folder)> whileWriting;
  // Called with the output's folder once the new content is complete and
  // synced, just before it is published.
  std::function<void(const std::string& folder)> beforePublish;
};
// Not to be called while a write runs.
void SetWriteHooks(WriteHooks hooks);

}  // namespace zelvo
