#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "core/ByteIO.h"
#include "core/SizeLimit.h"
#include "tests/support/HexBytes.h"
#include "workbench/BlockContainer.h"
#include "workbench/MethodTable.h"
#include "workbench/Steps.h"

namespace zelvo {
namespace {

using testing::Concat;
using testing::Hex;

Bytes Le32(std::uint32_t v) {
  Bytes out;
  AppendLE32(out, v);
  return out;
}

// A block as compress writes one: the bytes through a method of the table.
Bytes TaggedBlock(ByteSpan data, const char* method = "zstd") {
  StepResult r = EncodeStep(*FindMethodByName(method), data);
  EXPECT_TRUE(r.Ok()) << r.text;
  return std::move(r.bytes);
}

Bytes Framed(ByteSpan tagged) {
  return Concat({Le32(static_cast<std::uint32_t>(tagged.size())), Bytes(tagged.begin(), tagged.end())});
}

Bytes Container(const BlockHeader& header, std::initializer_list<Bytes> tagged) {
  Bytes out = EncodeBlockHeader(header);
  for (const Bytes& t : tagged) {
    const Bytes f = Framed(t);
    out.insert(out.end(), f.begin(), f.end());
  }
  const Bytes end = Le32(0);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * seed) ^ (i >> 7));
  return out;
}

BlocksOutcome DecodeAll(ByteSpan container, Bytes& written, bool keepGoing = false) {
  SpanInput input(container);
  return DecodeBlocks(
      input,
      [&](ByteSpan b) {
        written.insert(written.end(), b.begin(), b.end());
        return true;
      },
      keepGoing);
}

TEST(BlockContainer, HeaderBytesAreTheDocumentedLayout) {
  BlockHeader header;
  header.flags = kBlockFlagPerBlock;
  header.blockSize = 65536;
  header.totalLength = 0x0102030405;
  EXPECT_EQ(EncodeBlockHeader(header), Hex("7F 5A 4C 56 01 01 00 00 01 00 00 00 00 00 05 04 03 02 01 00 00 00"));
  header.totalLength = kUnknownTotal;
  EXPECT_EQ(EncodeBlockHeader(header), Hex("7F 5A 4C 56 01 01 00 00 01 00 00 00 00 00 FF FF FF FF FF FF FF FF"));
}

TEST(BlockContainer, WriterToADescriptorReadsBackBlockByBlock) {
  const Bytes a = Pattern(1000, 3), b = Pattern(1000, 5), c = Pattern(10, 7);
  BlockHeader header;
  header.blockSize = 1000;
  header.totalLength = 2010;
  const int fd = ::memfd_create("blocks", 0);
  ASSERT_GE(fd, 0);
  BlockWriter writer(fd, header);
  ASSERT_TRUE(writer.Start());
  for (const Bytes& part : {a, b, c}) ASSERT_TRUE(writer.Push(TaggedBlock(part)));
  ASSERT_TRUE(writer.Finish());
  EXPECT_FALSE(writer.Push(Container(header, {})));  // a container inside a container
  EXPECT_EQ(writer.Error(), "a block that is itself a container");
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  FdInput input(fd);
  EXPECT_EQ(input.Remaining(), writer.Written());
  Bytes written;
  const BlocksOutcome out = DecodeBlocks(
      input,
      [&](ByteSpan part) {
        written.insert(written.end(), part.begin(), part.end());
        return true;
      },
      false);
  ::close(fd);
  EXPECT_TRUE(out.Complete()) << out.detail;
  EXPECT_EQ(out.blocks, 3u);
  EXPECT_EQ(written, Concat({a, b, c}));
}

TEST(BlockContainer, UnknownTotalAndEmptyContainerDecode) {
  BlockHeader header;
  header.blockSize = 100;
  const Bytes a = Pattern(100, 9), b = Pattern(42, 11);
  Bytes written;
  EXPECT_TRUE(DecodeAll(Container(header, {TaggedBlock(a), TaggedBlock(b)}), written).Complete());
  EXPECT_EQ(written, Concat({a, b}));
  header.totalLength = 0;
  written.clear();
  const BlocksOutcome empty = DecodeAll(Container(header, {}), written);
  EXPECT_TRUE(empty.Complete());
  EXPECT_EQ(empty.blocks, 0u);
}

// Every way a container's framing or a block's length can be wrong, each
// refused with its status and without a crash or a large reservation.
TEST(BlockContainer, HostileContainersAreRefused) {
  BlockHeader header;
  header.blockSize = 100;
  header.totalLength = 200;
  const Bytes full = TaggedBlock(Pattern(100, 3));
  const Bytes shortBlock = TaggedBlock(Pattern(60, 3));
  const Bytes good = Container(header, {full, full});
  Bytes truncated(good.begin(), good.end() - 10);
  Bytes trailing = Concat({good, Hex("00")});
  Bytes pastEnd = Concat({EncodeBlockHeader(header), Le32(0x100000), full});
  Bytes pastLimit = Concat({EncodeBlockHeader(header), Le32(0xFFFFFFF0), full});
  Bytes noTag = Concat({EncodeBlockHeader(header), Le32(2), Hex("01 02")});
  Bytes version = good;
  version[4] = 2;
  Bytes flags = good;
  flags[5] = 0x80;
  Bytes zeroBlock = good;
  std::fill(zeroBlock.begin() + 6, zeroBlock.begin() + 14, 0);
  Bytes hugeBlock = good;
  hugeBlock[13] = 0x01;  // a block size of 2^56
  BlockHeader inner = header;
  inner.totalLength = 100;
  const Bytes nestedContainer = Container(inner, {full});
  const Bytes wrappedNested = TaggedBlock(nestedContainer, "zstd");
  struct Case {
    const char* name;
    Bytes bytes;
    BlockStatus status;
  } cases[] = {
      {"truncated", truncated, BlockStatus::Damaged},
      {"bytes after the end marker", trailing, BlockStatus::Damaged},
      {"length past the end", pastEnd, BlockStatus::Damaged},
      {"length past the limit", pastLimit, BlockStatus::TooLarge},
      {"length shorter than a tag", noTag, BlockStatus::Damaged},
      {"unknown version", version, BlockStatus::BadHeader},
      {"unknown flag", flags, BlockStatus::BadHeader},
      {"block size 0", zeroBlock, BlockStatus::BadHeader},
      {"block size past the largest limit", hugeBlock, BlockStatus::BadHeader},
      {"not a container", Hex("01 5A 4C 56 00"), BlockStatus::NotContainer},
      {"fewer blocks than the total", Container(header, {full}), BlockStatus::Damaged},
      {"more blocks than the total", Container(header, {full, full, full}), BlockStatus::Damaged},
      {"short block before the last", Container(header, {shortBlock, full}), BlockStatus::Damaged},
      {"container as a block", Container(header, {nestedContainer, full}), BlockStatus::Damaged},
      {"container inside a block's chain", Container(header, {wrappedNested, full}), BlockStatus::Damaged},
  };
  for (const Case& c : cases) {
    Bytes written;
    const BlocksOutcome out = DecodeAll(c.bytes, written);
    EXPECT_EQ(out.status, c.status) << c.name << ": " << out.detail;
    EXPECT_FALSE(out.Complete()) << c.name;
  }
}

TEST(BlockContainer, DamagedBlockIsNamedAndKeepGoingZeroFillsIt) {
  BlockHeader header;
  header.blockSize = 500;
  header.totalLength = 1300;
  const Bytes a = Pattern(500, 3), b = Pattern(500, 5), c = Pattern(300, 7);
  Bytes damaged = TaggedBlock(b);
  damaged[4] ^= 0x55;  // the zstd frame's magic
  const Bytes container = Container(header, {TaggedBlock(a), damaged, TaggedBlock(c)});

  Bytes stopped;
  const BlocksOutcome first = DecodeAll(container, stopped);
  EXPECT_EQ(first.status, BlockStatus::Damaged);
  EXPECT_EQ(first.damaged, std::vector<std::uint64_t>{2});
  EXPECT_TRUE(first.detail.starts_with("block 2: ")) << first.detail;
  EXPECT_EQ(stopped, a);

  Bytes kept;
  const BlocksOutcome going = DecodeAll(container, kept, true);
  EXPECT_EQ(going.status, BlockStatus::End);
  EXPECT_FALSE(going.Complete());
  EXPECT_EQ(going.damaged, std::vector<std::uint64_t>{2});
  EXPECT_EQ(kept, Concat({a, Bytes(500, 0), c}));
}

TEST(BlockContainer, BlockPastTheSizeLimitIsRefusedBeforeItIsRead) {
  const std::size_t saved = SizeLimit();
  SetSizeLimit(1000);
  BlockHeader header;
  header.blockSize = 2000;
  Bytes written;
  EXPECT_EQ(DecodeAll(Container(header, {}), written).status, BlockStatus::TooLarge);
  header.blockSize = 500;
  // A stated length of 2000 bytes over a stream of unknown length.
  const Bytes framed = Concat({EncodeBlockHeader(header), Le32(2000), Bytes(8, 0x70)});
  SpanInput input(framed);
  BlockReader reader(input);
  ASSERT_EQ(reader.ReadHeader(), BlockStatus::Block);
  Bytes tagged;
  EXPECT_EQ(reader.Next(tagged), BlockStatus::TooLarge);
  EXPECT_EQ(reader.Detail().substr(0, 8), "block 1:");
  EXPECT_EQ(tagged.capacity(), 0u);
  SetSizeLimit(saved);
}

// Blocks encoded on several workers come out in input order, each verified;
// an encoder's failure, a block that does not decode back and an input that
// ends before its stated total stop the work and say where.
TEST(BlockContainer, EncodeBlocksWritesInOrderAndStopsAtTheFirstFailure) {
  const Bytes data = Pattern(10 * 700 + 55, 13);
  BlockHeader header;
  header.blockSize = 700;
  header.totalLength = data.size();
  const BlockEncoder zstd = [](std::uint64_t number, ByteSpan block, Bytes& tagged, std::string&) {
    // Later blocks finish first, so that order comes from the writer alone.
    ::usleep(static_cast<useconds_t>((12 - number) * 300));
    tagged = TaggedBlock(block);
    return true;
  };
  Bytes written;
  const BlockWriter::Sink sink = [&](ByteSpan b, std::string&) {
    written.insert(written.end(), b.begin(), b.end());
    return true;
  };
  SpanInput input(data);
  std::vector<std::uint64_t> progress;
  const BlockEncodeOutcome out = EncodeBlocks(input, header, 4, zstd, sink, [&](std::uint64_t n) { progress.push_back(n); });
  ASSERT_TRUE(out.ok) << out.detail;
  EXPECT_EQ(out.blocks, 11u);
  EXPECT_EQ(progress, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  Bytes back;
  EXPECT_TRUE(DecodeAll(written, back).Complete());
  EXPECT_EQ(back, data);

  struct Case {
    const char* name;
    BlockEncoder encode;
    std::uint64_t total;
    const char* detail;
  };
  const Case cases[] = {
      {"refused", [](std::uint64_t n, ByteSpan b, Bytes& t, std::string& why) {
         if (n == 4) {
           why = "no room";
           return false;
         }
         t = TaggedBlock(b);
         return true;
       },
       data.size(), "block 4 of 11: no room"},
      {"decodes wrong", [](std::uint64_t n, ByteSpan b, Bytes& t, std::string&) {
         Bytes other(b.begin(), b.end());
         if (n == 2) other[0] ^= 1;
         t = TaggedBlock(other);
         return true;
       },
       data.size(), "block 2 of 11: it did not decode back to its bytes"},
      {"input shorter than stated", zstd, data.size() + 1, "the input ended after"},
      {"input longer than stated", zstd, data.size() - 1, "the input grew past"},
  };
  for (const Case& c : cases) {
    BlockHeader h = header;
    h.totalLength = c.total;
    SpanInput again(data);
    written.clear();
    const BlockEncodeOutcome failed = EncodeBlocks(again, h, 3, c.encode, sink);
    EXPECT_FALSE(failed.ok) << c.name;
    EXPECT_TRUE(failed.detail.starts_with(c.detail)) << c.name << ": " << failed.detail;
    Bytes none;
    EXPECT_FALSE(DecodeAll(written, none).Complete()) << c.name << ": no end marker is written";
  }
}

}  // namespace
}  // namespace zelvo
