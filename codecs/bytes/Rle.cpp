#include "codecs/bytes/Rle.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ByteIO.h"
#include "core/StoredNumber.h"
#include "core/LargePages.h"

namespace zelvo {

namespace {

constexpr std::size_t kMinRun = 4;

// The two streams of the encoder. The data stream never holds more bytes than the
// input; it is written straight into the payload buffer, 4 bytes in, and moved up
// behind the count stream at the end, so that the encoder holds one large buffer.
// The count stream grows on its own.
class RleWriter {
 public:
  RleWriter(std::size_t inputLength, std::size_t room) : out_(LargeBytes(room + 4 + inputLength)), room_(room) {
    counts_.reserve(inputLength / 16 + 16);
  }

  // The literal stretch src[0 ... length-1]; false when it has no stored form.
  bool Literals(const std::uint8_t* src, std::size_t length) {
    if (length > static_cast<std::size_t>(kStoredNumberMax)) return false;
    AppendStoredNumber(counts_, static_cast<std::int32_t>(length));        // literal count (stored number)
    if (length > 0) std::memcpy(DataStream() + dataLength_, src, length);  // literal bytes
    dataLength_ += length;
    return true;
  }

  // A run of `length` (>= 4) bytes `value`, after the literal stretch before it.
  // Runs beyond the stored-number range become several runs of at least 4 bytes
  // with literal counts 0 between them.
  void Run(std::uint8_t value, std::size_t length) {
    constexpr auto kMax = static_cast<std::size_t>(kStoredNumberMax);
    while (length > kMax) {
      const std::size_t piece = length - kMax >= kMinRun ? kMax : length - kMinRun;
      OneRun(value, piece);
      counts_.push_back(0x00);  // literal count 0
      length -= piece;
    }
    OneRun(value, length);
  }

  Bytes Payload(std::size_t inputLength) {
    const std::size_t size = 4 + counts_.size() + dataLength_;
    if (size > inputLength) return {};
    if (dataLength_ > 0) std::memmove(DataStream() + counts_.size(), DataStream(), dataLength_);  // data stream
    WriteLE32(out_.data() + room_, static_cast<std::uint32_t>(counts_.size()));  // N
    std::memcpy(out_.data() + room_ + 4, counts_.data(), counts_.size());        // count stream
    out_.resize(room_ + size);
    return std::move(out_);
  }

  // True once the streams alone are longer than any accepted payload.
  bool Overflows(std::size_t inputLength) const { return 4 + counts_.size() + dataLength_ > inputLength; }

 private:
  void OneRun(std::uint8_t value, std::size_t length) {
    AppendStoredNumber(counts_, static_cast<std::int32_t>(length));  // run length (stored number)
    DataStream()[dataLength_++] = value;                             // run byte
  }

  std::uint8_t* DataStream() { return out_.data() + room_ + 4; }

  Bytes counts_;
  Bytes out_;
  std::size_t room_;
  std::size_t dataLength_ = 0;
};

}  // namespace

namespace {

#if defined(__SSE2__)
// Bit t set when p[t] == p[t + 1], for t = 0 ... 15; reads p[0 ... 16].
inline std::uint32_t EqualNeighbours16(const std::uint8_t* p) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
}

// Bit t set when p[t] == value, for t = 0 ... 15; reads p[0 ... 15].
inline std::uint32_t EqualTo16(const std::uint8_t* p, __m128i value) {
  return static_cast<std::uint32_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), value)));
}
#endif

// The first position i >= from with b[i] == b[i+1] == b[i+2] == b[i+3], or n.
// When `from` starts a maximal stretch of equal bytes, so does the position found:
// one before it would already have four equal bytes.
std::size_t FindRunStart(const std::uint8_t* b, std::size_t n, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  // Sixteen candidate positions per step, from the equal-neighbour bits of the
  // next 32 positions (reads b[i ... i+32]).
  while (n - i >= 33) {
    const std::uint32_t eq = EqualNeighbours16(b + i) | (EqualNeighbours16(b + i + 16) << 16);
    const std::uint32_t quad = eq & (eq >> 1) & (eq >> 2) & 0xFFFF;
    if (quad != 0) return i + static_cast<std::size_t>(__builtin_ctz(quad));
    i += 16;
  }
#endif
  for (; n - i >= kMinRun; ++i) {
    if (b[i] == b[i + 1] && b[i] == b[i + 2] && b[i] == b[i + 3]) return i;
  }
  return n;
}

// The end of the stretch of bytes equal to b[from], starting at from + 1.
std::size_t FindRunEnd(const std::uint8_t* b, std::size_t n, std::size_t from) {
  const std::uint8_t c = b[from];
  std::size_t i = from + 1;
#if defined(__SSE2__)
  const __m128i value = _mm_set1_epi8(static_cast<char>(c));
  while (n - i >= 16) {
    const std::uint32_t differ = ~EqualTo16(b + i, value) & 0xFFFF;
    if (differ != 0) return i + static_cast<std::size_t>(__builtin_ctz(differ));
    i += 16;
  }
#endif
  while (i < n && b[i] == c) ++i;
  return i;
}

}  // namespace

// Runs are the maximal stretches of equal bytes, taken from left to right; those of
// four or more bytes are written as runs, everything between them as literals.
Bytes EncodeRle(ByteSpan source) { return EncodeRle(source, 0); }

Bytes EncodeRle(ByteSpan source, std::size_t room) {
  const std::size_t n = source.size();
  if (n == 0) return {};
  const std::uint8_t* b = source.data();
  RleWriter writer(n, room);
  std::size_t pending = 0;  // first position not yet put into either stream
  for (std::size_t start = FindRunStart(b, n, 0); start < n; start = FindRunStart(b, n, pending)) {
    const std::size_t end = FindRunEnd(b, n, start);
    if (!writer.Literals(b + pending, start - pending)) return {};
    writer.Run(b[start], end - start);
    pending = end;
    if (writer.Overflows(n)) return {};
  }
  // Input that does not end in a run ends with a literal count of at least 1.
  if (pending < n && !writer.Literals(b + pending, n - pending)) return {};
  return writer.Payload(n);
}

DecodeResult DecodeRle(ByteSpan payload) {
  if (payload.size() < 4) return DecodeResult::BadPayload("the payload is shorter than its 4-byte count-stream length");
  const std::int32_t countLength = ReadLE32Signed(payload, 0);  // N
  if (countLength < 0) return DecodeResult::BadPayload("the count-stream length is negative");
  if (static_cast<std::size_t>(countLength) > payload.size() - 4)
    return DecodeResult::BadPayload("the count-stream length " + std::to_string(countLength) + " reaches beyond the payload");
  const ByteSpan counts = payload.subspan(4, static_cast<std::size_t>(countLength));
  const ByteSpan data = payload.subspan(4 + counts.size());
  if (counts.empty()) return DecodeResult::BadPayload("the count stream is empty");

  // First pass: every count checked against both streams and the output cap
  // before the output is allocated once.
  std::size_t p = 0;
  std::size_t d = 0;
  std::size_t total = 0;
  const std::size_t limit = DecodeLimit();
  bool literal = true;
  while (p < counts.size()) {
    std::int32_t count = 0;
    if (!ReadStoredNumberAt(counts, p, count))
      return DecodeResult::BadPayload("a count runs past the end of the count stream");
    const auto length = static_cast<std::size_t>(count);
    const std::size_t needed = literal ? length : 1;
    if (needed > data.size() - d) return DecodeResult::BadPayload("a count reaches beyond the data stream");
    if (length > limit - total)
      return DecodeResult::TooLarge("the counts add up to more than " + std::to_string(limit) + " bytes");
    d += needed;
    total += length;
    literal = !literal;
  }
  // ReadStoredNumberAt never steps past the stream, so p lands exactly on N here.

  Bytes out = LargeBytes(total);
  std::uint8_t* dst = out.data();
  p = 0;
  d = 0;
  literal = true;
  while (p < counts.size()) {
    std::int32_t count = 0;
    ReadStoredNumberAt(counts, p, count);
    const auto length = static_cast<std::size_t>(count);
    if (literal) {
      if (length > 0) std::memcpy(dst, data.data() + d, length);  // literal bytes
      d += length;
    } else {
      if (length > 0) std::memset(dst, data[d], length);  // run byte, repeated
      d += 1;
    }
    dst += length;
    literal = !literal;
  }
  return DecodeResult::Ok(std::move(out));
}

}  // namespace zelvo
