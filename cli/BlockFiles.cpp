#include "cli/BlockFiles.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

#include "core/ByteIO.h"
#include "core/FileIO.h"
#include "core/SizeLimit.h"
#include "workbench/Backends.h"
#include "workbench/MethodTable.h"

namespace zelvo {

namespace {

std::string InPath(const std::string& given) { return given == "-" ? "/dev/stdin" : given; }
std::string OutPath(const std::string& given) { return given == "-" ? "/dev/stdout" : given; }

// A ByteInput over an open FileReader.
class ReaderInput final : public ByteInput {
 public:
  explicit ReaderInput(FileReader& reader) : reader_(reader), remaining_(reader.Size()) {}
  std::size_t Read(std::uint8_t* dst, std::size_t count) override {
    FileStatus status;
    const std::size_t got = reader_.Read(dst, count, status);
    if (!status) error_ = status.message;
    if (remaining_) *remaining_ -= std::min<std::uint64_t>(*remaining_, got);
    return got;
  }
  std::optional<std::uint64_t> Remaining() const override { return remaining_; }

 private:
  FileReader& reader_;
  std::optional<std::uint64_t> remaining_;
};

// The publication of OUTPUT, said as the window's Save says it.
int Published(FileWriter& writer, ConsolePort& port, const std::string& output) {
  const FileStatus status = writer.Commit();
  if (status) return kExitOk;
  port.SetFile(ShownName(output));
  if (status.exists)
    port.ShowMessage({"OUTPUT exists; use -f to replace it", "", MessageIcon::None, MessageButtons::Ok});
  else if (status.sizeMismatch)
    port.ShowMessage({"Closed file size is incorrect", "Save error", MessageIcon::None, MessageButtons::Ok});
  else
    port.ShowMessage({status.message, "Save Error", MessageIcon::Critical, MessageButtons::Ok});
  return kExitFailed;
}

// Opens OUTPUT once it may be written (the same refusals as every command's).
bool OpenOutput(const Job& job, bool force, bool encoded, FileWriter& writer, ConsolePort& port,
                std::ostream& messages) {
  if (const auto refusal = OutputRefusal(job.output, force, encoded)) {
    messages << "zelvo: " << ShownName(job.output) << ": " << *refusal << '\n';
    return false;
  }
  const FileStatus status = writer.Open(OutPath(job.output), force ? Replacing::Allowed : Replacing::Refused);
  if (status) return true;
  if (status.exists) {
    messages << "zelvo: " << ShownName(job.output) << ": OUTPUT exists; use -f to replace it\n";
  } else {
    port.SetFile(ShownName(job.output));
    messages << port.Line(status.message) << '\n';
  }
  return false;
}


// Buffers of a block's size are mapped on their own from here on and go back
// to the system when they are freed. Left to the allocator's own threshold,
// which rises to the largest buffer freed, they are carved out of each
// worker's heap and the memory freed there stays with the process, so that
// peak memory grows past a few blocks per worker.
void BlockBuffersMapped() {
#if defined(__GLIBC__)
  static const bool set = mallopt(M_MMAP_THRESHOLD, 1 << 20) != 0;
  (void)set;
#endif
}

}  // namespace

// A transform's length is its payload after the 12-byte header; branch
// filters keep their payload's length.
std::optional<std::uint64_t> StatedLength(ByteSpan tagged) {
  if (tagged.size() < 4) return std::nullopt;
  const MethodRow* row = FindMethod(ReadLE32(tagged, 0));
  if (row == nullptr) return std::nullopt;
  const ByteSpan payload = tagged.subspan(4);
  const std::string_view name = row->cliName;
  if (name == "zstd") return ZstdStatedSize(payload);
  if (row->typeByte >= 0x60 && row->typeByte <= 0x64)
    return payload.size() >= 12 ? std::optional<std::uint64_t>(payload.size() - 12) : std::nullopt;
  if (row->typeByte == 0x65 || row->typeByte == 0x66) return payload.size();
  return std::nullopt;
}

std::optional<Bytes> FirstBytesOfZstd(ByteSpan tagged, std::size_t count) {
  if (tagged.size() < 4) return std::nullopt;
  return ZstdFirstBytes(tagged.subspan(4), count);
}

std::optional<std::uint64_t> LengthPastABlock(const std::string& input, std::size_t blockSize) {
  if (input == "-" || OwnDescriptorOf(input) >= 0) return std::nullopt;
  struct stat st {};
  if (::stat(input.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const auto length = static_cast<std::uint64_t>(st.st_size);
  if (length <= blockSize) return std::nullopt;
  return length;
}

unsigned BlockWorkers(const OutputOptions& options, std::size_t files) {
  const int wanted = std::max(1, options.jobs > 0 ? options.jobs : ProcessorsAvailable());
  const std::size_t atOnce = std::max<std::size_t>(1, std::min<std::size_t>(files, static_cast<std::size_t>(wanted)));
  return static_cast<unsigned>(std::max<std::size_t>(1, static_cast<std::size_t>(wanted) / atOnce));
}

namespace {

// The bytes read ahead, then the rest of the input.
class HeadThenRest final : public ByteInput {
 public:
  HeadThenRest(ByteSpan head, ByteInput& rest) : head_(head), rest_(rest) {}
  std::size_t Read(std::uint8_t* dst, std::size_t count) override {
    const std::size_t fromHead = std::min(count, head_.size() - pos_);
    if (fromHead > 0) std::memcpy(dst, head_.data() + pos_, fromHead);
    pos_ += fromHead;
    std::size_t got = fromHead;
    if (got < count) got += rest_.Read(dst + got, count - got);
    if (rest_.Failed()) error_ = rest_.Error();
    return got;
  }
  std::optional<std::uint64_t> Remaining() const override { return std::nullopt; }

 private:
  ByteSpan head_;
  std::size_t pos_ = 0;
  ByteInput& rest_;
};

int WriteBlocks(ByteInput& input, std::uint64_t total, const Job& job, const BlockWrite& how,
                const BlockEncoder& encode, ConsolePort& port, std::ostream& messages) {
  FileWriter writer;
  if (!OpenOutput(job, how.force, true, writer, port, messages)) return kExitFailed;
  BlockBuffersMapped();
  BlockHeader header;
  header.flags = how.perBlock ? kBlockFlagPerBlock : 0;
  header.blockSize = how.blockSize;
  header.totalLength = total;
  const auto sink = [&](ByteSpan bytes, std::string& error) {
    const FileStatus status = writer.Write(bytes);
    if (!status) error = status.message;
    return static_cast<bool>(status);
  };
  const bool progress = how.progress;
  const BlockEncodeOutcome outcome = EncodeBlocks(input, header, how.workers, encode, sink, [&](std::uint64_t written) {
    if (progress)
      std::fprintf(stderr, "\r%s: %s\x1b[K", ShownName(job.input).c_str(), BlockOfText(header, written).c_str());
  });
  if (progress) std::fprintf(stderr, "\r\x1b[K");
  if (!outcome.ok) {
    messages << port.Line(outcome.detail + "; nothing written") << '\n';
    return kExitFailed;
  }
  return Published(writer, port, job.output);
}

}  // namespace

bool IsStreamInput(const std::string& input) { return input == "-" || OwnDescriptorOf(input) >= 0; }

std::optional<StreamHead> ReadStreamHead(const std::string& input, std::size_t blockSize, std::string& why) {
  StreamHead stream;
  stream.reader = std::make_unique<FileReader>();
  if (const FileStatus opened = stream.reader->Open(InPath(input)); !opened) {
    why = opened.message;
    return std::nullopt;
  }
  stream.head.resize(blockSize + 1);
  FileStatus status;
  stream.head.resize(stream.reader->Read(stream.head.data(), stream.head.size(), status));
  if (!status) {
    why = status.message;
    return std::nullopt;
  }
  return stream;
}

int WriteBlockContainer(const Job& job, const BlockWrite& how, const BlockEncoder& encode, ConsolePort& port,
                        std::ostream& messages) {
  FileReader reader;
  if (const FileStatus opened = reader.Open(InPath(job.input)); !opened) {
    messages << port.Line(opened.message) << '\n';
    return kExitFailed;
  }
  ReaderInput input(reader);
  return WriteBlocks(input, reader.Size().value_or(kUnknownTotal), job, how, encode, port, messages);
}

int WriteBlockContainer(StreamHead& stream, const Job& job, const BlockWrite& how, const BlockEncoder& encode,
                        ConsolePort& port, std::ostream& messages) {
  ReaderInput rest(*stream.reader);
  HeadThenRest input(stream.head, rest);
  return WriteBlocks(input, kUnknownTotal, job, how, encode, port, messages);
}

bool ContainerReadsBackAs(const std::string& container, const std::string& original) {
  FileReader encoded, plain;
  if (!encoded.Open(container) || !plain.Open(original)) return false;
  ReaderInput input(encoded);
  Bytes part;
  bool same = true;
  const BlocksOutcome outcome = DecodeBlocks(
      input,
      [&](ByteSpan bytes) {
        part.resize(bytes.size());
        FileStatus status;
        same = plain.Read(part.data(), part.size(), status) == bytes.size() &&
               std::equal(bytes.begin(), bytes.end(), part.begin());
        return same;
      },
      false);
  std::uint8_t more;
  FileStatus status;
  return same && outcome.Complete() && plain.Read(&more, 1, status) == 0 && status;
}

bool IsBlockContainerFile(const std::string& input) {
  if (input == "-" || OwnDescriptorOf(input) >= 0) return false;
  FileReader reader;
  if (!reader.Open(input)) return false;
  std::uint8_t tag[4];
  FileStatus status;
  return reader.Read(tag, sizeof tag, status) == sizeof tag && BeginsWithBlockContainer(ByteSpan(tag, 4));
}

namespace {

int DecodeContainer(ByteInput& input, const Job& job, bool force, bool keepGoing, bool progress, ConsolePort& port,
                    std::ostream& messages) {
  BlockBuffersMapped();
  FileWriter writer;
  if (!OpenOutput(job, force, false, writer, port, messages)) return kExitFailed;
  std::string writeFailure;
  std::uint64_t shown = 0;
  const BlocksOutcome outcome = DecodeBlocks(
      input,
      [&](ByteSpan bytes) {
        if (const FileStatus status = writer.Write(bytes); !status) {
          writeFailure = status.message;
          return false;
        }
        return true;
      },
      keepGoing,
      [&](const BlockHeader& header, std::uint64_t block) {
        if (!progress) return;
        shown = block;
        std::fprintf(stderr, "\r%s: %s\x1b[K", ShownName(job.input).c_str(), BlockOfText(header, block).c_str());
      });
  if (progress && shown > 0) std::fprintf(stderr, "\r\x1b[K");
  for (std::size_t i = 0; i < outcome.damaged.size(); ++i) {
    const auto length = ExpectedBlockLength(outcome.header, (outcome.damaged[i] - 1) * outcome.header.blockSize,
                                            outcome.damaged[i] == outcome.blocks && outcome.status == BlockStatus::End);
    std::string line = BlockOfText(outcome.header, outcome.damaged[i]) + ": " + outcome.damageReasons[i];
    const bool written = keepGoing && (outcome.status == BlockStatus::End || i + 1 < outcome.damaged.size());
    if (written && length) line += "; written as " + std::to_string(*length) + " zero bytes";
    messages << port.Line(line) << '\n';
  }
  if (outcome.status != BlockStatus::End) {
    const std::string detail = !writeFailure.empty() ? writeFailure : outcome.detail;
    // A block's own failure is said above.
    if (outcome.damaged.empty() || detail != outcome.damageDetails.back()) messages << port.Line(detail) << '\n';
    messages << port.Line("nothing written") << '\n';
    return kExitFailed;
  }
  if (const int code = Published(writer, port, job.output); code != kExitOk) return code;
  return outcome.damaged.empty() ? kExitOk : kExitFailed;
}

}  // namespace

int ReadBlockContainer(const Job& job, bool force, bool keepGoing, bool progress, ConsolePort& port,
                       std::ostream& messages) {
  FileReader reader;
  if (const FileStatus opened = reader.Open(InPath(job.input)); !opened) {
    messages << port.Line(opened.message) << '\n';
    return kExitFailed;
  }
  ReaderInput input(reader);
  return DecodeContainer(input, job, force, keepGoing, progress, port, messages);
}

int ReadBlockContainer(StreamHead& stream, const Job& job, bool force, bool keepGoing, bool progress,
                       ConsolePort& port, std::ostream& messages) {
  ReaderInput rest(*stream.reader);
  HeadThenRest input(stream.head, rest);
  return DecodeContainer(input, job, force, keepGoing, progress, port, messages);
}

namespace {

int ListContainer(ByteInput& input, const std::string& file, std::ostream& out, std::ostream& err) {
  ConsolePort port(err, ShownName(file));
  BlockReader blocks(input);
  if (blocks.ReadHeader() != BlockStatus::Block) {
    err << port.Line(blocks.Detail()) << '\n';
    return kExitFailed;
  }
  const BlockHeader& header = blocks.Header();
  std::string rows;
  std::uint64_t stored = kBlockHeaderLength + 4;
  std::uint64_t decoded = 0;
  Bytes current;
  BlockStatus status = blocks.Next(current);
  std::uint64_t number = 0;
  while (status == BlockStatus::Block) {
    ++number;
    Bytes next;
    const BlockStatus nextStatus = blocks.Next(next);
    const bool last = nextStatus == BlockStatus::End;
    const MethodRow* row = current.size() >= 4 ? FindMethod(ReadLE32(current, 0)) : nullptr;
    auto length = ExpectedBlockLength(header, decoded, last);
    if (!length) {
      // The last block of a container of unknown total states no length: it is decoded.
      Bytes bytes;
      std::string detail;
      if (DecodeBlock(header, decoded, last, current, bytes, detail) != BlockStatus::Block) {
        out << rows;
        err << port.Line(BlockOfText(header, number) + ": " + detail) << '\n';
        return kExitFailed;
      }
      length = bytes.size();
    }
    const auto outer = StatedLength(current);
    std::string step = row != nullptr ? std::string(row->cliName) : std::string("?");
    if (outer) step += " (" + std::to_string(*outer) + " bytes inside)";
    rows += ListRow(std::to_string(number), step, std::to_string(current.size() + 4), std::to_string(*length),
                    PercentOf(current.size() + 4, *length));
    stored += current.size() + 4;
    decoded += *length;
    current = std::move(next);
    status = nextStatus;
  }
  out << ShownName(file) << ": block container, " << number << (number == 1 ? " block" : " blocks") << " of "
      << header.blockSize << " bytes, "
      << ((header.flags & kBlockFlagPerBlock) != 0 ? "each with its own chain" : "one chain") << '\n';
  out << ListRow("block", "outer layer", "size", "decoded", "ratio") << rows;
  out << ListRow("total", "", std::to_string(stored), std::to_string(decoded), PercentOf(stored, decoded));
  if (status != BlockStatus::End) {
    err << port.Line(blocks.Detail()) << '\n';
    return kExitFailed;
  }
  if (header.TotalKnown() && decoded != header.totalLength) {
    err << port.Line("the blocks hold " + std::to_string(decoded) + " bytes, not " + std::to_string(header.totalLength))
        << '\n';
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace

int ListBlockContainer(const std::string& file, std::ostream& out, std::ostream& err) {
  FileReader reader;
  if (const FileStatus opened = reader.Open(InPath(file)); !opened) {
    err << ConsolePort(err, ShownName(file)).Line(opened.message) << '\n';
    return kExitFailed;
  }
  ReaderInput input(reader);
  return ListContainer(input, file, out, err);
}

int ListBlockContainer(StreamHead& stream, const std::string& file, std::ostream& out, std::ostream& err) {
  ReaderInput rest(*stream.reader);
  HeadThenRest input(stream.head, rest);
  return ListContainer(input, file, out, err);
}

std::string ListRow(const std::string& block, const std::string& step, const std::string& size,
                    const std::string& decoded, const std::string& ratio) {
  char line[256];
  std::snprintf(line, sizeof line, "  %5s  %-36s %14s %14s %9s\n", block.c_str(), step.c_str(), size.c_str(),
                decoded.c_str(), ratio.c_str());
  return line;
}

}  // namespace zelvo
