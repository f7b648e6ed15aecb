// Separator's format and its one-thread reader and writer.
//
// Decoding keeps the packed value store's exact reader (DecodeRunsStepwise: the
// refills of two or three bytes, zeros past the end, exhaustion) as the answer
// for every payload the fast path gives up on. The fast path reads runs from a
// table of 12 store bits (several runs per lookup) only while no field reaches
// past the block, and its result counts only when the runs cover the output
// exactly and the merge's count of high bytes equals the stream's, so errors and
// exhaustion always come from the exact reader. A large block is read in parts on
// threads (SeparatorParallel.cpp); a part that gives up sends the whole block to
// the one-part reader. Where pext/pdep are not taken, the split and the merge
// shuffle 8 bytes at a time by tables of 256 shuffles (SSSE3, x86/SeparatorX86.cpp).
// The encoder writes a change-mask byte per table lookup; a large input is split
// into parts whose run-length bits are joined at exact bit offsets (the run
// across a border is written at the join).
#include "codecs/bytes/Separator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "codecs/bytes/SeparatorParts.h"
#include "core/ByteIO.h"
#include "core/CpuPaths.h"
#include "core/LargePages.h"
#include "core/Parallel.h"

namespace zelvo::separator {

namespace {

// The packed forms of the values 0 ... 272, which take one to three fields (2, 6
// or 14 bits): the bits in the low 16 bits, the width above them.
constexpr std::size_t kShortValues = 273;
constexpr std::array<std::uint32_t, kShortValues> kShortCodes = [] {
  std::array<std::uint32_t, kShortValues> t{};
  for (std::uint32_t v = 0; v < kShortValues; ++v) {
    if (v < 3) {
      t[v] = v | (2u << 16);
    } else if (v < 18) {
      t[v] = (3u | ((v - 3) << 2)) | (6u << 16);
    } else {
      t[v] = (3u | (15u << 2) | ((v - 18) << 6)) | (14u << 16);
    }
  }
  return t;
}();

// For every byte of the change mask (bit t: byte t begins a run): the position of
// its first and last set bit, and the packed codes of the runs that lie wholly
// inside it (lengths 1 ... 7: 2 or 6 bits each, at most 14 bits).
//   bits 0-13 codes, 16-19 their width, 20-22 first set bit, 24-26 last set bit
constexpr std::array<std::uint32_t, 256> kChangeCodes = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t c = 1; c < 256; ++c) {
    std::uint32_t first = 0;
    while (((c >> first) & 1) == 0) ++first;
    std::uint32_t codes = 0, width = 0, last = first;
    for (std::uint32_t p = first + 1; p < 8; ++p) {
      if (((c >> p) & 1) == 0) continue;
      const std::uint32_t code = kShortCodes[p - last - 1];
      codes |= (code & 0xFFFF) << width;
      width += code >> 16;
      last = p;
    }
    t[c] = codes | (width << 16) | (first << 20) | (last << 24);
  }
  return t;
}();

// For the change-mask byte before a byte with a change (a change in it too):
// its last change; and for that (8 x 256 entries) and the byte's changes, the codes
// of the run from that last change to the byte's first change (1 ... 15 bytes)
// and of the runs wholly inside the byte, in one entry:
//   bits 0-19 the codes, 20-24 their width
constexpr std::array<std::uint8_t, 256> kLastChange = [] {
  std::array<std::uint8_t, 256> t{};
  for (std::uint32_t c = 1; c < 256; ++c) {
    std::uint32_t last = 7;
    while (((c >> last) & 1) == 0) --last;
    t[c] = static_cast<std::uint8_t>(last);
  }
  return t;
}();

constexpr std::array<std::uint32_t, 8 * 256> kChangeCodesAfter = [] {
  std::array<std::uint32_t, 8 * 256> t{};
  for (std::uint32_t last = 0; last < 8; ++last) {
    for (std::uint32_t c = 1; c < 256; ++c) {
      const std::uint32_t e = kChangeCodes[c];
      const std::uint32_t first = (e >> 20) & 7;
      const std::uint32_t code = kShortCodes[8 - last - 1 + first];
      const std::uint32_t width = code >> 16;
      t[last * 256 + c] = ((code & 0xFFFF) | ((e & 0x3FFF) << width)) | ((width + ((e >> 16) & 15)) << 20);
    }
  }
  return t;
}();

}  // namespace

// The codes of the runs that end at the changes of b[i, to) (a change: a byte whose
// kind differs from the byte before it), after the run under way from `runStart`;
// `previousTop` is the kind of the byte before b[i] (b[0]'s own at 0). Changes at or
// before runStart are not ends. Runs end where the top bit changes (a 64-byte mask
// at a time); each byte of the mask with a change in it is one lookup: the run that
// ends at its first change (a table entry of kShortCodes when short) and the runs
// wholly inside it, one write. Adds the high bytes of b[i, to) to highCount and
// leaves runStart at the last change; false when a run is longer than the store holds.
bool WriteRunsOfRange(const std::uint8_t* b, std::size_t i, std::size_t to, std::size_t& runStartInOut,
                      std::uint64_t previousTop, RunLengthWriter& writerInOut, std::size_t& highCountInOut) {
  // Locals, so that the stores into the block cannot be taken to change them.
  std::size_t runStart = runStartInOut;
  std::size_t highCount = highCountInOut;
  RunLengthWriter writer = writerInOut;
  auto done = [&](bool ok) {
    runStartInOut = runStart;
    highCountInOut = highCount;
    writerInOut = writer;
    return ok;
  };
  std::uint64_t previousChunk = 0;  // the change-mask byte before this mask's first
  for (; to - i >= 64; i += 64) {
    const std::uint64_t top = TopBits64(b + i);
    highCount += BitCount(top);
    std::uint64_t change = top ^ ((top << 1) | previousTop);
    previousTop = top >> 63;
    if (runStart >= i) change &= ~((std::uint64_t{2} << (runStart - i)) - 1);  // not ends
    if (change == 0) {
      previousChunk = 0;
      continue;
    }
    for (std::size_t k = 0; k < 64; k += 8) {
      const auto c = static_cast<std::uint32_t>((change >> k) & 0xFF);
      if (c == 0) continue;
      const auto before = static_cast<std::uint32_t>(k == 0 ? previousChunk : (change >> (k - 8)) & 0xFF);
      if (before != 0) [[likely]] {
        // The run began in the byte of the mask before.
        const std::uint32_t e = kChangeCodesAfter[kLastChange[before] * 256 + c];
        writer.PutLong(e & 0xFFFFF, e >> 20);
        continue;
      }
      // The run began further back: at the last change of this mask before
      // this byte, or at runStart.
      const std::uint64_t earlier = change & ((std::uint64_t{1} << k) - 1);
      const std::size_t start = earlier != 0 ? i + 63 - static_cast<std::size_t>(__builtin_clzll(earlier)) : runStart;
      const std::uint32_t e = kChangeCodes[c];
      const std::size_t value = i + k + ((e >> 20) & 7) - start - 1;
      if (value < kShortValues) [[likely]] {
        const std::uint32_t code = kShortCodes[value];
        const std::uint32_t width = code >> 16;
        writer.PutLong(static_cast<std::uint64_t>(code & 0xFFFF) | (static_cast<std::uint64_t>(e & 0x3FFF) << width),
                       width + ((e >> 16) & 15));
      } else {
        if (value >= kSeparatorMaxRun) return done(false);
        writer.Save(static_cast<std::uint32_t>(value));
        writer.PutLong(e & 0x3FFF, (e >> 16) & 15);
      }
    }
    runStart = i + 63 - static_cast<std::size_t>(__builtin_clzll(change));
    previousChunk = change >> 56;
  }
  for (; i < to; ++i) {
    const std::uint64_t top = b[i] >> 7;
    highCount += top;
    if (top != previousTop && i > runStart) {
      const std::size_t value = i - runStart - 1;
      if (value >= kSeparatorMaxRun) return done(false);
      if (value < kShortValues) {
        writer.PutShort(kShortCodes[value]);
      } else {
        writer.Save(static_cast<std::uint32_t>(value));
      }
      runStart = i;
    }
    previousTop = top;
  }
  return done(true);
}

namespace {

// The split of the input into the two streams, one byte at a time. Every byte is
// written to both streams and only the matching position advances; up to the last
// byte of the kind that ends first, both writes land inside the streams (a byte of
// each kind is still to come), and after it the bytes are all of one kind.
// (The loop needs neither stream's length.)
void SplitStreamsPortable(const std::uint8_t* b, std::size_t n, std::uint8_t* low, std::size_t, std::uint8_t* high,
                          std::size_t) {
  std::size_t lastLow = n;
  std::size_t lastHigh = n;
  for (std::size_t i = n; i-- > 0 && (lastLow == n || lastHigh == n);) {
    if (IsLow(b[i])) {
      if (lastLow == n) lastLow = i;
    } else if (lastHigh == n) {
      lastHigh = i;
    }
  }
  std::size_t li = 0;
  std::size_t hi = 0;
  std::size_t i = 0;
  if (lastLow != n && lastHigh != n) {
    const std::size_t both = std::min(lastLow, lastHigh) + 1;
    // 64 bytes at a time; a stretch of one kind is copied whole.
    for (; both - i >= 64; i += 64) {
      const std::uint64_t top = TopBits64(b + i);
      if (top == 0) {
        std::memcpy(low + li, b + i, 64);
        li += 64;
        continue;
      }
      for (std::size_t t = 0; t < 64; ++t) {
        const std::uint8_t v = b[i + t];
        const std::size_t isLow = IsLow(v) ? 1 : 0;
        low[li] = v;
        high[hi] = static_cast<std::uint8_t>(v ^ 0x80);
        li += isLow;
        hi += 1 - isLow;
      }
    }
    for (; i < both; ++i) {
      const std::uint8_t v = b[i];
      const std::size_t isLow = IsLow(v) ? 1 : 0;
      low[li] = v;
      high[hi] = static_cast<std::uint8_t>(v ^ 0x80);
      li += isLow;
      hi += 1 - isLow;
    }
  }
  if (lastHigh == n || lastHigh < i) {
    std::memcpy(low + li, b + i, n - i);
  } else {
    for (; i < n; ++i) high[hi++] = static_cast<std::uint8_t>(b[i] ^ 0x80);
  }
}

SplitStreamsLoop SplitStreamsFor(bool fast) {
#if ZELVO_X86_INTRINSICS
  if (const SplitStreamsLoop loop = X86SplitStreams(fast)) return loop;
#else
  (void)fast;
#endif
  return SplitStreamsPortable;
}

// Reads the packed value store exactly as PackedValues' Read does (the same refills
// of two or three bytes, the same zeros past the end and the same exhaustion),
// without copying the block.
class RunLengthReader {
 public:
  explicit RunLengthReader(ByteSpan block) : bytes_(block.data()), size_(block.size()) {}

  std::uint32_t Load() {
    std::uint32_t sum = Field(PackedValues::kWidth[0]);
    if (sum != PackedValues::kEscape[0]) return sum;
    for (std::size_t level = 1; level < PackedValues::kWidth.size(); ++level) {
      const std::uint32_t field = Field(PackedValues::kWidth[level]);
      sum += field;
      if (field != PackedValues::kEscape[level]) break;
    }
    return sum;
  }

  bool Exhausted() const { return exhausted_; }

 private:
  std::uint32_t Field(std::uint32_t width) {
    if (width > count_ && !Refill()) {
      exhausted_ = true;
      return 0;
    }
    const std::uint32_t field = buffer_ & ((1u << width) - 1);
    buffer_ >>= width;
    count_ -= width;
    return field;
  }

  bool Refill() {
    if (pos_ >= size_) return false;
    const std::size_t take = count_ < 8 ? 3 : 2;
    const std::size_t left = size_ - pos_;
    std::uint32_t fresh = bytes_[pos_];
    if (left >= 2) fresh |= static_cast<std::uint32_t>(bytes_[pos_ + 1]) << 8;
    if (take == 3 && left >= 3) fresh |= static_cast<std::uint32_t>(bytes_[pos_ + 2]) << 16;
    buffer_ |= fresh << count_;
    pos_ += take < left ? take : left;
    count_ += static_cast<std::uint32_t>(8 * take);
    return true;
  }

  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
  std::uint32_t buffer_ = 0;
  std::uint32_t count_ = 0;
  bool exhausted_ = false;
};

// The output from the two streams, one byte at a time, following the kind bits.
// While 64 bytes of both streams are left to read, a byte takes its value from
// both and keeps one, without a branch; a word of one kind is copied whole.
void MergeStreamsPortable(const std::uint64_t* starts, std::size_t total, std::uint64_t carry,
                          const std::uint8_t* low, std::size_t lowReadable, const std::uint8_t* high,
                          std::size_t highCount, std::uint8_t* dst) {
  std::size_t li = 0;
  std::size_t hi = 0;
  for (std::size_t j = 0; j * 64 < total; ++j) {
    const std::uint64_t kind = KindWord(starts[j], carry);
    carry = 0 - (kind >> 63);
    std::uint8_t* out = dst + j * 64;
    const bool whole = total - j * 64 >= 64;
    if (whole && kind == 0 && lowReadable - li >= 64) {
      std::memcpy(out, low + li, 64);
      li += 64;
      continue;
    }
    if (whole && kind == ~0ULL && highCount - hi >= 64) {
      for (std::size_t k = 0; k < 64; k += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, high + hi + k, 8);
        w |= kTopBits;
        std::memcpy(out + k, &w, 8);
      }
      hi += 64;
      continue;
    }
    if (whole && lowReadable - li >= 64 && highCount - hi >= 64) {
      for (std::size_t t = 0; t < 64; ++t) {
        const auto isHigh = static_cast<std::size_t>((kind >> t) & 1);
        const auto keepHigh = static_cast<std::uint8_t>(0 - isHigh);
        out[t] = static_cast<std::uint8_t>(((high[hi] | 0x80) & keepHigh) | (low[li] & ~keepHigh));
        hi += isHigh;
        li += 1 - isHigh;
      }
      continue;
    }
    MergeByteByByte(kind, std::min<std::size_t>(total - j * 64, 64), low, li, high, hi, out);
  }
}

MergeStreamsLoop MergeStreamsFor(bool fast) {
#if ZELVO_X86_INTRINSICS
  if (const MergeStreamsLoop loop = X86MergeStreams(fast)) return loop;
#else
  (void)fast;
#endif
  return MergeStreamsPortable;
}

// The start bits from the run-length block by lookups of several runs at a time.
// Field values are those of the store's bits as long as no field reaches past the
// block; then the reader's refills, zeros and exhaustion decide, so the call gives
// up (false) when a field would reach past the block or the runs past the output.
// It does not follow the kinds: true says only that the runs cover `total` bytes
// exactly; the runs fit the two streams when the high bytes they give number
// highCount (no count that ends right went past its stream on the way), which
// PlanMerge counts. DecodeRunsStepwise answers every other case exactly.
bool DecodeRunsByLookup(const std::uint8_t* block, std::size_t x, std::size_t total, std::uint64_t* starts) {
  const auto& table = RunLookup();
  const std::uint8_t* blockEnd = block + x;
  StartBitWriter writer(starts);
  std::size_t bp = 0;  // store bits taken
  std::size_t done = 0;
  // A lookup covers at most 32 bytes: four of them need no check against the end.
  constexpr std::size_t kFourLookups = 4 * 32;
  while (done < total) {
    // Lookups while eight bytes of the block are left to load.
    const std::uint8_t* ptr = block + (bp >> 3);
    if (blockEnd - ptr >= 8 && total - done > kFourLookups) {
      bp = LookupRuns(table, block, bp, writer, [&](const std::uint8_t* at) {
        return blockEnd - at >= 8 && total - writer.Done() > kFourLookups;
      });
      done = writer.Done();
      if (done >= total) break;
    }
    // One run, field by field.
    std::size_t length = 0;
    if (!ReadOneRun(block, x, bp, length)) return false;
    if (length > total - done) return false;
    writer.PutRun(length);
    done += length;
  }
  writer.Finish();
  return done == total;
}

// The start bits read run by run as PackedValues' Read does (the same refills of
// two or three bytes, the same zeros past the end and the same exhaustion); an
// error when a run is longer than the bytes left of its kind.
DecodeResult DecodeRunsStepwise(ByteSpan block, bool firstLow, std::size_t lowCount, std::size_t highCount,
                                std::uint64_t* starts) {
  RunLengthReader runs(block);
  const std::size_t total = lowCount + highCount;
  std::size_t done = 0;
  std::size_t li = 0;
  std::size_t hi = 0;
  bool lowRun = firstLow;
  DecodeResult result;
  // The word of start bits being filled stays in a register until the runs move
  // past it: consecutive runs would otherwise wait on each other's store.
  std::size_t wordIndex = 0;
  std::uint64_t word = 0;
  while (done < total) {
    const std::size_t length = static_cast<std::size_t>(runs.Load()) + 1;
    if (lowRun) {
      if (length > lowCount - li) {
        result = DecodeResult::BadPayload("a low run is longer than the low bytes left");
        break;
      }
      li += length;
    } else {
      if (length > highCount - hi) {
        result = DecodeResult::BadPayload("a high run is longer than the high bytes left");
        break;
      }
      hi += length;
    }
    done += length;
    if ((done >> 6) != wordIndex) {
      starts[wordIndex] = word;
      wordIndex = done >> 6;
      word = 0;
    }
    word |= 1ULL << (done & 63);
    lowRun = !lowRun;
  }
  starts[wordIndex] |= word;
  result.streamExhausted = runs.Exhausted();
  return result;
}

bool BitStepsAvailable() { return CpuHasBmi2(); }

Bytes Encode(ByteSpan source, std::size_t room, bool fast);
DecodeResult Decode(ByteSpan payload, bool fast);

CpuPathChoice splitChoice("Separator encode", "pext", BitStepsAvailable, [](bool fast) {
  const Bytes payload = Encode(CpuTimingSample(), 0, fast);
  KeepTimedResult(payload.back());
});

CpuPathChoice mergeChoice("Separator decode", "pdep", BitStepsAvailable, [](bool fast) {
  static const Bytes payload = Encode(CpuTimingSample(), 0, false);
  const DecodeResult result = Decode(payload, fast);
  KeepTimedResult(result.bytes.back());
});

Bytes Encode(ByteSpan source, std::size_t room, bool fast) {
  const std::size_t n = source.size();
  if (n == 0) return {};
  const std::uint8_t* b = source.data();

  // Run lengths, in parts on threads for a large input, and the number of high
  // bytes of each part.
  RunBlockPlan plan;
  if (!PlanRunBlock(b, n, plan)) return {};
  const std::size_t blockLength = plan.blockLength;
  const std::size_t highCount = plan.highCount;
  const std::size_t lowCount = n - highCount;

  // Four spare bytes for the block's writer, eight for the split's.
  constexpr std::size_t kSpare = 8;
  Bytes whole = LargeBytes(room + 9 + blockLength + n + kSpare);
  std::uint8_t* out = whole.data() + room;
  out[0] = IsLow(b[0]) ? 0x01 : 0x00;                           // first-run flag
  WriteLE32(out + 1, static_cast<std::uint32_t>(blockLength));  // X
  std::uint8_t* block = out + 5;                                // run-length block
  const bool onePart = plan.parts.size() == 1;
  if (onePart) {
    RunLengthWriter writer(block);
    writer.Append(plan.parts[0].bytes.get(), plan.parts[0].bits);
    writer.Save(plan.joins[1]);
    writer.Finish();
    plan.parts.clear();  // the part's block
  }
  WriteLE32(out + 5 + blockLength, static_cast<std::uint32_t>(lowCount));  // N
  std::uint8_t* low = out + 9 + blockLength;                               // low stream
  std::uint8_t* high = low + lowCount;                                     // high stream, bit 7 cleared
  const SplitStreamsLoop split = SplitStreamsFor(fast);
  if (onePart) {
    split(b, n, low, lowCount, high, highCount);
  } else {
    WriteBlockAndSplitInParts(plan, b, block, low, high, split);
  }
  whole.resize(whole.size() - kSpare);
  return whole;
}

DecodeResult Decode(ByteSpan payload, bool fast) {
  if (payload.size() < 9) return DecodeResult::BadPayload("the payload is shorter than its flag and two 4-byte lengths");
  const bool firstLow = payload[0] != 0;                        // first-run flag
  const std::int32_t blockLength = ReadLE32Signed(payload, 1);  // X
  if (blockLength < 0) return DecodeResult::BadPayload("the run-length block length is negative");
  if (static_cast<std::size_t>(blockLength) > payload.size() - 9)
    return DecodeResult::BadPayload("the run-length block length " + std::to_string(blockLength) +
                             " reaches beyond the payload");
  const auto x = static_cast<std::size_t>(blockLength);
  const std::int32_t lowLength = ReadLE32Signed(payload, 5 + x);  // N
  if (lowLength < 0) return DecodeResult::BadPayload("the low-byte count is negative");
  if (static_cast<std::size_t>(lowLength) > payload.size() - 9 - x)
    return DecodeResult::BadPayload("the low-byte count " + std::to_string(lowLength) + " reaches beyond the payload");
  const auto lowCount = static_cast<std::size_t>(lowLength);
  const std::uint8_t* low = payload.data() + 9 + x;  // low stream
  const std::uint8_t* high = low + lowCount;         // high stream
  const std::size_t highCount = payload.size() - 9 - x - lowCount;
  const std::uint8_t* payloadEnd = payload.data() + payload.size();

  const std::size_t total = lowCount + highCount;
  // First the run lengths, as a bit at the start of every run; then both streams
  // merged by those bits. The writer may stand on the word after the last bit (a
  // run ending on bit 63) and writes a zero word after that.
  const std::size_t startWords = total / 64 + 3;
  std::unique_ptr<std::uint64_t[]> starts(new std::uint64_t[startWords]);
  // Eight spare bytes let the merge write whole words; parts end on whole words.
  constexpr std::size_t kSpare = 8;
  Bytes out;
  DecodeResult result;
  MergePlan plan;
  DivideMerge(total, plan);
  bool planned = DecodeRunsInParts(payload.data() + 5, x, total, starts.get(), plan, out, total + kSpare) &&
                 FinishMergePlan(total, firstLow, plan) == highCount;
  if (!planned) {
    std::fill(starts.get(), starts.get() + startWords, 0);
    planned = DecodeRunsByLookup(payload.data() + 5, x, total, starts.get()) &&
              PlanMerge(starts.get(), total, firstLow, plan) == highCount;
  }
  if (!planned) {
    std::fill(starts.get(), starts.get() + startWords, 0);
    result = DecodeRunsStepwise(payload.subspan(5, x), firstLow, lowCount, highCount, starts.get());
    if (result.status != DecodeStatus::Ok) return result;
    PlanMerge(starts.get(), total, firstLow, plan);
  }
  if (out.size() != total + kSpare) out = LargeBytes(total + kSpare);
  const std::vector<MergePart>& parts = plan.parts;
  const MergeStreamsLoop merge = MergeStreamsFor(fast);
  auto mergePart = [&](std::size_t k) {
    const MergePart& part = parts[k];
    const std::size_t from = 64 * part.word;
    merge(starts.get() + part.word, std::min(total - from, 64 * part.words), part.carry, low + part.li,
          static_cast<std::size_t>(payloadEnd - low) - part.li, high + part.hi, highCount - part.hi, out.data() + from);
  };
  if (parts.size() == 1) {
    mergePart(0);
  } else {
    RunInParts(parts.size(), 1, parts.size(), [&](std::size_t k, std::size_t, std::size_t) { mergePart(k); });
  }
  out.resize(total);
  result.bytes = std::move(out);
  return result;
}

}  // namespace

}  // namespace zelvo::separator

namespace zelvo {

Bytes EncodeSeparator(ByteSpan source) { return separator::Encode(source, 0, separator::splitChoice.Fast()); }

Bytes EncodeSeparator(ByteSpan source, std::size_t room) {
  return separator::Encode(source, room, separator::splitChoice.Fast());
}

DecodeResult DecodeSeparator(ByteSpan payload) { return separator::Decode(payload, separator::mergeChoice.Fast()); }

}  // namespace zelvo
