#include "codecs/group/modGroupCompress.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/group/modCompX100Hybrid.h"
#include "codecs/group/modCompress100.h"
#include "codecs/group/modCompress128.h"
#include "codecs/group/modCompress64.h"
#include "core/ByteIO.h"

namespace zelvo {

namespace {

constexpr std::size_t kHeaderLength = 12;

enum class Packer { Bits6, Base100, Hybrid, Bits7 };

struct GroupParams {
  std::size_t unit;        // B: values per packed block
  std::size_t blockBytes;  // bytes per packed block (0 for the hybrid code)
  int span;                // C: largest minus smallest value of a group
  std::size_t minLength;   // M = 4B
  Packer packer;
};

std::optional<GroupParams> ParamsOf(FormatType tag) {
  switch (TypeByteOf(tag)) {
    case 0x40:
      return GroupParams{4, 3, 63, 16, Packer::Bits6};
    case 0x41:
      return GroupParams{6, 5, 99, 24, Packer::Base100};
    case 0x42:
      return GroupParams{6, 0, 99, 24, Packer::Hybrid};
    case 0x43:
      return GroupParams{8, 7, 127, 32, Packer::Bits7};
    default:
      return std::nullopt;
  }
}

struct Group {
  std::size_t start;
  std::size_t length;
  std::size_t packedBytes;  // base byte included
  std::uint8_t lo;
  bool baseStored;
};

// Which candidate starts begin a group. A run from p reaches M bytes exactly when
// s[p ... p + M - 1] spans at most C (a longer run only adds bytes), so the scan
// needs, per start, the largest and smallest value of the M bytes from it. They
// are found a chunk of starts at a time by doubling the window (2, 4, 8, 16, then
// 24 or 32 bytes), in loops the compiler turns into vector code; the cost per
// start does not depend on where earlier runs ended.
class BandWindows {
 public:
  static constexpr std::size_t kChunk = 16384;

  BandWindows(ByteSpan source, std::size_t windowLength, int span) : s_(source), m_(windowLength), span_(span) {
    for (auto* buffer : {&aMax_, &aMin_, &bMax_, &bMin_, &cMax_, &cMin_, &fit_}) buffer->resize(kChunk + 32);
  }

  // Prepares the starts from ... from + count - 1 (count <= kChunk); the window of
  // the last one must lie inside the source.
  void Prepare(std::size_t from, std::size_t count) {
    count_ = count;
    const std::uint8_t* in = s_.data() + from;
    const std::size_t len = count + m_ - 1;
    Widen(in, in, in + 1, in + 1, len - 1, aMax_, aMin_);                                           // 2
    Widen(aMax_.data(), aMin_.data(), aMax_.data() + 2, aMin_.data() + 2, len - 3, bMax_, bMin_);   // 4
    Widen(bMax_.data(), bMin_.data(), bMax_.data() + 4, bMin_.data() + 4, len - 7, cMax_, cMin_);   // 8
    Widen(cMax_.data(), cMin_.data(), cMax_.data() + 8, cMin_.data() + 8, len - 15, aMax_, aMin_);  // 16
    if (m_ == 16) {
      max_ = aMax_.data();
      min_ = aMin_.data();
    } else {
      // 24 = 16 + 8 (the 8-wide windows are still in c), 32 = 16 + 16.
      const std::uint8_t* tailMax = m_ == 24 ? cMax_.data() : aMax_.data();
      const std::uint8_t* tailMin = m_ == 24 ? cMin_.data() : aMin_.data();
      Widen(aMax_.data(), aMin_.data(), tailMax + 16, tailMin + 16, count, bMax_, bMin_);
      max_ = bMax_.data();
      min_ = bMin_.data();
    }
    std::uint8_t* fit = fit_.data();
    const int span = span_;
    for (std::size_t i = 0; i < count; ++i) fit[i] = (max_[i] - min_[i] <= span) ? 1 : 0;
  }

  // The first prepared start at index i or later whose window spans at most C,
  // or the count of prepared starts when there is none.
  std::size_t NextFit(std::size_t i) const {
    if (i >= count_) return count_;
    const void* hit = std::memchr(fit_.data() + i, 1, count_ - i);
    return hit == nullptr ? count_ : static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - fit_.data());
  }

  std::uint8_t Lo(std::size_t i) const { return min_[i]; }
  std::uint8_t Hi(std::size_t i) const { return max_[i]; }

 private:
  static void Widen(const std::uint8_t* xMax, const std::uint8_t* xMin, const std::uint8_t* yMax,
                    const std::uint8_t* yMin, std::size_t n, Bytes& outMax, Bytes& outMin) {
    std::uint8_t* dMax = outMax.data();
    for (std::size_t i = 0; i < n; ++i) dMax[i] = std::max(xMax[i], yMax[i]);
    std::uint8_t* dMin = outMin.data();
    for (std::size_t i = 0; i < n; ++i) dMin[i] = std::min(xMin[i], yMin[i]);
  }

  ByteSpan s_;
  std::size_t m_;
  int span_;
  std::size_t count_ = 0;
  Bytes aMax_, aMin_, bMax_, bMin_, cMax_, cMin_, fit_;
  const std::uint8_t* max_ = nullptr;
  const std::uint8_t* min_ = nullptr;
};

// Extends a group whose first M bytes span lo ... hi as far as its band allows:
// a byte is taken while the largest minus the smallest value stays at most C
// (signed arithmetic: hi - C may be negative), at most kMaxGroupLength bytes in
// all. Sixteen bytes are taken at once when all of them fit; otherwise the block
// holds the byte that ends the run and is walked byte by byte.
std::size_t ExtendGroup(ByteSpan s, std::size_t start, std::size_t m, int span, int& lo, int& hi) {
  const std::uint8_t* in = s.data();
  const std::size_t limit = std::min(s.size(), start + kMaxGroupLength);
  std::size_t q = start + m;
  while (q < limit) {
    if (limit - q >= 16) {
      std::uint8_t blockMax = 0;
      std::uint8_t blockMin = 255;
      for (std::size_t j = 0; j < 16; ++j) {
        blockMax = std::max(blockMax, in[q + j]);
        blockMin = std::min(blockMin, in[q + j]);
      }
      const int newHi = std::max<int>(hi, blockMax);
      const int newLo = std::min<int>(lo, blockMin);
      if (newHi - newLo <= span) {
        hi = newHi;
        lo = newLo;
        q += 16;
        continue;
      }
    }
    for (; q < limit; ++q) {
      const int b = in[q];
      if (b < hi - span || b > lo + span) break;
      if (b > hi) {
        hi = b;
      } else if (b < lo) {
        lo = b;
      }
    }
    break;
  }
  return q - start;
}

std::size_t PackedValueBytes(const GroupParams& prm, ByteSpan values, std::uint8_t base) {
  if (prm.packer == Packer::Hybrid) return X100HybridPackedLength(values, base);
  return values.size() / prm.unit * prm.blockBytes;
}

void PackValues(const GroupParams& prm, ByteSpan values, std::uint8_t base, std::span<std::uint8_t> out) {
  switch (prm.packer) {
    case Packer::Bits6:
      Pack64Blocks(values, base, out);
      break;
    case Packer::Base100:
      Pack100Blocks(values, base, out);
      break;
    case Packer::Hybrid:
      PackX100Hybrid(values, base, out);
      break;
    case Packer::Bits7:
      Pack128Blocks(values, base, out);
      break;
  }
}

// The groups of the candidate scan, in order. A start p is tried only while
// p <= N - M - 1; a start without a group moves on to p + 1, a group moves on to
// the byte after it.
std::vector<Group> FindGroups(ByteSpan s, const GroupParams& prm) {
  std::vector<Group> groups;
  const std::size_t n = s.size();
  const std::size_t m = prm.minLength;
  if (n < m + 1) return groups;
  const std::size_t lastStart = n - m - 1;
  BandWindows windows(s, m, prm.span);
  std::size_t p = 0;
  while (p <= lastStart) {
    const std::size_t chunkStart = p;
    const std::size_t count = std::min(BandWindows::kChunk, lastStart + 1 - p);
    windows.Prepare(chunkStart, count);
    std::size_t i = 0;
    for (;;) {
      i = windows.NextFit(i);
      if (i == count) {
        p = chunkStart + count;
        break;
      }
      const std::size_t start = chunkStart + i;
      int lo = windows.Lo(i);
      int hi = windows.Hi(i);
      const std::size_t h = ExtendGroup(s, start, m, prm.span, lo, hi);
      Group g{start, h, 0, static_cast<std::uint8_t>(lo), hi >= prm.span};
      const std::uint8_t base = g.baseStored ? g.lo : 0;
      g.packedBytes = (g.baseStored ? 1 : 0) + PackedValueBytes(prm, s.subspan(start, h - h % prm.unit), base);
      groups.push_back(g);
      p = start + h;
      if (p >= chunkStart + count) break;
      i = p - chunkStart;
    }
  }
  return groups;
}

// memcpy that accepts an empty stretch (whose pointer may be null).
inline void CopyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
  if (n != 0) std::memcpy(dst, src, n);
}

struct Streams {
  ByteSpan control, packed, literal, remainder;
};

}  // namespace

namespace {

Bytes BuildPayload(ByteSpan source, FormatType tag, bool refuseLonger) {
  const std::optional<GroupParams> params = ParamsOf(tag);
  if (!params || source.size() > kMaxBufferLength) return {};
  const GroupParams& prm = *params;
  const std::size_t n = source.size();
  const std::vector<Group> groups = FindGroups(source, prm);
  // Without a group the payload is 12 header bytes, a count and every input byte.
  if (groups.empty() && refuseLonger) return {};

  // Control stream, and the lengths of the other streams, before anything is packed.
  Bytes control;
  control.reserve(groups.size() * 4 + 5);
  std::size_t done = 0;
  std::size_t packedLength = 0;
  std::size_t remainderLength = 0;
  for (const Group& g : groups) {
    const std::size_t literals = g.start - done;
    if (literals > static_cast<std::size_t>(kStoredNumberMax)) return {};
    AppendStoredNumber(control, static_cast<std::int32_t>(literals));  // literal count (stored number)
    AppendStoredNumber(control, static_cast<std::int32_t>(2 * g.length + (g.baseStored ? 1 : 0)));  // group code
    packedLength += g.packedBytes;
    remainderLength += g.length % prm.unit;
    done = g.start + g.length;
  }
  if (done < n) {
    if (n - done > static_cast<std::size_t>(kStoredNumberMax)) return {};
    AppendStoredNumber(control, static_cast<std::int32_t>(n - done));  // final literal count
  }
  std::size_t literalLength = n;
  for (const Group& g : groups) literalLength -= g.length;
  const std::size_t total = kHeaderLength + control.size() + packedLength + literalLength + remainderLength;
  if (refuseLonger && total > n) return {};

  Bytes out(total);
  std::uint8_t* base = out.data();
  WriteLE32(base + 0, static_cast<std::uint32_t>(control.size()));  // control stream length
  WriteLE32(base + 4, static_cast<std::uint32_t>(packedLength));    // packed stream length
  WriteLE32(base + 8, static_cast<std::uint32_t>(literalLength));   // literal stream length
  std::memcpy(base + kHeaderLength, control.data(), control.size());
  std::uint8_t* packed = base + kHeaderLength + control.size();
  std::uint8_t* literal = packed + packedLength;
  std::uint8_t* remainder = literal + literalLength;
  const std::uint8_t* in = source.data();
  done = 0;
  for (const Group& g : groups) {
    CopyBytes(literal, in + done, g.start - done);  // literal bytes before the group
    literal += g.start - done;
    std::uint8_t groupBase = 0;
    if (g.baseStored) {
      groupBase = g.lo;
      *packed++ = groupBase;  // base byte
    }
    const std::size_t m = g.length % prm.unit;
    const std::size_t k = g.length - m;
    const std::size_t valueBytes = g.packedBytes - (g.baseStored ? 1 : 0);
    PackValues(prm, source.subspan(g.start, k), groupBase, std::span<std::uint8_t>(packed, valueBytes));
    packed += valueBytes;
    CopyBytes(remainder, in + g.start + k, m);  // the group's last h mod B bytes, unchanged
    remainder += m;
    done = g.start + g.length;
  }
  if (done < n) CopyBytes(literal, in + done, n - done);  // literal bytes after the last group
  return out;
}

}  // namespace

Bytes GroupPayload(ByteSpan source, FormatType tag) { return BuildPayload(source, tag, false); }

Bytes GroupCompress(ByteSpan source, FormatType tag) { return BuildPayload(source, tag, true); }

namespace {

// Walks the control stream. Without `out` it checks every count and code against
// the bytes left in their streams and returns the decoded length; with `out`
// (sized by the first walk) it writes the bytes.
DecodeResult WalkControl(const Streams& st, const GroupParams& prm, std::uint8_t* out, std::size_t& total) {
  std::size_t cpos = 0, ppos = 0, lpos = 0, rpos = 0;
  std::size_t length = 0;
  bool literalNext = true;
  do {
    std::int32_t value = 0;
    if (!ReadStoredNumberAt(st.control, cpos, value))
      return DecodeResult::Bad("the control stream ends inside a stored number");
    const auto v = static_cast<std::size_t>(value);
    if (literalNext) {
      // literal count (stored number)
      if (out == nullptr && v > st.literal.size() - lpos)
        return DecodeResult::Bad("a literal count runs past the end of the literal stream");
      if (out != nullptr) CopyBytes(out + length, st.literal.data() + lpos, v);
      lpos += v;
      length += v;
    } else {
      // group code (stored number): 2h, or 2h + 1 with a base byte
      const std::size_t h = v / 2;
      const bool baseStored = (v & 1) != 0;
      const std::size_t m = h % prm.unit;
      const std::size_t k = h - m;
      const std::size_t packedBytes = k / prm.unit * prm.blockBytes;
      if (out == nullptr) {
        if (baseStored && ppos == st.packed.size())
          return DecodeResult::Bad("the packed stream ends before a group's base byte");
        if (packedBytes > st.packed.size() - ppos - (baseStored ? 1 : 0))
          return DecodeResult::Bad("the packed stream ends inside a group");
        if (m > st.remainder.size() - rpos) return DecodeResult::Bad("the remainder stream ends inside a group");
      }
      std::uint8_t base = 0;
      if (baseStored) base = st.packed[ppos++];  // base byte
      if (out != nullptr) {
        const ByteSpan blocks = st.packed.subspan(ppos, packedBytes);
        const std::span<std::uint8_t> values(out + length, k);
        switch (prm.packer) {
          case Packer::Bits6:
            Unpack64Blocks(blocks, base, values);
            break;
          case Packer::Base100:
            if (!Unpack100Blocks(blocks, base, values))
              return DecodeResult::Bad("a base-100 block holds 10^12 or more");
            break;
          case Packer::Bits7:
            Unpack128Blocks(blocks, base, values);
            break;
          case Packer::Hybrid:
            break;  // never reached: the hybrid code has no decoder
        }
        CopyBytes(out + length + k, st.remainder.data() + rpos, m);
      }
      ppos += packedBytes;
      rpos += m;
      length += h;
    }
    if (length > kMaxBufferLength)
      return DecodeResult::TooBig("the decoded data would be longer than 2,147,483,647 bytes");
    literalNext = !literalNext;
  } while (cpos != st.control.size());
  total = length;
  return DecodeResult::Ok({});
}

}  // namespace

DecodeResult GroupDeCompress(ByteSpan payload, FormatType tag) {
  const std::optional<GroupParams> params = ParamsOf(tag);
  if (!params || params->packer == Packer::Hybrid) return DecodeResult::Bad("this method has no decoder");
  if (payload.size() < kHeaderLength) return DecodeResult::Bad("the payload is shorter than its 12-byte header");
  const std::int32_t controlLength = ReadLE32Signed(payload, 0);  // control stream length
  const std::int32_t packedLength = ReadLE32Signed(payload, 4);   // packed stream length
  const std::int32_t literalLength = ReadLE32Signed(payload, 8);  // literal stream length
  if (controlLength < 0 || packedLength < 0 || literalLength < 0)
    return DecodeResult::Bad("a stream length is negative");
  std::size_t left = payload.size() - kHeaderLength;
  if (static_cast<std::size_t>(controlLength) > left)
    return DecodeResult::Bad("the control stream length runs past the payload");
  left -= static_cast<std::size_t>(controlLength);
  if (static_cast<std::size_t>(packedLength) > left)
    return DecodeResult::Bad("the packed stream length runs past the payload");
  left -= static_cast<std::size_t>(packedLength);
  if (static_cast<std::size_t>(literalLength) > left)
    return DecodeResult::Bad("the literal stream length runs past the payload");
  if (controlLength == 0) return DecodeResult::Bad("the control stream is empty");

  Streams st;
  std::size_t pos = kHeaderLength;
  st.control = payload.subspan(pos, static_cast<std::size_t>(controlLength));
  pos += static_cast<std::size_t>(controlLength);
  st.packed = payload.subspan(pos, static_cast<std::size_t>(packedLength));
  pos += static_cast<std::size_t>(packedLength);
  st.literal = payload.subspan(pos, static_cast<std::size_t>(literalLength));
  pos += static_cast<std::size_t>(literalLength);
  st.remainder = payload.subspan(pos);

  std::size_t total = 0;
  DecodeResult checked = WalkControl(st, *params, nullptr, total);
  if (checked.status != DecodeStatus::Ok) return checked;
  Bytes out(total);
  DecodeResult written = WalkControl(st, *params, out.data(), total);
  if (written.status != DecodeStatus::Ok) return written;
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
