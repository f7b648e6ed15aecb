// What the units of Separator share: the writer of the packed value store, the
// writer and the lookups of the start bits, the bit helpers the loops take, and
// the loops and parts the units hand each other. Separator.cpp holds the format
// and its one-thread reader and writer, SeparatorParallel.cpp the parts run on
// threads, x86/SeparatorX86.cpp the vector loops. Not part of the codec's
// interface (Separator.h).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/ByteIO.h"
#include "core/CodecTypes.h"
#include "core/PackedValues.h"
#include "core/X86Intrinsics.h"

namespace zelvo::separator {

constexpr bool IsLow(std::uint8_t b) { return b < 0x80; }

inline std::uint32_t ReadLE32At(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The packed value store written straight into a buffer sized beforehand: the same
// bytes as PackedValues' Append calls followed by its Finish (fields packed
// least significant bit first, the last byte filled with zeros).
class RunLengthWriter {
 public:
  explicit RunLengthWriter(std::uint8_t* dst) : dst_(dst) {}

  void Save(std::uint32_t value) {
    if (value < PackedValues::kEscape[0]) {
      Put(value, PackedValues::kWidth[0]);
      return;
    }
    for (std::size_t level = 0; level < PackedValues::kWidth.size(); ++level) {
      if (value < PackedValues::kEscape[level]) {
        Put(value, PackedValues::kWidth[level]);
        return;
      }
      Put(PackedValues::kEscape[level], PackedValues::kWidth[level]);
      value -= PackedValues::kEscape[level];
    }
  }

  // Writes the pending bits and returns the length of the block.
  std::size_t Finish() {
    while (count_ > 0) {
      dst_[written_++] = static_cast<std::uint8_t>(acc_ & 0xFF);
      acc_ >>= 8;
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    return written_;
  }

  // A number of one to three fields (0 ... kShortValues - 1) as one code from
  // kShortCodes: the code in the low 16 bits, its width in bits above them.
  void PutShort(std::uint32_t entry) { Put(entry & 0xFFFF, entry >> 16); }

  // Several fields at once, or any bits, up to 32 of them.
  void PutLong(std::uint64_t bits, std::uint32_t width) { Put(bits, width); }

  // The bits of another writer's finished block, `bits` of them, after these.
  // Eight bytes at a time: the pending bits and the low bits of the next word
  // make a whole word.
  void Append(const std::uint8_t* bytes, std::size_t bits) {
    std::size_t k = 0;
    for (; bits - 8 * k >= 64; k += 8) {
      const std::uint64_t w = LoadLE64(bytes + k);
      const std::uint64_t whole = acc_ | (w << count_);
      WriteLE32(dst_ + written_, static_cast<std::uint32_t>(whole));
      WriteLE32(dst_ + written_ + 4, static_cast<std::uint32_t>(whole >> 32));
      written_ += 8;
      acc_ = (w >> 1) >> (63 - count_);
    }
    for (; bits - 8 * k >= 32; k += 4) Put(ReadLE32At(bytes + k), 32);
    const auto rest = static_cast<std::uint32_t>(bits - 8 * k);
    if (rest > 0) Put(ReadLE32At(bytes + k) & ((1u << rest) - 1), rest);
  }

  // The bits written so far.
  std::size_t Bits() const { return 8 * written_ + count_; }

  // The bits of `value`'s packed form.
  static std::uint32_t Width(std::uint32_t value) {
    std::uint32_t width = 0;
    for (std::size_t level = 0; level < PackedValues::kWidth.size(); ++level) {
      width += PackedValues::kWidth[level];
      if (value < PackedValues::kEscape[level]) break;
      value -= PackedValues::kEscape[level];
    }
    return width;
  }

 private:
  // Fields are at most 24 bits and fewer than 32 bits are pending before one. The
  // low 32 bits are always stored (the block has room for one more word after its
  // end) and kept only when 32 bits are complete, so there is no branch.
  void Put(std::uint64_t value, std::uint32_t width) {
    acc_ |= value << count_;
    count_ += width;
    WriteLE32(dst_ + written_, static_cast<std::uint32_t>(acc_));
    const std::uint32_t full = count_ >> 5;
    written_ += 4 * full;
    acc_ >>= 32 * full;
    count_ &= 31;
  }

  std::uint8_t* dst_;
  std::uint64_t acc_ = 0;
  std::uint32_t count_ = 0;
  std::size_t written_ = 0;
};

// The number of set bits, by halves (the builtin is a library call where the
// processor's own instruction is not assumed).
inline std::size_t BitCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ULL;
  x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<std::size_t>((x * 0x0101010101010101ULL) >> 56);
}

// Bit t is the top bit of p[t], t = 0 ... 63.
inline std::uint64_t TopBits64(const std::uint8_t* p) {
#if ZELVO_X86_INTRINSICS
  std::uint64_t bits = 0;
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v))) << (16 * k);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (unsigned t = 0; t < 64; ++t) bits |= static_cast<std::uint64_t>(p[t] >> 7) << t;
  return bits;
#endif
}

inline constexpr std::uint64_t kTopBits = 0x8080808080808080ULL;

// Bit t set: byte t of the output belongs to a high run. `starts` has a bit set at
// every position where a new run begins; the kind is the running XOR of those bits,
// `carry` (0 or all ones) the kind before bit 0.
inline std::uint64_t KindWord(std::uint64_t starts, std::uint64_t carry) {
  starts ^= starts << 1;
  starts ^= starts << 2;
  starts ^= starts << 4;
  starts ^= starts << 8;
  starts ^= starts << 16;
  starts ^= starts << 32;
  return starts ^ carry;
}

// Up to 8 bytes from `p`, of which `available` may be read; the rest read as 0.
inline std::uint64_t Load8(const std::uint8_t* p, std::size_t available) {
  std::uint64_t w = 0;
  if (available >= 8) [[likely]] {
    std::memcpy(&w, p, 8);
  } else {
    std::memcpy(&w, p, available);
  }
  return w;
}

// The first `end` output bytes of a word of kind bits, one at a time, from the
// low and high streams at `li` and `hi`: what no whole-word step can take.
inline void MergeByteByByte(std::uint64_t kind, std::size_t end, const std::uint8_t* low, std::size_t& li,
                            const std::uint8_t* high, std::size_t& hi, std::uint8_t* out) {
  for (std::size_t t = 0; t < end; ++t) {
    if ((kind >> t) & 1) {
      out[t] = static_cast<std::uint8_t>(high[hi++] | 0x80);
    } else {
      out[t] = low[li++];
    }
  }
}

// The start bits of the runs (bit `done` set after every run, as the merge wants
// them) written as a bit stream: a run of length l is l - 1 zero bits and a one,
// so a stretch of runs is one code of the lengths' sum in bits. Bit 0 is never set.
class StartBitWriter {
 public:
  explicit StartBitWriter(std::uint64_t* words) : words_(words) {}

  // `width` is at most 32; the word is stored every time and kept when complete.
  // No branch: the bits that do not fit (none unless the word is complete) start
  // the next word.
  void Put(std::uint64_t bits, std::uint32_t width) {
    acc_ |= bits << count_;
    const std::uint32_t end = count_ + width;
    words_[index_] = acc_;
    const std::uint64_t carried = (bits >> 1) >> (63 - count_);
    const std::uint64_t full = end >> 6;
    index_ += full;
    acc_ = (acc_ & (full - 1)) | carried;
    count_ = end & 63;
  }

  // One run of `length` bytes: the words it passes over are written as zeros.
  void PutRun(std::size_t length) {
    std::size_t zeros = length - 1;
    if (count_ + zeros >= 64) {
      words_[index_] = acc_;
      zeros -= 64 - count_;
      const std::size_t next = index_ + 1 + zeros / 64;
      for (std::size_t w = index_ + 1; w < next; ++w) words_[w] = 0;
      index_ = next;
      acc_ = 0;
      count_ = 0;
      zeros %= 64;
    }
    count_ += static_cast<std::uint32_t>(zeros);
    Put(1, 1);
  }

  // Writes the word under way and a zero word after it.
  void Finish() {
    words_[index_] = acc_;
    words_[index_ + 1] = 0;
  }

  // The bytes the runs written so far cover.
  std::size_t Done() const { return 64 * index_ + count_ - 1; }

 private:
  std::uint64_t* words_;
  std::uint64_t acc_ = 0;
  std::uint32_t count_ = 1;  // bit 0, the start of the first run, stays clear
  std::size_t index_ = 0;
};

// Decoding several runs per lookup: for every 12 bits of the store, the whole runs
// of one or two fields (lengths 1 ... 18) they begin with, up to a length sum of 32.
// The store bits they take are the low 6 bits, so that the shift of the bit buffer
// by the entry (the loop's one chain) needs nothing before it.
//   bits  0-5   the store bits taken
//         6-11  S, the sum of their lengths
//        12-17  A, the sum of the lengths of the 1st, 3rd, ... run (the current kind)
//        18-20  their number (0: the first run needs more than 12 bits)
//        32-63  start bits of those runs (StartBitWriter codes)
inline constexpr unsigned kLookupBits = 12;
inline const std::array<std::uint64_t, 1u << kLookupBits>& RunLookup() {
  static const auto table = [] {
    std::array<std::uint64_t, 1u << kLookupBits> t{};
    for (std::uint32_t u = 0; u < t.size(); ++u) {
      std::uint64_t codes = 0;
      std::uint32_t pos = 0, runs = 0, sum = 0, same = 0;
      while (runs < 7 && pos + 2 <= kLookupBits) {
        std::uint32_t length = 0, used = 0;
        const std::uint32_t f0 = (u >> pos) & 3;
        if (f0 < 3) {
          length = f0 + 1;
          used = 2;
        } else {
          if (pos + 6 > kLookupBits) break;
          const std::uint32_t f1 = (u >> (pos + 2)) & 15;
          if (f1 == 15) break;
          length = 4 + f1;
          used = 6;
        }
        if (sum + length > 32) break;
        codes |= 1ULL << (sum + length - 1);
        sum += length;
        if (runs % 2 == 0) same += length;
        ++runs;
        pos += used;
      }
      t[u] = pos | (sum << 6) | (same << 12) | (runs << 18) | (codes << 32);
    }
    return t;
  }();
  return table;
}

// One run's fields from bit `bp` of the block, as the lookups read them; false
// when a field reaches past the block.
inline bool ReadOneRun(const std::uint8_t* block, std::size_t x, std::size_t& bp, std::size_t& length) {
  const std::size_t bitLimit = 8 * x;
  auto field = [&](std::uint32_t width, std::uint32_t& value) {
    if (bp + width > bitLimit) return false;
    const std::size_t at = bp >> 3;
    std::uint64_t w = 0;
    if (x - at >= 8) {
      w = LoadLE64(block + at);
    } else {
      for (std::size_t k = 0; at + k < x; ++k) w |= static_cast<std::uint64_t>(block[at + k]) << (8 * k);
    }
    value = static_cast<std::uint32_t>(w >> (bp & 7)) & ((1u << width) - 1);
    bp += width;
    return true;
  };
  std::uint32_t f = 0;
  if (!field(PackedValues::kWidth[0], f)) return false;
  std::size_t value = f;
  for (std::size_t level = 1; f == PackedValues::kEscape[level - 1] && level < PackedValues::kWidth.size(); ++level) {
    if (!field(PackedValues::kWidth[level], f)) return false;
    value += f;
  }
  length = value + 1;
  return true;
}

// Whole runs by the lookup table from bit `bp`, four lookups to a refill of the
// 64-bit buffer, while `room(ptr)` says eight more bytes of the block at `ptr` may
// be loaded; stops at the first lookup that takes no whole run. The caller
// checks before the first load. Returns the bit after the last run taken.
template <typename Room>
std::size_t LookupRuns(const std::array<std::uint64_t, 1u << kLookupBits>& table, const std::uint8_t* block,
                       std::size_t bp, StartBitWriter& writer, Room room) {
  const std::uint8_t* ptr = block + (bp >> 3);
  std::uint64_t buffer = LoadLE64(ptr) >> (bp & 7);
  std::uint32_t count = 56 - static_cast<std::uint32_t>(bp & 7);
  ptr += 7;
  for (;;) {
    // Four lookups take at most 48 of the 49 or more bits held.
    for (int k = 0; k < 4; ++k) {
      const std::uint64_t e = table[buffer & ((1u << kLookupBits) - 1)];
      if ((e & (7u << 18)) == 0) return 8 * static_cast<std::size_t>(ptr - block) - count;
      buffer >>= (e & 63);
      count -= static_cast<std::uint32_t>(e & 63);
      writer.Put(e >> 32, static_cast<std::uint32_t>((e >> 6) & 63));
    }
    if (!room(ptr)) break;
    buffer |= LoadLE64(ptr) << count;
    ptr += (63 - count) >> 3;
    count |= 56;
  }
  return 8 * static_cast<std::size_t>(ptr - block) - count;
}

// The split of `n` input bytes into the low stream (lowCount bytes) and the high
// stream (highCount bytes, bit 7 cleared). Neither stream is written past its end.
using SplitStreamsLoop = void (*)(const std::uint8_t* b, std::size_t n, std::uint8_t* low, std::size_t lowCount,
                                  std::uint8_t* high, std::size_t highCount);

// The merge of `total` output bytes from the two streams by their start bits,
// `carry` the kind before the first (0 low, all ones high); `lowReadable` bytes
// may be read from `low` (up to the payload's end), highCount from `high`. `dst`
// has 8 spare bytes after the output or is followed by the next part's.
using MergeStreamsLoop = void (*)(const std::uint64_t* starts, std::size_t total, std::uint64_t carry,
                                  const std::uint8_t* low, std::size_t lowReadable, const std::uint8_t* high,
                                  std::size_t highCount, std::uint8_t* dst);

#if ZELVO_X86_INTRINSICS
// The vector loop for the mode of this call (`fast`: the pext or pdep loop was
// chosen), or nullptr where the plain loop is to run.
SplitStreamsLoop X86SplitStreams(bool fast);
MergeStreamsLoop X86MergeStreams(bool fast);
#endif

// The codes of the runs that end at the changes of b[i, to) after the run under
// way from `runStart` (Separator.cpp, where the contract is stated in full);
// false when a run is longer than the store holds.
bool WriteRunsOfRange(const std::uint8_t* b, std::size_t i, std::size_t to, std::size_t& runStartInOut,
                      std::uint64_t previousTop, RunLengthWriter& writerInOut, std::size_t& highCountInOut);

// ---- The parts run on threads (SeparatorParallel.cpp) ----

// One part of a large input's run lengths, written on its own thread: the runs
// that end at its changes after its first one. The run that ends at its first
// change began in an earlier part; it is written when the parts are joined.
struct RunPart {
  std::size_t from = 0;
  std::size_t to = 0;
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t bits = 0;
  bool hasChange = false;
  std::size_t firstChange = 0;
  std::size_t runStart = 0;  // its last change
  std::size_t highCount = 0;
  bool ok = true;
};

// The run lengths of part.from ... part.to into part.bytes, which has room for 2
// bits a byte and the writer's word past the end.
void WriteRunPart(const std::uint8_t* b, RunPart& part);

// The run lengths of an input in parts (one, or up to four on threads for a large
// input, each beginning on a 64-byte step), and how they join into the block: the
// run ending at each later part's first change and the last run (`joins`), where
// each part's bits and each join go in the block, and the high bytes of each part.
struct RunBlockPlan {
  std::vector<RunPart> parts;
  std::vector<std::uint32_t> joins;    // parts + 1 (joins[0] unused)
  std::vector<std::size_t> partFrom;   // parts + 1, the last n
  std::vector<std::size_t> partHighs;  // parts
  std::vector<std::size_t> bitAt;      // parts
  std::vector<std::size_t> joinAt;     // parts + 1
  std::size_t blockLength = 0;
  std::size_t highCount = 0;
};

// False when a run is longer than the store holds (kSeparatorMaxRun).
bool PlanRunBlock(const std::uint8_t* b, std::size_t n, RunBlockPlan& plan);

// For a plan of more than one part: on the parts' threads, each part's bits into
// the block (zeroed beforehand) and its bytes split into the two streams; then the
// joins and the bytes two parts share.
void WriteBlockAndSplitInParts(const RunBlockPlan& plan, const std::uint8_t* b, std::uint8_t* block, std::uint8_t* low,
                               std::uint8_t* high, SplitStreamsLoop split);

// Where each part of the merge begins: its first word of start bits, the kind
// before it (0 low, all ones high) and its places in the two streams.
struct MergePart {
  std::size_t word = 0;
  std::size_t words = 0;
  std::uint64_t carry = 0;
  std::size_t li = 0;
  std::size_t hi = 0;
};

// The parts of the merge (one, or up to four on threads for a large output): each
// a range of whole words of start bits, and, counted from those bits with the
// kind before the part taken as low, its high bytes and the kind after it.
struct MergePlan {
  std::vector<MergePart> parts;
  std::vector<std::size_t> highs;
  std::vector<std::uint64_t> after;
};

// The parts of the merge of `total` output bytes, before they are counted.
void DivideMerge(std::size_t total, MergePlan& plan);
// Where each counted part begins in the streams; returns the number of high bytes
// the start bits give.
std::size_t FinishMergePlan(std::size_t total, bool firstLow, MergePlan& plan);
// The plan of the merge from start bits already there, counted a part at a time
// on the parts' threads; returns as FinishMergePlan does.
std::size_t PlanMerge(const std::uint64_t* starts, std::size_t total, bool firstLow, MergePlan& plan);

// The start bits of a large output read in parts on threads and counted for the
// merge (`plan`, divided beforehand), while `output` is made (outputSize bytes) on
// the calling thread. False where the one-thread lookups would be false and when
// the parts give up; the caller then reads the block in one part.
bool DecodeRunsInParts(const std::uint8_t* block, std::size_t x, std::size_t total, std::uint64_t* starts,
                       MergePlan& plan, Bytes& output, std::size_t outputSize);

}  // namespace zelvo::separator
