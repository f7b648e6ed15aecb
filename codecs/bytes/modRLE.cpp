#include "codecs/bytes/modRLE.h"

#include <cstring>
#include <string>

#include "core/ByteIO.h"
#include "core/modStoreXNumber.h"

namespace zelvo {

namespace {

constexpr std::size_t kMinRun = 4;

// The two streams of the encoder. The data stream never holds more bytes than the
// input, so it is sized once; the count stream grows.
class RleWriter {
 public:
  explicit RleWriter(std::size_t inputLength) : data_(inputLength) {}

  // The literal stretch src[0 ... length-1]; false when it has no stored form.
  bool Literals(const std::uint8_t* src, std::size_t length) {
    if (length > static_cast<std::size_t>(kStoredNumberMax)) return false;
    AppendStoredNumber(counts_, static_cast<std::int32_t>(length));        // literal count (stored number)
    if (length > 0) std::memcpy(data_.data() + dataLength_, src, length);  // literal bytes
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

  Bytes Payload(std::size_t inputLength) const {
    const std::size_t size = 4 + counts_.size() + dataLength_;
    if (size > inputLength) return {};
    Bytes out(size);
    WriteLE32(out.data(), static_cast<std::uint32_t>(counts_.size()));                             // N
    std::memcpy(out.data() + 4, counts_.data(), counts_.size());                                   // count stream
    if (dataLength_ > 0) std::memcpy(out.data() + 4 + counts_.size(), data_.data(), dataLength_);  // data stream
    return out;
  }

  // True once the streams alone are longer than any accepted payload.
  bool Overflows(std::size_t inputLength) const { return 4 + counts_.size() + dataLength_ > inputLength; }

 private:
  void OneRun(std::uint8_t value, std::size_t length) {
    AppendStoredNumber(counts_, static_cast<std::int32_t>(length));  // run length (stored number)
    data_[dataLength_++] = value;                                    // run byte
  }

  Bytes counts_;
  Bytes data_;
  std::size_t dataLength_ = 0;
};

}  // namespace

Bytes CompressRLE(ByteSpan source) {
  const std::size_t n = source.size();
  if (n == 0) return {};
  const std::uint8_t* b = source.data();
  RleWriter writer(n);
  std::size_t pending = 0;  // first position not yet put into either stream
  std::size_t j = 0;
  while (j < n) {
    // The maximal run of equal bytes starting at j.
    const std::uint8_t c = b[j];
    std::size_t end = j + 1;
    while (end < n && b[end] == c) ++end;
    const std::size_t r = end - j;
    if (r >= kMinRun) {
      if (!writer.Literals(b + pending, j - pending)) return {};
      writer.Run(c, r);
      pending = end;
      if (writer.Overflows(n)) return {};
    }
    j = end;
  }
  // Input that does not end in a run ends with a literal count of at least 1.
  if (pending < n && !writer.Literals(b + pending, n - pending)) return {};
  return writer.Payload(n);
}

DecodeResult DeCompressRLE(ByteSpan payload) {
  if (payload.size() < 4) return DecodeResult::Bad("the payload is shorter than its 4-byte count-stream length");
  const std::int32_t countLength = ReadLE32Signed(payload, 0);  // N
  if (countLength < 0) return DecodeResult::Bad("the count-stream length is negative");
  if (static_cast<std::size_t>(countLength) > payload.size() - 4)
    return DecodeResult::Bad("the count-stream length " + std::to_string(countLength) + " reaches beyond the payload");
  const ByteSpan counts = payload.subspan(4, static_cast<std::size_t>(countLength));
  const ByteSpan data = payload.subspan(4 + counts.size());
  if (counts.empty()) return DecodeResult::Bad("the count stream is empty");

  // First pass: every count checked against both streams and the output cap
  // before the output is allocated once.
  std::size_t p = 0;
  std::size_t d = 0;
  std::size_t total = 0;
  bool literal = true;
  while (p < counts.size()) {
    std::int32_t count = 0;
    if (!ReadStoredNumberAt(counts, p, count))
      return DecodeResult::Bad("a count runs past the end of the count stream");
    const auto length = static_cast<std::size_t>(count);
    const std::size_t needed = literal ? length : 1;
    if (needed > data.size() - d) return DecodeResult::Bad("a count reaches beyond the data stream");
    if (length > kMaxBufferLength - total)
      return DecodeResult::TooBig("the counts add up to more than " + std::to_string(kMaxBufferLength) + " bytes");
    d += needed;
    total += length;
    literal = !literal;
  }
  // ReadStoredNumberAt never steps past the stream, so p lands exactly on N here.

  Bytes out(total);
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
