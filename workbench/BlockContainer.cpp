#include "workbench/BlockContainer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>

#include "core/ByteIO.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"

namespace zelvo {

namespace {

// A buffer read from a stream of unknown length grows by at most this much
// ahead of the bytes that arrived.
constexpr std::size_t kGrowStep = std::size_t{1} << 20;

void AppendLE64(Bytes& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t ReadLE64(ByteSpan bytes, std::size_t pos) {
  return static_cast<std::uint64_t>(ReadLE32(bytes, pos)) |
         (static_cast<std::uint64_t>(ReadLE32(bytes, pos + 4)) << 32);
}

std::string BlockText(std::uint64_t number) { return "block " + std::to_string(number); }

// Every message of a block's chain is a detail the caller reports itself.
class SilentPort final : public HeadlessPort {
 public:
  MessageAnswer ShowMessage(const Message&) override { return MessageAnswer::Ok; }
};

}  // namespace

Bytes EncodeBlockHeader(const BlockHeader& header) {
  Bytes out;
  out.reserve(kBlockHeaderLength);
  AppendLE32(out, kBlockContainerTag);
  out.push_back(kBlockContainerVersion);
  out.push_back(header.flags);
  AppendLE64(out, header.blockSize);
  AppendLE64(out, header.totalLength);
  return out;
}

bool BeginsWithBlockContainer(ByteSpan bytes) { return bytes.size() >= 4 && ReadLE32(bytes, 0) == kBlockContainerTag; }

std::size_t SpanInput::Read(std::uint8_t* dst, std::size_t count) {
  const std::size_t n = std::min(count, bytes_.size() - pos_);
  if (n > 0) std::memcpy(dst, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

FdInput::FdInput(int fd) : fd_(fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0 && at <= st.st_size) remaining_ = static_cast<std::uint64_t>(st.st_size - at);
  }
}

std::size_t FdInput::Read(std::uint8_t* dst, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::read(fd_, dst + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      break;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (remaining_) *remaining_ -= std::min<std::uint64_t>(*remaining_, done);
  return done;
}

std::optional<std::uint64_t> FdInput::Remaining() const { return remaining_; }

BlockStatus BlockReader::Fail(BlockStatus status, std::string detail) {
  detail_ = std::move(detail);
  return status;
}

BlockStatus BlockReader::ReadHeader() {
  std::uint8_t raw[kBlockHeaderLength];
  const std::size_t got = input_.Read(raw, sizeof raw);
  if (input_.Failed()) return Fail(BlockStatus::ReadFailed, input_.Error());
  const ByteSpan bytes(raw, got);
  if (!BeginsWithBlockContainer(bytes)) return Fail(BlockStatus::NotContainer, "not a block container");
  if (got < kBlockHeaderLength) return Fail(BlockStatus::Damaged, "the header ends early");
  if (raw[4] != kBlockContainerVersion)
    return Fail(BlockStatus::BadHeader, "version " + std::to_string(raw[4]) + " is not known");
  if ((raw[5] & ~kBlockFlagPerBlock) != 0) return Fail(BlockStatus::BadHeader, "unknown flags in the header");
  header_.flags = raw[5];
  header_.blockSize = ReadLE64(bytes, 6);
  header_.totalLength = ReadLE64(bytes, 14);
  if (header_.blockSize == 0 || header_.blockSize > kLargestSizeLimit)
    return Fail(BlockStatus::BadHeader, "a block size of " + std::to_string(header_.blockSize) + " bytes");
  if (header_.blockSize > SizeLimit())
    return Fail(BlockStatus::TooLarge, "blocks of " + std::to_string(header_.blockSize) + " bytes pass " + LimitText());
  return BlockStatus::Block;
}

BlockStatus BlockReader::Next(Bytes& tagged) {
  ++number_;
  std::uint8_t raw[4];
  const std::size_t got = input_.Read(raw, sizeof raw);
  if (input_.Failed()) return Fail(BlockStatus::ReadFailed, input_.Error());
  if (got < sizeof raw) return Fail(BlockStatus::Damaged, "the container ends before its end marker");
  const std::uint32_t length = ReadLE32(ByteSpan(raw, 4), 0);
  if (length == 0) {
    std::uint8_t after;
    if (input_.Read(&after, 1) != 0) return Fail(BlockStatus::Damaged, "bytes follow the end marker");
    if (input_.Failed()) return Fail(BlockStatus::ReadFailed, input_.Error());
    --number_;
    return BlockStatus::End;
  }
  const std::string name = BlockText(number_);
  if (length < 4) return Fail(BlockStatus::Damaged, name + ": a stored length of " + std::to_string(length));
  if (!TaggedWithinLimit(length - 4))
    return Fail(BlockStatus::TooLarge, name + ": " + std::to_string(length) + " bytes pass " + LimitText());
  if (const auto left = input_.Remaining(); left && length > *left)
    return Fail(BlockStatus::Damaged, name + ": its length passes the end of the file");
  tagged.clear();
  // The stated length is reserved only where the input showed that it holds
  // that many bytes; else the buffer grows as they arrive.
  const std::size_t firstPart = input_.Remaining() ? length : std::min<std::size_t>(length, kGrowStep);
  tagged.reserve(firstPart);
  while (tagged.size() < length) {
    const std::size_t have = tagged.size();
    const std::size_t part = std::min<std::size_t>(length - have, std::max(have, kGrowStep));
    tagged.resize(have + part);
    const std::size_t read = input_.Read(tagged.data() + have, part);
    if (read < part) {
      tagged.clear();
      if (input_.Failed()) return Fail(BlockStatus::ReadFailed, input_.Error());
      return Fail(BlockStatus::Damaged, name + ": its length passes the end of the file");
    }
  }
  return BlockStatus::Block;
}

std::optional<std::uint64_t> ExpectedBlockLength(const BlockHeader& header, std::uint64_t offset, bool last) {
  if (!last) return header.blockSize;
  if (header.TotalKnown() && header.totalLength >= offset && header.totalLength - offset <= header.blockSize)
    return header.totalLength - offset;
  return std::nullopt;
}

BlockStatus DecodeBlock(const BlockHeader& header, std::uint64_t offset, bool last, ByteSpan tagged, Bytes& decoded,
                        std::string& detail) {
  if (BeginsWithBlockContainer(tagged)) {
    detail = "it holds a block container";
    return BlockStatus::Damaged;
  }
  const FormatType tag = tagged.size() >= 4 ? ReadLE32(tagged, 0) : 0;
  if (DecodableMethod(tag) == nullptr) {
    detail = "it does not begin with the tag of a method";
    return BlockStatus::Damaged;
  }
  SilentPort port;
  std::string failure;
  Outcome failed = Outcome::Ok;
  Bytes result;
  const AutoDecodeOutcome outcome = RunChain(
      tagged, tag, port,
      [&](const MethodRow& row, ByteSpan input, Bytes& output) {
        StepResult r = DecodeStep(row, input);
        if (!r.Ok()) {
          failure = std::string(row.cliName) + ": " + (r.text.empty() ? std::string("can not be decoded") : r.text);
          failed = r.outcome;
          return r.outcome;
        }
        output = std::move(r.bytes);
        return Outcome::Ok;
      },
      result);
  if (!outcome.Complete()) {
    detail = failure.empty() ? std::string("its chain did not end") : failure;
    return failed == Outcome::TooLarge ? BlockStatus::TooLarge : BlockStatus::Damaged;
  }
  if (BeginsWithBlockContainer(result)) {
    detail = "it holds a block container";
    return BlockStatus::Damaged;
  }
  const auto expected = ExpectedBlockLength(header, offset, last);
  const bool fits = expected ? result.size() == *expected : !result.empty() && result.size() <= header.blockSize;
  if (!fits) {
    detail = "it decodes to " + std::to_string(result.size()) + " bytes" +
             (expected ? ", not " + std::to_string(*expected) : std::string());
    return BlockStatus::Damaged;
  }
  decoded = std::move(result);
  return BlockStatus::Block;
}

BlocksOutcome DecodeBlocks(ByteInput& input, const std::function<bool(ByteSpan)>& write, bool keepGoing,
                           const std::function<void(const BlockHeader&, std::uint64_t block)>& progress) {
  BlocksOutcome out;
  BlockReader reader(input);
  auto stop = [&](BlockStatus status, std::string detail) {
    out.status = status;
    out.detail = std::move(detail);
    return out;
  };
  if (const BlockStatus s = reader.ReadHeader(); s != BlockStatus::Block) return stop(s, reader.Detail());
  const BlockHeader& header = reader.Header();
  out.header = header;
  Bytes current;
  BlockStatus status = reader.Next(current);
  std::string readDetail = reader.Detail();
  while (status == BlockStatus::Block) {
    const std::uint64_t number = ++out.blocks;
    if (header.TotalKnown() && out.decodedLength >= header.totalLength)
      return stop(BlockStatus::Damaged, BlockText(number) + ": more blocks than the total length holds");
    // The next block is read first: only then is it known whether this one is the last.
    Bytes next;
    const BlockStatus nextStatus = reader.Next(next);
    const bool last = nextStatus == BlockStatus::End;
    Bytes decoded;
    std::string detail;
    const BlockStatus s = DecodeBlock(header, out.decodedLength, last, current, decoded, detail);
    current = Bytes();
    if (s != BlockStatus::Block) {
      out.damaged.push_back(number);
      out.damageDetails.push_back(BlockText(number) + ": " + detail);
      out.damageReasons.push_back(detail);
      const auto length = ExpectedBlockLength(header, out.decodedLength, last);
      if (!keepGoing || !length) return stop(s, out.damageDetails.back());
      // The damaged block's place is kept with zeros, handed on in pieces: its
      // length comes from an untrusted header and is never held at once.
      static const Bytes kZeros(std::size_t{1} << 20, 0);
      for (std::uint64_t left = *length; left > 0;) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kZeros.size()));
        if (!write(ByteSpan(kZeros).first(piece)))
          return stop(BlockStatus::ReadFailed, "the output could not be written");
        out.decodedLength += piece;
        left -= piece;
      }
      if (progress) progress(header, number);
      current = std::move(next);
      status = nextStatus;
      readDetail = reader.Detail();
      continue;
    }
    if (!write(decoded)) return stop(BlockStatus::ReadFailed, "the output could not be written");
    out.decodedLength += decoded.size();
    if (progress) progress(header, number);
    current = std::move(next);
    status = nextStatus;
    readDetail = reader.Detail();
  }
  if (status != BlockStatus::End) return stop(status, readDetail);
  if (header.TotalKnown() && out.decodedLength != header.totalLength)
    return stop(BlockStatus::Damaged, "the blocks hold " + std::to_string(out.decodedLength) + " bytes, not " +
                                          std::to_string(header.totalLength));
  out.status = BlockStatus::End;
  return out;
}

bool BlockWriter::Put(ByteSpan bytes) {
  if (sink_) {
    if (!sink_(bytes, error_)) return false;
    written_ += bytes.size();
    return true;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      error_ = std::strerror(errno);
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  written_ += bytes.size();
  return true;
}

bool BlockWriter::Start() { return Put(EncodeBlockHeader(header_)); }

bool BlockWriter::Push(ByteSpan tagged) {
  if (tagged.size() < 4 || BeginsWithBlockContainer(tagged)) {
    error_ = tagged.size() < 4 ? "a block without a tag" : "a block that is itself a container";
    return false;
  }
  if (!TaggedWithinLimit(tagged.size() - 4)) {
    error_ = "a block of " + std::to_string(tagged.size()) + " bytes passes " + LimitText();
    return false;
  }
  Bytes length;
  AppendLE32(length, static_cast<std::uint32_t>(tagged.size()));
  return Put(length) && Put(tagged);
}

bool BlockWriter::Finish() {
  const std::uint8_t marker[4] = {0, 0, 0, 0};
  return Put(ByteSpan(marker, 4));
}

std::string BlockOfText(const BlockHeader& header, std::uint64_t number) {
  std::string text = BlockText(number);
  if (header.TotalKnown()) text += " of " + std::to_string(header.BlockCount());
  return text;
}

BlockEncodeOutcome EncodeBlocks(ByteInput& input, const BlockHeader& header, unsigned workers,
                                const BlockEncoder& encode, const BlockWriter::Sink& sink,
                                const std::function<void(std::uint64_t written)>& progress) {
  BlockEncodeOutcome out;
  BlockWriter writer(sink, header);
  if (!writer.Start()) return {false, writer.Error()};
  const std::size_t blockSize = static_cast<std::size_t>(header.blockSize);
  std::mutex guard;
  std::condition_variable turn;
  std::uint64_t nextRead = 1;   // the number of the next block to read
  std::uint64_t nextWrite = 1;  // the number of the next block to write
  bool inputEnded = false;
  bool stopped = false;
  // Under `guard`.
  auto fail = [&](std::string detail) {
    if (!stopped) out.detail = std::move(detail);
    stopped = true;
    out.ok = false;
    turn.notify_all();
  };
  auto work = [&] {
    // Each worker reads into one buffer of its own, kept from block to block,
    // so that the read under the lock neither allocates nor clears memory.
    Bytes buffer;
    for (;;) {
      ByteSpan block;
      std::uint64_t number = 0;
      std::uint64_t offset = 0;
      bool last = false;
      {
        // Blocks are read one after the other, each by the worker that encodes it.
        const std::lock_guard lock(guard);
        if (stopped || inputEnded) return;
        std::size_t want = blockSize;
        if (header.TotalKnown()) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, header.totalLength - out.length));
        if (want == 0) {
          inputEnded = true;
          return;
        }
        try {
          if (buffer.size() < want) buffer.resize(want);
        } catch (const std::bad_alloc&) {
          fail(BlockOfText(header, nextRead) + ": not enough memory");
          return;
        }
        const std::size_t got = input.Read(buffer.data(), want);
        if (input.Failed()) {
          fail(input.Error());
          return;
        }
        if (header.TotalKnown() && got < want) {
          fail("the input ended after " + std::to_string(out.length + got) + " of its " +
               std::to_string(header.totalLength) + " bytes");
          return;
        }
        if (got == 0) {
          inputEnded = true;
          return;
        }
        block = ByteSpan(buffer).first(got);
        number = nextRead++;
        offset = out.length;
        out.length += got;
        last = got < blockSize || (header.TotalKnown() && out.length == header.totalLength);
        if (got < want) inputEnded = true;
        if (header.TotalKnown() && out.length == header.totalLength) {
          std::uint8_t more;
          if (input.Read(&more, 1) != 0) {
            fail("the input grew past its " + std::to_string(header.totalLength) + " bytes while it was read");
            return;
          }
          inputEnded = true;
        }
      }
      Bytes tagged;
      std::string why;
      bool ok = false;
      try {
        ok = encode(number, block, tagged, why);
        if (ok) {
          // A codec's output buffer has room for the worst case; only the
          // bytes written are held while the block waits for its turn.
          tagged.shrink_to_fit();
          // What is written is what automatic decoding gives back.
          Bytes decoded;
          const BlockStatus back = DecodeBlock(header, offset, last, tagged, decoded, why);
          ok = back == BlockStatus::Block && std::equal(decoded.begin(), decoded.end(), block.begin(), block.end());
          if (back == BlockStatus::Block && !ok) why = "it did not decode back to its bytes";
        }
      } catch (const std::bad_alloc&) {
        ok = false;
        why = "not enough memory";
      }
      std::unique_lock lock(guard);
      turn.wait(lock, [&] { return stopped || nextWrite == number; });
      if (stopped) return;
      if (!ok) {
        fail(BlockOfText(header, number) + ": " + why);
        return;
      }
      if (!writer.Push(tagged)) {
        fail(writer.Error());
        return;
      }
      ++nextWrite;
      out.blocks = number;
      if (progress) progress(number);
      turn.notify_all();
    }
  };
  std::vector<std::thread> threads;
  try {
    for (unsigned t = 1; t < std::max(1u, workers); ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // fewer threads: the others share the blocks
  }
  work();
  for (auto& t : threads) t.join();
  if (!out.ok) return out;
  if (!writer.Finish()) return {false, writer.Error(), out.blocks, out.length};
  return out;
}

}  // namespace zelvo
