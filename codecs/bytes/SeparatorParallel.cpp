// The parts of Separator that run on threads: the run lengths of a large input
// written in parts and joined into one block while the parts split their bytes,
// and the run-length block of a large output read in parts, joined into one
// stream of start bits and counted for a merge in parts. Each gives the bytes
// the one-thread reader and writer of Separator.cpp give.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/bytes/Separator.h"
#include "codecs/bytes/SeparatorParts.h"
#include "core/LargePages.h"
#include "core/Parallel.h"

namespace zelvo::separator {
namespace {

// dst's bits [at, at + count) |= src's bits [0, count) (least significant bit
// first), for the bytes of dst in [fromByte, toByte) only. src may be read up to
// 8 bytes past its last bit's byte.
void OrBitsIntoBytes(std::uint8_t* dst, std::size_t at, const std::uint8_t* src, std::size_t count,
                     std::size_t fromByte, std::size_t toByte) {
  const std::size_t firstByte = std::max(fromByte, at / 8);
  const std::size_t endByte = std::min(toByte, (at + count + 7) / 8);
  std::size_t p = firstByte;
  // Whole bytes of src's bits, four at a time.
  for (; p + 4 <= endByte && 8 * p >= at && 8 * (p + 4) <= at + count; p += 4) {
    const std::size_t q = 8 * p - at;
    const auto w = static_cast<std::uint32_t>(LoadLE64(src + q / 8) >> (q % 8));
    WriteLE32(dst + p, ReadLE32At(dst + p) | w);
  }
  for (; p < endByte; ++p) {
    std::uint32_t bits = 0;
    for (std::size_t t = 0; t < 8; ++t) {
      const std::size_t d = 8 * p + t;
      if (d < at || d >= at + count) continue;
      const std::size_t q = d - at;
      bits |= static_cast<std::uint32_t>((src[q / 8] >> (q % 8)) & 1) << t;
    }
    dst[p] = static_cast<std::uint8_t>(dst[p] | bits);
  }
}

// The run-length block of a large output read in parts on threads. The parts
// after the first begin at a byte of the block where a run may or may not begin;
// each reads on from there as if one did (every bit pattern reads as some runs)
// and first notes where its first kSyncRuns runs begin. The part before it reads
// on past that byte until it reaches a run's beginning that is one of those: from
// there on both readings are the same, and the later part's runs count from that
// run on. A part writes its start bits from its own beginning, at bytes it counts
// from 0; the joins give each part's place in the output, and its bits are copied
// there. The reading agrees with DecodeRunsByLookup's: true only when no part
// gives up (no join found, a field past the block before the last part, more
// runs than the output holds) and the runs end exactly at `total` (the later runs,
// such as those of the last byte's padding, are left out).
constexpr std::size_t kSyncRuns = 256;

struct RunsPart {
  std::size_t fromBit = 0;                 // where its reading begins
  std::vector<std::size_t> syncBit;        // where its first runs begin
  std::vector<std::size_t> syncDone;       // the bytes of its runs before each
  std::unique_ptr<std::uint64_t[]> words;  // its start bits, from its own beginning
  bool ok = false;
  std::size_t endDone = 0;  // the bytes of its runs up to its end
  std::size_t join = 0;     // its end: the next part's syncBit[join]
};

// Reads one part: from part.fromBit to the join with `next` (nullptr for the last
// part: to the block's end). `limit` bounds the bytes its runs may cover; its
// words have room for limit / 64 + 4.
void ReadRunsPart(const std::uint8_t* block, std::size_t x, RunsPart& part, const RunsPart* next, std::size_t limit) {
  const auto& table = RunLookup();
  const std::uint8_t* blockEnd = block + x;
  StartBitWriter writer(part.words.get());
  std::size_t bp = part.fromBit;
  std::size_t done = 0;
  // The lookups stop 16 bytes before the next part's beginning; the rest is read
  // run by run, each run's beginning compared with the next part's.
  const std::size_t fastEnd = next == nullptr ? x : (next->fromBit / 8 > 16 ? next->fromBit / 8 - 16 : 0);
  std::size_t candidate = 0;
  constexpr std::size_t kFourLookups = 4 * 32;
  for (;;) {
    if (next != nullptr && bp >= next->fromBit) {
      while (candidate < next->syncBit.size() && next->syncBit[candidate] < bp) ++candidate;
      if (candidate == next->syncBit.size()) return;  // no join
      if (next->syncBit[candidate] == bp) {
        part.join = candidate;
        break;
      }
    }
    const std::uint8_t* ptr = block + (bp >> 3);
    if (blockEnd - ptr >= 8 && static_cast<std::size_t>(ptr - block) + 8 < fastEnd && limit - done > kFourLookups) {
      bp = LookupRuns(table, block, bp, writer, [&](const std::uint8_t* at) {
        return blockEnd - at >= 8 && static_cast<std::size_t>(at - block) + 8 < fastEnd &&
               limit - writer.Done() > kFourLookups;
      });
      done = writer.Done();
      if (next != nullptr && bp >= next->fromBit) continue;
    }
    std::size_t length = 0;
    if (!ReadOneRun(block, x, bp, length)) {
      if (next != nullptr) return;  // a field past the block before the last part
      break;
    }
    if (length > limit - done) return;
    writer.PutRun(length);
    done += length;
  }
  writer.Finish();
  part.endDone = done;
  part.ok = true;
}

void CountMergePart(const std::uint64_t* starts, std::size_t total, MergePlan& plan, std::size_t k) {
  std::uint64_t carry = 0;
  std::size_t sum = 0;
  const std::size_t end = plan.parts[k].word + plan.parts[k].words;
  for (std::size_t j = plan.parts[k].word; j < end; ++j) {
    std::uint64_t kind = KindWord(starts[j], carry);
    carry = 0 - (kind >> 63);
    if (total - 64 * j < 64) kind &= (1ULL << (total - 64 * j)) - 1;
    sum += BitCount(kind);
  }
  plan.highs[k] = sum;
  plan.after[k] = carry;
}

// dst's bits [d, d + len) |= src's bits [s, s + len); src has a readable word
// after the one of its last bit.
void OrBits(std::uint64_t* dst, std::size_t d, const std::uint64_t* src, std::size_t s, std::size_t len) {
  while (len > 0) {
    const std::size_t offset = d & 63;
    const std::size_t take = std::min<std::size_t>(64 - offset, len);
    const std::size_t w = s >> 6;
    const std::size_t o = s & 63;
    std::uint64_t bits = src[w] >> o;
    if (o != 0) bits |= src[w + 1] << (64 - o);
    if (take < 64) bits &= (std::uint64_t{1} << take) - 1;
    dst[d >> 6] |= bits << offset;
    d += take;
    s += take;
    len -= take;
  }
}

}  // namespace

// `part.bytes` is made on the calling thread, where a failed allocation can be
// reported.
void WriteRunPart(const std::uint8_t* b, RunPart& part) {
  RunLengthWriter writer(part.bytes.get());
  std::size_t i = part.from;
  std::uint64_t previousTop = i == 0 ? b[0] >> 7 : b[i - 1] >> 7;
  if (i == 0) {
    part.hasChange = true;  // the first part's runs begin at its start
  } else {
    // The first change, a mask of 64 bytes at a time.
    for (; part.to - i >= 64; i += 64) {
      const std::uint64_t top = TopBits64(b + i);
      const std::uint64_t change = top ^ ((top << 1) | previousTop);
      if (change != 0) {
        part.hasChange = true;
        part.firstChange = i + static_cast<std::size_t>(__builtin_ctzll(change));
        break;
      }
      part.highCount += BitCount(top);
      previousTop = top >> 63;
    }
    for (; !part.hasChange && i < part.to; ++i) {
      const std::uint64_t top = b[i] >> 7;
      if (top != previousTop) {
        part.hasChange = true;
        part.firstChange = i;
        break;
      }
      part.highCount += top;
    }
    if (!part.hasChange) return;
  }
  part.runStart = part.firstChange;
  part.ok = WriteRunsOfRange(b, i, part.to, part.runStart, previousTop, writer, part.highCount);
  part.bits = writer.Bits();
  writer.Finish();
}

bool PlanRunBlock(const std::uint8_t* b, std::size_t n, RunBlockPlan& plan) {
  // Each part begins on a 64-byte step.
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t partCount = PartsFor(n, kPartBytes, kMaxParts);
  std::vector<RunPart>& parts = plan.parts;
  parts.resize(partCount);
  for (std::size_t k = 0; k < partCount; ++k) {
    parts[k].from = k * ((n / partCount) & ~std::size_t{63});
    parts[k].to = k + 1 == partCount ? n : (k + 1) * ((n / partCount) & ~std::size_t{63});
    parts[k].bytes.reset(new std::uint8_t[(parts[k].to - parts[k].from) / 4 + 24]);
  }
  if (partCount == 1) {
    WriteRunPart(b, parts[0]);
  } else {
    RunInParts(partCount, 1, partCount, [&](std::size_t k, std::size_t, std::size_t) { WriteRunPart(b, parts[k]); });
  }
  std::vector<std::uint32_t>& joins = plan.joins;
  joins.assign(partCount + 1, 0);
  plan.partFrom.assign(partCount + 1, n);
  plan.partHighs.assign(partCount, 0);
  std::size_t bits = 0;
  std::size_t runStart = 0;
  std::size_t highCount = 0;
  for (std::size_t k = 0; k < partCount; ++k) {
    const RunPart& part = parts[k];
    if (!part.ok) return false;
    plan.partFrom[k] = part.from;
    plan.partHighs[k] = part.highCount;
    highCount += part.highCount;
    if (!part.hasChange) continue;
    if (k > 0) {
      const std::size_t value = part.firstChange - runStart - 1;
      if (value >= kSeparatorMaxRun) return false;
      joins[k] = static_cast<std::uint32_t>(value);
      bits += RunLengthWriter::Width(joins[k]);
    }
    bits += part.bits;
    runStart = part.runStart;
  }
  if (n - runStart - 1 >= kSeparatorMaxRun) return false;
  joins[partCount] = static_cast<std::uint32_t>(n - runStart - 1);
  bits += RunLengthWriter::Width(joins[partCount]);
  plan.blockLength = (bits + 7) / 8;
  plan.highCount = highCount;
  plan.bitAt.assign(partCount + 1, 0);
  plan.joinAt.assign(partCount + 1, 0);
  std::size_t at = 0;
  for (std::size_t k = 0; k < partCount; ++k) {
    if (!parts[k].hasChange) continue;
    if (k > 0) {
      plan.joinAt[k] = at;
      at += RunLengthWriter::Width(joins[k]);
    }
    plan.bitAt[k] = at;
    at += parts[k].bits;
  }
  plan.joinAt[partCount] = at;
  return true;
}

void WriteBlockAndSplitInParts(const RunBlockPlan& plan, const std::uint8_t* b, std::uint8_t* block, std::uint8_t* low,
                               std::uint8_t* high, SplitStreamsLoop split) {
  const std::vector<RunPart>& parts = plan.parts;
  const std::size_t partCount = parts.size();
  const std::size_t blockLength = plan.blockLength;
  std::vector<std::size_t> highsBefore(partCount + 1, 0);
  for (std::size_t k = 1; k <= partCount; ++k) highsBefore[k] = highsBefore[k - 1] + plan.partHighs[k - 1];
  RunInParts(partCount, 1, partCount, [&](std::size_t k, std::size_t, std::size_t) {
    // The part's whole bytes of the block; the bytes it shares with a join
    // are joined below.
    const std::size_t bitAt = plan.bitAt[k];
    if (parts[k].hasChange)
      OrBitsIntoBytes(block, bitAt, parts[k].bytes.get(), parts[k].bits, (bitAt + 7) / 8, (bitAt + parts[k].bits) / 8);
    // Each part begins in the streams after the bytes of the parts before it.
    const std::size_t from = plan.partFrom[k];
    const std::size_t bytes = plan.partFrom[k + 1] - from;
    split(b + from, bytes, low + (from - highsBefore[k]), bytes - plan.partHighs[k], high + highsBefore[k],
          plan.partHighs[k]);
  });
  for (std::size_t k = 0; k <= partCount; ++k) {
    if (k < partCount && !parts[k].hasChange) continue;
    if (k < partCount) {
      const std::size_t bitAt = plan.bitAt[k];
      const std::size_t end = bitAt + parts[k].bits;
      OrBitsIntoBytes(block, bitAt, parts[k].bytes.get(), parts[k].bits, 0, (bitAt + 7) / 8);
      OrBitsIntoBytes(block, bitAt, parts[k].bytes.get(), parts[k].bits, std::max(end / 8, (bitAt + 7) / 8),
                      blockLength);
    }
    if (k > 0) {
      std::uint8_t code[24] = {};
      RunLengthWriter writer(code);
      writer.Save(plan.joins[k]);
      const std::size_t width = writer.Bits();
      writer.Finish();
      OrBitsIntoBytes(block, plan.joinAt[k], code, width, 0, blockLength);
    }
  }
}

void DivideMerge(std::size_t total, MergePlan& plan) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t words = (total + 63) / 64;
  const std::size_t count = PartsFor(total, kPartBytes, kMaxParts);
  plan.parts.assign(count, MergePart{});
  plan.highs.assign(count, 0);
  plan.after.assign(count, 0);
  for (std::size_t k = 0; k < count; ++k) {
    plan.parts[k].word = k * (words / count);
    plan.parts[k].words = (k + 1 == count ? words : (k + 1) * (words / count)) - plan.parts[k].word;
  }
}

// Where each part begins in the streams; returns the number of high bytes the
// start bits give.
std::size_t FinishMergePlan(std::size_t total, bool firstLow, MergePlan& plan) {
  std::uint64_t carry = firstLow ? 0 : ~0ULL;
  std::size_t hi = 0;
  for (std::size_t k = 0; k < plan.parts.size(); ++k) {
    MergePart& part = plan.parts[k];
    const std::size_t bytes = std::min(total - 64 * part.word, 64 * part.words);
    part.carry = carry;
    part.hi = hi;
    part.li = 64 * part.word - hi;
    hi += carry != 0 ? bytes - plan.highs[k] : plan.highs[k];
    carry ^= plan.after[k];
  }
  return hi;
}

// The plan of the merge from start bits already there, counted a part at a time
// on the parts' threads.
std::size_t PlanMerge(const std::uint64_t* starts, std::size_t total, bool firstLow, MergePlan& plan) {
  DivideMerge(total, plan);
  const std::size_t count = plan.parts.size();
  if (count == 1) {
    CountMergePart(starts, total, plan, 0);
  } else {
    RunInParts(count, 1, count,
               [&](std::size_t k, std::size_t, std::size_t) { CountMergePart(starts, total, plan, k); });
  }
  return FinishMergePlan(total, firstLow, plan);
}

// The start bits of a large output by ReadRunsPart on up to four threads, then
// copied to their places and counted for the merge (`plan`, divided beforehand),
// a range of words per thread, so that every word of `starts` up to the output's
// end is written (nothing needs to be zeroed first). `output` is made (outputSize
// bytes) on the calling thread while the parts are read. False where
// DecodeRunsByLookup would be false, and also when the parts give up; the caller
// then reads the block in one part.
bool DecodeRunsInParts(const std::uint8_t* block, std::size_t x, std::size_t total, std::uint64_t* starts,
                       MergePlan& plan, Bytes& output, std::size_t outputSize) {
  constexpr std::size_t kPartBytes = std::size_t{2} << 20;
  constexpr std::size_t kMinPartBlock = std::size_t{64} << 10;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t count = std::min(PartsFor(total, kPartBytes, kMaxParts), x / kMinPartBlock);
  if (count < 2 || plan.parts.size() < 2) return false;
  const std::size_t limit = total + 64;
  std::vector<RunsPart> parts(count);
  for (std::size_t k = 0; k < count; ++k) {
    RunsPart& part = parts[k];
    part.fromBit = 8 * (k * (x / count));
    part.words.reset(new std::uint64_t[limit / 64 + 4]);
    if (k == 0) continue;
    // Where its first runs begin.
    std::size_t bp = part.fromBit;
    std::size_t done = 0;
    for (std::size_t r = 0; r < kSyncRuns; ++r) {
      part.syncBit.push_back(bp);
      part.syncDone.push_back(done);
      std::size_t length = 0;
      if (!ReadOneRun(block, x, bp, length) || length > limit - done) break;
      done += length;
    }
  }
  RunInParts(count, 1, count, [&](std::size_t k, std::size_t, std::size_t) {
    if (k == 0) output = LargeBytes(outputSize);
    ReadRunsPart(block, x, parts[k], k + 1 < count ? &parts[k + 1] : nullptr, limit);
  });
  // Each part's runs after its join with the part before: the output bytes
  // (place, place + length] they end in, from its own byte `from` on.
  std::size_t at = 0;       // the output byte the part's first counted run begins after
  std::size_t skipped = 0;  // the bytes of the part's runs before that run
  std::vector<std::size_t> placeOf(count), fromOf(count), lengthOf(count);
  for (std::size_t k = 0; k < count; ++k) {
    const RunsPart& part = parts[k];
    if (!part.ok || part.endDone < skipped) return false;
    const std::size_t covered = part.endDone - skipped;
    placeOf[k] = at;
    fromOf[k] = skipped;
    lengthOf[k] = at >= total ? 0 : std::min(covered, total - at);
    at += covered;
    if (k + 1 < count) skipped = parts[k + 1].syncDone[part.join];
  }
  if (at < total) return false;
  // A run must end on the output's last byte (bit `total`).
  bool endsExactly = false;
  for (std::size_t k = 0; k < count; ++k) {
    if (lengthOf[k] == 0 || placeOf[k] + lengthOf[k] != total) continue;
    const std::size_t bit = fromOf[k] + lengthOf[k];
    endsExactly = ((parts[k].words[bit / 64] >> (bit % 64)) & 1) != 0;
  }
  if (!endsExactly) return false;
  // Output bits 1 ... total; bit 0 and those past the end are zero.
  RunInParts(plan.parts.size(), 1, plan.parts.size(), [&](std::size_t m, std::size_t, std::size_t) {
    const std::size_t first = plan.parts[m].word;
    const std::size_t end = first + plan.parts[m].words + (m + 1 == plan.parts.size() ? 2 : 0);
    std::memset(starts + first, 0, 8 * (end - first));
    for (std::size_t k = 0; k < count; ++k) {
      // The part's bits (placeOf + 1 ... placeOf + lengthOf) within these words.
      const std::size_t lo = std::max(placeOf[k] + 1, 64 * first);
      const std::size_t hi = std::min(placeOf[k] + lengthOf[k] + 1, 64 * end);
      if (lengthOf[k] == 0 || lo >= hi) continue;
      OrBits(starts, lo, parts[k].words.get(), fromOf[k] + (lo - placeOf[k]), hi - lo);
    }
    CountMergePart(starts, total, plan, m);
  });
  return true;
}

}  // namespace zelvo::separator
