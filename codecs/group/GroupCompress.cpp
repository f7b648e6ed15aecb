#include "codecs/group/GroupCompress.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "codecs/group/X100Hybrid.h"
#include "codecs/group/Compress100.h"
#include "codecs/group/Compress128.h"
#include "codecs/group/Compress64.h"
#include "core/ByteIO.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

constexpr std::size_t kHeaderLength = 12;

enum class Packer { Bits6, Base100, Hybrid, Bits7 };

struct GroupParams {
  std::size_t unit;       // B: values per packed block
  int span;               // C: largest minus smallest value of a group
  std::size_t minLength;  // M = 4B
  Packer packer;
};

std::optional<GroupParams> ParamsOf(FormatType tag) {
  switch (TypeByteOf(tag)) {
    case 0x40:
      return GroupParams{4, 63, 16, Packer::Bits6};
    case 0x41:
      return GroupParams{6, 99, 24, Packer::Base100};
    case 0x42:
      return GroupParams{6, 99, 24, Packer::Hybrid};
    case 0x43:
      return GroupParams{8, 127, 32, Packer::Bits7};
    default:
      return std::nullopt;
  }
}

// h mod B with B known to the compiler: a division by a runtime value would cost
// more than the rest of a short group's bookkeeping.
inline std::size_t TailOf(std::size_t h, std::size_t unit) {
  switch (unit) {
    case 4:
      return h % 4;
    case 6:
      return h % 6;
    default:
      return h % 8;
  }
}

// Bytes of the packed blocks of k values (k a multiple of B); not for the hybrid code.
inline std::size_t BlockBytesOf(std::size_t k, const GroupParams& prm) {
  switch (prm.unit) {
    case 4:
      return k / 4 * 3;
    case 6:
      return k / 6 * 5;
    default:
      return k / 8 * 7;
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
// start does not depend on where earlier runs ended. The same windows extend a
// group M bytes at a time.
class BandWindows {
 public:
  static constexpr std::size_t kChunk = 4096;

  // Windows exist for the starts 0 ... lastStart; the window of lastStart ends
  // inside the source.
  BandWindows(ByteSpan source, std::size_t windowLength, int span, std::size_t lastStart)
      : s_(source), m_(windowLength), span_(static_cast<std::uint8_t>(span)), lastStart_(lastStart) {
    for (auto* buffer : {&aMax_, &aMin_, &bMax_, &bMin_, &cMax_, &cMin_, &fit_}) buffer->resize(kChunk + 32);
  }

  // Makes the windows of the chunk holding `pos` (pos <= lastStart) available.
  void Cover(std::size_t pos) {
    if (pos >= begin_ && pos - begin_ < count_) return;
    Prepare(pos, std::min(kChunk, lastStart_ + 1 - pos));
  }

  // Moves pos to the first start at pos or later, within the covered chunk, whose
  // window spans at most C and returns true; or to the end of the chunk and
  // returns false. Needs Cover(pos).
  bool NextFit(std::size_t& pos) const {
    const std::size_t i = pos - begin_;
    const void* hit = std::memchr(fit_.data() + i, 1, count_ - i);
    if (hit == nullptr) {
      pos = begin_ + count_;
      return false;
    }
    pos = begin_ + static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - fit_.data());
    return true;
  }

  // Smallest and largest value of s[pos ... pos + M - 1]. Need Cover(pos).
  std::uint8_t Lo(std::size_t pos) const { return min_[pos - begin_]; }
  std::uint8_t Hi(std::size_t pos) const { return max_[pos - begin_]; }

 private:
  void Prepare(std::size_t from, std::size_t count) {
    begin_ = from;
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
    const std::uint8_t* mx = max_;
    const std::uint8_t* mn = min_;
    std::uint8_t* fit = fit_.data();
    const std::uint8_t span = span_;
    for (std::size_t i = 0; i < count; ++i) fit[i] = static_cast<std::uint8_t>(mx[i] - mn[i]) <= span ? 1 : 0;
  }

  static void Widen(const std::uint8_t* xMax, const std::uint8_t* xMin, const std::uint8_t* yMax,
                    const std::uint8_t* yMin, std::size_t n, Bytes& outMax, Bytes& outMin) {
    std::uint8_t* dMax = outMax.data();
    for (std::size_t i = 0; i < n; ++i) dMax[i] = std::max(xMax[i], yMax[i]);
    std::uint8_t* dMin = outMin.data();
    for (std::size_t i = 0; i < n; ++i) dMin[i] = std::min(xMin[i], yMin[i]);
  }

  ByteSpan s_;
  std::size_t m_;
  std::uint8_t span_;
  std::size_t lastStart_;
  std::size_t begin_ = 0;
  std::size_t count_ = 0;
  Bytes aMax_, aMin_, bMax_, bMin_, cMax_, cMin_, fit_;
  const std::uint8_t* max_ = nullptr;
  const std::uint8_t* min_ = nullptr;
};

std::size_t PackedValueBytes(const GroupParams& prm, ByteSpan values, std::uint8_t base) {
  if (prm.packer == Packer::Hybrid) return X100HybridPackedLength(values, base);
  return BlockBytesOf(values.size(), prm);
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
// the byte after it. A group takes bytes while its largest minus smallest value
// stays at most C (signed arithmetic: hi - C may be negative), at most
// kMaxGroupLength bytes (kMaxBasedGroupLength when its base byte is stored): M bytes at a time while a whole window fits the band,
// then byte by byte up to the byte that ends it.
std::vector<Group> FindGroups(ByteSpan s, const GroupParams& prm) {
  std::vector<Group> groups;
  const std::size_t n = s.size();
  const std::size_t m = prm.minLength;
  const int span = prm.span;
  if (n < m + 1) return groups;
  const std::size_t lastStart = n - m - 1;
  BandWindows windows(s, m, span, lastStart);
  const std::uint8_t* in = s.data();
  std::size_t p = 0;
  while (p <= lastStart) {
    windows.Cover(p);
    if (!windows.NextFit(p)) continue;  // p is now the end of the chunk
    const std::size_t start = p;
    int lo = windows.Lo(start);
    int hi = windows.Hi(start);
    const std::size_t limit = std::min(n, start + kMaxGroupLength);
    std::size_t q = start + m;
    while (q <= lastStart && m <= limit - q) {
      windows.Cover(q);
      const int newLo = std::min<int>(lo, windows.Lo(q));
      const int newHi = std::max<int>(hi, windows.Hi(q));
      if (newHi - newLo > span) break;
      lo = newLo;
      hi = newHi;
      q += m;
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
    std::size_t h = q - start;
    if (hi >= span && h > kMaxBasedGroupLength) {
      // A base byte is stored, and 2h + 1 has no stored form: the group ends one
      // byte sooner, with the band of the bytes it keeps.
      h = kMaxBasedGroupLength;
      q = start + h;
      const auto [lowest, highest] = std::minmax_element(in + start, in + q);
      lo = *lowest;
      hi = *highest;
    }
    Group g{start, h, 0, static_cast<std::uint8_t>(lo), hi >= span};
    const std::uint8_t base = g.baseStored ? g.lo : 0;
    g.packedBytes = (g.baseStored ? 1 : 0) + PackedValueBytes(prm, s.subspan(start, h - TailOf(h, prm.unit)), base);
    groups.push_back(g);
    p = q;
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

Bytes BuildPayload(ByteSpan source, FormatType tag, bool refuseLonger, std::size_t room) {
  const std::optional<GroupParams> params = ParamsOf(tag);
  if (!params || source.size() > kLargestSizeLimit) return {};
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
    remainderLength += TailOf(g.length, prm.unit);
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

  Bytes out = LargeBytes(room + total);
  std::uint8_t* base = out.data() + room;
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
    const std::size_t m = TailOf(g.length, prm.unit);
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

Bytes GroupPayload(ByteSpan source, FormatType tag) { return BuildPayload(source, tag, false, 0); }

Bytes EncodeGroup(ByteSpan source, FormatType tag) { return BuildPayload(source, tag, true, 0); }

Bytes EncodeGroup(ByteSpan source, FormatType tag, std::size_t room) { return BuildPayload(source, tag, true, room); }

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
      return DecodeResult::BadPayload("the control stream ends inside a stored number");
    const auto v = static_cast<std::size_t>(value);
    if (literalNext) {
      // literal count (stored number)
      if (out == nullptr && v > st.literal.size() - lpos)
        return DecodeResult::BadPayload("a literal count runs past the end of the literal stream");
      if (out != nullptr) CopyBytes(out + length, st.literal.data() + lpos, v);
      lpos += v;
      length += v;
    } else {
      // group code (stored number): 2h, or 2h + 1 with a base byte
      const std::size_t h = v / 2;
      const bool baseStored = (v & 1) != 0;
      const std::size_t m = TailOf(h, prm.unit);
      const std::size_t k = h - m;
      const std::size_t packedBytes = BlockBytesOf(k, prm);
      if (out == nullptr) {
        if (baseStored && ppos == st.packed.size())
          return DecodeResult::BadPayload("the packed stream ends before a group's base byte");
        if (packedBytes > st.packed.size() - ppos - (baseStored ? 1 : 0))
          return DecodeResult::BadPayload("the packed stream ends inside a group");
        if (m > st.remainder.size() - rpos) return DecodeResult::BadPayload("the remainder stream ends inside a group");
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
              return DecodeResult::BadPayload("a base-100 block holds 10^12 or more");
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
    if (length > DecodeLimit())
      return DecodeResult::TooLarge("the decoded data would be longer than " + std::to_string(DecodeLimit()) + " bytes");
    literalNext = !literalNext;
  } while (cpos != st.control.size());
  total = length;
  return DecodeResult::Ok({});
}

}  // namespace

DecodeResult DecodeGroup(ByteSpan payload, FormatType tag) {
  const std::optional<GroupParams> params = ParamsOf(tag);
  if (!params || params->packer == Packer::Hybrid) return DecodeResult::BadPayload("this method has no decoder");
  if (payload.size() < kHeaderLength) return DecodeResult::BadPayload("the payload is shorter than its 12-byte header");
  const std::int32_t controlLength = ReadLE32Signed(payload, 0);  // control stream length
  const std::int32_t packedLength = ReadLE32Signed(payload, 4);   // packed stream length
  const std::int32_t literalLength = ReadLE32Signed(payload, 8);  // literal stream length
  if (controlLength < 0 || packedLength < 0 || literalLength < 0)
    return DecodeResult::BadPayload("a stream length is negative");
  std::size_t left = payload.size() - kHeaderLength;
  if (static_cast<std::size_t>(controlLength) > left)
    return DecodeResult::BadPayload("the control stream length runs past the payload");
  left -= static_cast<std::size_t>(controlLength);
  if (static_cast<std::size_t>(packedLength) > left)
    return DecodeResult::BadPayload("the packed stream length runs past the payload");
  left -= static_cast<std::size_t>(packedLength);
  if (static_cast<std::size_t>(literalLength) > left)
    return DecodeResult::BadPayload("the literal stream length runs past the payload");
  if (controlLength == 0) return DecodeResult::BadPayload("the control stream is empty");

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
  Bytes out = LargeBytes(total);
  DecodeResult written = WalkControl(st, *params, out.data(), total);
  if (written.status != DecodeStatus::Ok) return written;
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
