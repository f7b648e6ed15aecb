// Where two buffers differ, byte by byte at equal offsets. Byte i differs when
// both buffers hold it and their values there differ, or when only the longer
// buffer holds it (its extra tail). A differing range is a maximal run of
// differing bytes; the extra tail is one range, or the end of the range before
// it when the last common byte differs too.
//
// The scan counts differing bytes and ranges a word at a time and can be run in
// slices, so that a window keeps answering while it compares large buffers. It
// never copies either buffer: every call takes the buffers as they are now.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

struct DiffRange {
  std::size_t offset = 0;
  std::size_t length = 0;
  std::size_t End() const { return offset + length; }
  bool operator==(const DiffRange&) const = default;
};

// Whether byte `offset` differs (false past the end of both buffers).
bool Differs(ByteSpan a, ByteSpan b, std::size_t offset);

// The first range that starts at or after `from`, or nothing.
std::optional<DiffRange> NextDifference(ByteSpan a, ByteSpan b, std::size_t from);
// The last range that starts before `before`, or nothing. From inside a range
// this is the start of that range.
std::optional<DiffRange> PreviousDifference(ByteSpan a, ByteSpan b, std::size_t before);

// The counts of a whole comparison, made in slices of whole blocks.
class DiffScan {
 public:
  // Bytes between two checkpoints of the range count.
  static constexpr std::size_t kBlockBytes = 64 * 1024;

  DiffScan() = default;
  DiffScan(std::size_t lengthA, std::size_t lengthB) { Reset(lengthA, lengthB); }

  // Starts over for buffers of these lengths.
  void Reset(std::size_t lengthA, std::size_t lengthB);

  // Scans at least `budget` more bytes (whole blocks, at least one), and the
  // extra tail once the common part is done. Returns Done(); buffers whose
  // lengths are not those given to Reset are not read.
  bool Continue(ByteSpan a, ByteSpan b, std::size_t budget);

  bool Done() const { return done_; }
  std::size_t LengthA() const { return lengthA_; }
  std::size_t LengthB() const { return lengthB_; }
  // Bytes of the common part scanned so far.
  std::size_t Scanned() const { return scanned_; }
  // Valid once Done().
  std::uint64_t DifferingBytes() const { return differingBytes_; }
  std::uint64_t Ranges() const { return ranges_; }

  // The 0-based number of the range that starts at `start`: how many ranges
  // start before it. Valid once Done(), for buffers as given to Reset.
  std::uint64_t RangeNumber(ByteSpan a, ByteSpan b, std::size_t start) const;

 private:
  std::size_t lengthA_ = 0;
  std::size_t lengthB_ = 0;
  std::size_t common_ = 0;
  std::size_t scanned_ = 0;
  bool carry_ = false;  // whether the last byte scanned differs
  bool done_ = true;
  std::uint64_t differingBytes_ = 0;
  std::uint64_t ranges_ = 0;
  std::uint64_t commonRanges_ = 0;  // ranges that start in the common part
  // rangesBefore_[k]: ranges that start before block k of the common part.
  std::vector<std::uint64_t> rangesBefore_;
};

// The whole comparison in one call.
DiffScan ScanDifferences(ByteSpan a, ByteSpan b);

}  // namespace zelvo
