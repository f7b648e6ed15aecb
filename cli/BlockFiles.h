// Files past one block: `zelvo compress` and `encode` write a file longer than
// the block size as a block container (type 7F, docs/blocks.md), streamed from
// INPUT to OUTPUT with the blocks encoded on several workers; `decompress`,
// `auto-decode` and `list` read a container back block by block. OUTPUT is
// written through core/FileIO's FileWriter: private until published, never
// replacing a file without -f.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "cli/ConsolePort.h"
#include "cli/Jobs.h"
#include "core/FileIO.h"
#include "workbench/BlockContainer.h"

namespace zelvo {

// The length of INPUT when it is a regular file longer than `blockSize`, the
// files that are written as containers; nothing for every other INPUT.
std::optional<std::uint64_t> LengthPastABlock(const std::string& input, std::size_t blockSize);

// The block workers of each file when `files` FILEs run at once under -j: the
// workers -j asks for (one per processor by default) shared by the files.
unsigned BlockWorkers(const OutputOptions& options, std::size_t files);

// How a container is written.
struct BlockWrite {
  std::size_t blockSize = kDefaultBlockSize;
  bool perBlock = false;  // each block chose its own chain (the header's flag)
  unsigned workers = 1;
  bool force = false;
  bool progress = false;  // "block 3 of 250" on standard error
};

// The start of an INPUT that is a stream (standard input, /dev/fd/N): up to
// one block and one byte, enough to tell whether it holds more than a block.
struct StreamHead {
  std::unique_ptr<FileReader> reader;  // positioned after `head`
  Bytes head;
};

// Whether INPUT is read as a stream: "-" or one of the process's own open files.
bool IsStreamInput(const std::string& input);

// Reads the start of a stream INPUT, up to blockSize + 1 bytes; nothing, with
// `why`, when it cannot be read.
std::optional<StreamHead> ReadStreamHead(const std::string& input, std::size_t blockSize, std::string& why);
// The same up to a format tag's four bytes, enough to tell a container.
inline std::optional<StreamHead> ReadStreamTag(const std::string& input, std::string& why) {
  return ReadStreamHead(input, 3, why);
}

// Writes INPUT as a container at OUTPUT, each block made by `encode`; the
// container is published only once every block was encoded and verified.
// Exit code; failures are said on `messages`.
int WriteBlockContainer(const Job& job, const BlockWrite& how, const BlockEncoder& encode, ConsolePort& port,
                        std::ostream& messages);
// The same for a stream INPUT whose start was read (its length is not known).
int WriteBlockContainer(StreamHead& stream, const Job& job, const BlockWrite& how, const BlockEncoder& encode,
                        ConsolePort& port, std::ostream& messages);

// The length a tagged buffer's outer layer decodes to where its own header
// states it (a zstd frame's content size, a transform's length); nothing for
// the other layers.
std::optional<std::uint64_t> StatedLength(ByteSpan tagged);

// The first bytes (up to `count`) a zstd layer decodes to, decoding no more
// than it needs to make them; nothing when the frame does not give them.
std::optional<Bytes> FirstBytesOfZstd(ByteSpan tagged, std::size_t count);

// Whether the container at `container` decodes to the bytes of `original`,
// both read as streams.
bool ContainerReadsBackAs(const std::string& container, const std::string& original);

// Whether INPUT is a regular file that begins with the container's tag.
bool IsBlockContainerFile(const std::string& input);

// Decodes the container INPUT to OUTPUT block by block. A damaged block is
// named ("block 3 of 250: ..."): nothing is written, or with `keepGoing` the
// other blocks are, the damaged one as zeros of its length; either way the
// exit code is 1.
int ReadBlockContainer(const Job& job, bool force, bool keepGoing, bool progress, ConsolePort& port,
                       std::ostream& messages);

// The same for a stream INPUT (standard input, /dev/fd/N) whose start was
// read: decoded as it streams in, whatever its length.
int ReadBlockContainer(StreamHead& stream, const Job& job, bool force, bool keepGoing, bool progress,
                       ConsolePort& port, std::ostream& messages);

// `zelvo list` of a container: its header, then each block's stored length,
// its outer layer and the length the container states it decodes to, read
// without decoding the blocks (the last block of a container of unknown total
// is decoded, within the size limit, to learn its length).
int ListBlockContainer(const std::string& file, std::ostream& out, std::ostream& err);
// The same for a stream (standard input, /dev/fd/N) whose start was read,
// read as it comes whatever its length.
int ListBlockContainer(StreamHead& stream, const std::string& file, std::ostream& out, std::ostream& err);

// One row of `zelvo list`'s table: the layer or block, its step, its size,
// the size it decodes to and the ratio, in the columns of the header row.
std::string ListRow(const std::string& block, const std::string& step, const std::string& size,
                    const std::string& decoded, const std::string& ratio);

}  // namespace zelvo
