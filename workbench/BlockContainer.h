// The block container (type 7F): a file of any size as a row of independent
// tagged buffers, written and read as streams so that memory stays bounded by
// a few blocks whatever the file's length. docs/blocks.md states the layout:
//
//   7F 5A 4C 56                 the tag ("ZLV" after the type byte)
//   version (01)  flags         flags bit 0: each block chose its own chain;
//                               every other bit is 0
//   block size, 64-bit LE       1 ... the largest size limit
//   total length, 64-bit LE     the decoded length, or FF x 8 when unknown
//   then per block:
//     stored length, 32-bit LE  1 ... the size limit plus the tag
//     the block's tagged buffer (any chain of the method table)
//   00 00 00 00                 the end marker; nothing follows it
//
// Every block but the last decodes to exactly the block size, the last to at
// least one byte and at most the block size; with a known total the blocks
// add up to it. A block holds no container.
//
// No row of the method table has type 7F: the whole-buffer decode path holds a
// buffer and its result at once, which a container exists to avoid, so
// automatic decoding stops at its tag and the command-line tool streams it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::uint8_t kBlockContainerType = 0x7F;
inline constexpr FormatType kBlockContainerTag = MakeFormatType(kBlockContainerType);
inline constexpr std::uint8_t kBlockContainerVersion = 1;
inline constexpr std::uint8_t kBlockFlagPerBlock = 0x01;
inline constexpr std::size_t kBlockHeaderLength = 22;
inline constexpr std::uint64_t kUnknownTotal = ~std::uint64_t{0};
inline constexpr std::size_t kDefaultBlockSize = 16'000'000;

struct BlockHeader {
  std::uint8_t flags = 0;
  std::uint64_t blockSize = kDefaultBlockSize;
  std::uint64_t totalLength = kUnknownTotal;

  bool TotalKnown() const { return totalLength != kUnknownTotal; }
  // The number of blocks a known total makes (0 for an empty file).
  std::uint64_t BlockCount() const { return blockSize == 0 ? 0 : (totalLength + blockSize - 1) / blockSize; }
};

// The 22 header bytes, tag included.
Bytes EncodeBlockHeader(const BlockHeader& header);

// Whether `bytes` begin with the container's tag.
bool BeginsWithBlockContainer(ByteSpan bytes);

// Where a reader takes its bytes from. Read fills `dst` with up to `count`
// bytes and returns how many; fewer than asked only at the end of the input or
// on a failure (then `Failed()` is true and `Error()` says why).
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual std::size_t Read(std::uint8_t* dst, std::size_t count) = 0;
  // The bytes left, where the input knows them (a regular file, memory).
  virtual std::optional<std::uint64_t> Remaining() const = 0;
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

 protected:
  std::string error_;
};

class SpanInput final : public ByteInput {
 public:
  explicit SpanInput(ByteSpan bytes) : bytes_(bytes) {}
  std::size_t Read(std::uint8_t* dst, std::size_t count) override;
  std::optional<std::uint64_t> Remaining() const override { return bytes_.size() - pos_; }

 private:
  ByteSpan bytes_;
  std::size_t pos_ = 0;
};

// An open descriptor, read from where it stands; the caller keeps it open. The
// bytes left are known for a regular file only.
class FdInput final : public ByteInput {
 public:
  explicit FdInput(int fd);
  std::size_t Read(std::uint8_t* dst, std::size_t count) override;
  std::optional<std::uint64_t> Remaining() const override;

 private:
  int fd_;
  std::optional<std::uint64_t> remaining_;
};

// How reading a container goes on. Anything but Block and End ends the
// container, except Damaged from DecodeBlock, which concerns one block only.
enum class BlockStatus {
  Block,         // Next: `tagged` holds the next block
  End,           // the end marker, with nothing after it
  NotContainer,  // the input does not begin with the container's tag
  BadHeader,     // an unknown version or flag, a block size of 0 or past the largest limit
  Damaged,       // a length past what is left, bytes after the end marker, a block that fails or decodes wrong
  TooLarge,      // a block's stored length or decoded length past the size limit
  ReadFailed,    // the input could not be read (`Detail()`: the system's words)
};

// Streams a container's blocks out of an input. Each block is read whole into
// the caller's buffer and no more: a stored length is checked against the
// limit and against what is left (where the input knows it) before anything is
// reserved, and from a stream of unknown length the buffer grows only as bytes
// arrive. Block numbers count from 1.
class BlockReader {
 public:
  explicit BlockReader(ByteInput& input) : input_(input) {}

  // Reads and checks the header; Block when it is good.
  BlockStatus ReadHeader();
  const BlockHeader& Header() const { return header_; }

  // The next block's tagged bytes, or End, or why the container ends.
  BlockStatus Next(Bytes& tagged);

  // The number of the block Next last returned, or of the block it failed on.
  std::uint64_t BlockNumber() const { return number_; }
  // One line on the last failure ("block 3: ...").
  const std::string& Detail() const { return detail_; }

 private:
  BlockStatus Fail(BlockStatus status, std::string detail);

  ByteInput& input_;
  BlockHeader header_;
  std::uint64_t number_ = 0;
  std::string detail_;
};

// One block's tagged buffer decoded by automatic decoding to its bytes, checked
// against the length it must have under `header` (`offset`: the decoded bytes
// of the blocks before it; `last`: no block follows). Block, or Damaged /
// TooLarge with `detail` saying why; `decoded` is set only for Block.
BlockStatus DecodeBlock(const BlockHeader& header, std::uint64_t offset, bool last, ByteSpan tagged, Bytes& decoded,
                        std::string& detail);

// The decoded length block `number` should have had, where it is known: the
// block size for every block but the last, the rest of a known total for it.
std::optional<std::uint64_t> ExpectedBlockLength(const BlockHeader& header, std::uint64_t offset, bool last);

// A whole container read, decoded and handed on block by block, in order.
struct BlocksOutcome {
  BlockHeader header;                      // as read (when the header was good)
  BlockStatus status = BlockStatus::End;   // End: every block was read; else why reading stopped
  std::string detail;                      // the failure that stopped it
  std::uint64_t blocks = 0;                // blocks read
  std::uint64_t decodedLength = 0;         // bytes handed to `write`
  std::vector<std::uint64_t> damaged;      // numbers of the blocks that failed to decode
  std::vector<std::string> damageDetails;  // one line each, "block 3: ..."
  std::vector<std::string> damageReasons;  // the same without the block's name

  bool Complete() const { return status == BlockStatus::End && damaged.empty(); }
};

// Reads a container from `input` and hands each block's decoded bytes to
// `write` (false from it stops with ReadFailed). Holds at most two blocks'
// tagged bytes and one block's decoded bytes at once. A block that does not
// decode stops the reading, or with `keepGoing` is handed on as zeros of the
// length it should have had (so that the blocks after it keep their offsets),
// in pieces of at most 1 MiB, and reading goes on; either way its number is in
// `damaged`. `progress` hears of each block handed on, with the header.
BlocksOutcome DecodeBlocks(ByteInput& input, const std::function<bool(ByteSpan)>& write, bool keepGoing,
                           const std::function<void(const BlockHeader&, std::uint64_t block)>& progress = {});

// Streams a container to an open descriptor: the header at Start, a stored
// length and the tagged bytes per Push, the end marker at Finish. A block that
// is empty, past the size limit, or itself a container is refused (false,
// `Error()` says why) and nothing of it is written.
class BlockWriter {
 public:
  // Where the bytes go: true when all of them were taken; else `error` says why.
  using Sink = std::function<bool(ByteSpan bytes, std::string& error)>;

  BlockWriter(int fd, const BlockHeader& header) : fd_(fd), header_(header) {}
  BlockWriter(Sink sink, const BlockHeader& header) : sink_(std::move(sink)), header_(header) {}

  bool Start();
  bool Push(ByteSpan tagged);
  bool Finish();

  // All bytes written so far.
  std::uint64_t Written() const { return written_; }
  const std::string& Error() const { return error_; }

 private:
  bool Put(ByteSpan bytes);

  int fd_ = -1;
  Sink sink_;
  BlockHeader header_;
  std::uint64_t written_ = 0;
  std::string error_;
};

// A block's name in a message: "block 3 of 250" where the header states the
// total, else "block 3".
std::string BlockOfText(const BlockHeader& header, std::uint64_t number);

// Makes one block's tagged buffer of its bytes (`number` counts from 1); false
// with `why` when it cannot. Called from several threads at once.
using BlockEncoder = std::function<bool(std::uint64_t number, ByteSpan block, Bytes& tagged, std::string& why)>;

struct BlockEncodeOutcome {
  bool ok = true;
  std::string detail;         // the failure, "block 3 of 250: ..." where it concerns a block
  std::uint64_t blocks = 0;   // blocks written
  std::uint64_t length = 0;   // input bytes read
};

// Writes a container of `input` to `sink`: the header, the blocks, the end
// marker. `header.totalLength` is the input's length where it is known (then
// exactly that many bytes are read, and an input that turns out shorter or
// longer is a failure), else FF x 8 and the input is read to its end. Blocks
// are read in order, encoded by `encode` on up to `workers` threads and
// written in input order; each is decoded again and compared with its bytes
// before it is written. A worker holds one block at a time, so memory is
// bounded by a few blocks per worker. `progress` hears of each block written.
// The first failure stops the work; what was written is then not a container.
BlockEncodeOutcome EncodeBlocks(ByteInput& input, const BlockHeader& header, unsigned workers,
                                const BlockEncoder& encode, const BlockWriter::Sink& sink,
                                const std::function<void(std::uint64_t written)>& progress = {});

}  // namespace zelvo
