/*
 * Turns bytes into a stream of 3-bit class codes plus a stream of offsets within those classes,
 * and back again. The encoder reserves room for the largest possible offset stream, fills both
 * streams in one pass through two BitPackers, then cuts the buffer to the length used. The decoder
 * checks the two lengths, then reads both streams in step: each class code decides whether an
 * offset follows and how wide it is. Both directions share the class tables, so changing an entry
 * changes the format.
 */
#include "codecs/bytes/modVarBit.h"

#include <array>
#include <string>

#include "core/ByteIO.h"

namespace zelvo {

namespace {

// Both tables are indexed by class and must match ClassOf: class 6 starts at 64 and spans 64
// values, hence 6 bits. Entry 0 is never looked up, since a repeat has no offset.
constexpr std::array<std::uint8_t, 8> kOffsetBits = {0, 3, 3, 4, 4, 4, 6, 7};
constexpr std::array<std::uint8_t, 8> kBase = {0, 0, 8, 16, 32, 48, 64, 128};

constexpr std::uint8_t ClassOf(std::uint32_t value) {
  if (value <= 7) return 1;
  if (value <= 15) return 2;
  if (value <= 31) return 3;
  if (value <= 47) return 4;
  if (value <= 63) return 5;
  if (value <= 127) return 6;
  return 7;
}

constexpr std::array<std::uint8_t, 256> kClassOfValue = [] {
  std::array<std::uint8_t, 256> table{};
  for (std::uint32_t v = 0; v < 256; ++v) table[v] = ClassOf(v);
  return table;
}();

// Least-significant-bit-first packing into a region sized beforehand; the bytes
// are those of BitIO's Save calls followed by its Content getter.
class BitPacker {
 public:
  explicit BitPacker(std::uint8_t* dst) : dst_(dst) {}
  // The value must fit in its bits because nothing masks it. On entry fewer than 32 bits are
  // pending, so the shifted value stays inside the 64-bit accumulator.
  void Put(std::uint32_t value, std::uint32_t bits) {
    acc_ |= static_cast<std::uint64_t>(value) << count_;
    count_ += bits;
    // Only full words are written here, so the class stream cannot spill into the offset stream
    // that starts right behind it.
    if (count_ >= 32) {
      WriteLE32(dst_ + written_, static_cast<std::uint32_t>(acc_));
      written_ += 4;
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  // Writes the pending bits, the last byte filled with zeros; returns the length.
  std::size_t Finish() {
    while (count_ > 0) {
      dst_[written_++] = static_cast<std::uint8_t>(acc_ & 0xFF);
      acc_ >>= 8;
      // The count is unsigned, so subtracting 8 from a last partial byte, say 3 bits, would wrap
      // and keep the loop running.
      count_ = count_ > 8 ? count_ - 8 : 0;
    }
    return written_;
  }

 private:
  std::uint8_t* dst_;
  std::uint64_t acc_ = 0;
  std::uint32_t count_ = 0;
  std::size_t written_ = 0;
};

// Reads values as BitIO's Load does: a read that needs more bits than remain
// returns 0, consumes nothing and marks the stream exhausted.
class BitUnpacker {
 public:
  explicit BitUnpacker(ByteSpan bytes) : bytes_(bytes), totalBits_(bytes.size() * 8) {}
  std::uint32_t Get(std::uint32_t bits) {
    // The position never passes the total, so the subtraction cannot wrap. After a failed 4-bit
    // read with 3 bits left, a 3-bit read still succeeds.
    if (totalBits_ - pos_ < bits) {
      exhausted_ = true;
      return 0;
    }
    const std::size_t byte = pos_ / 8;
    const std::uint32_t shift = static_cast<std::uint32_t>(pos_ % 8);
    // Two bytes always hold a field of up to 8 bits at any shift; the second is
    // read only when the stream has it.
    std::uint32_t window = bytes_[byte];
    if (bytes_.size() - byte >= 2) window |= static_cast<std::uint32_t>(bytes_[byte + 1]) << 8;
    pos_ += bits;
    return (window >> shift) & ((1u << bits) - 1);
  }
  bool Exhausted() const { return exhausted_; }

 private:
  ByteSpan bytes_;
  std::size_t totalBits_;
  std::size_t pos_ = 0;
  bool exhausted_ = false;
};

}  // namespace

Bytes CompressVarBit(ByteSpan source) {
  const std::size_t n = source.size();
  // Rounded up to whole bytes: n = 3 gives 9 class bits in 2 bytes and at most 21 offset bits in
  // 3.
  const std::size_t classLength = (3 * n + 7) / 8;
  const std::size_t offsetCapacity = (7 * n + 7) / 8;
  Bytes out(8 + classLength + offsetCapacity);
  WriteLE32(out.data(), static_cast<std::uint32_t>(n));                // n
  WriteLE32(out.data() + 4, static_cast<std::uint32_t>(classLength));  // C
  BitPacker classes(out.data() + 8);                                   // class stream
  BitPacker offsets(out.data() + 8 + classLength);                     // offset stream

  const std::uint8_t* b = source.data();
  int previous = -1;  // the first byte is never a repeat
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = b[i];
    if (c == previous) {
      classes.Put(0, 3);
    } else {
      const std::uint8_t k = kClassOfValue[c];
      classes.Put(k, 3);
      // Value 83 is class 6 with base 64, so 19 is stored in 6 bits.
      offsets.Put(static_cast<std::uint32_t>(c - kBase[k]), kOffsetBits[k]);
    }
    previous = c;
  }
  // Flushes the pending codes; the length is already known as classLength.
  classes.Finish();
  out.resize(8 + classLength + offsets.Finish());
  return out;
}

DecodeResult DeCompressVarBit(ByteSpan payload) {
  if (payload.size() < 8) return DecodeResult::Bad("the payload is shorter than its two 4-byte lengths");
  const std::int32_t count = ReadLE32Signed(payload, 0);        // n
  const std::int32_t classLength = ReadLE32Signed(payload, 4);  // C
  if (count < 0) return DecodeResult::Bad("the byte count is negative");
  if (classLength < 0) return DecodeResult::Bad("the class-stream length is negative");
  if (static_cast<std::size_t>(classLength) > payload.size() - 8)
    return DecodeResult::Bad("the class-stream length " + std::to_string(classLength) + " reaches beyond the payload");
  const auto n = static_cast<std::size_t>(count);
  if (n > kMaxBufferLength)
    return DecodeResult::TooBig("the byte count " + std::to_string(n) + " is beyond the buffer limit");

  BitUnpacker classes(payload.subspan(8, static_cast<std::size_t>(classLength)));
  BitUnpacker offsets(payload.subspan(8 + static_cast<std::size_t>(classLength)));
  DecodeResult result;
  if (n > 0) {
    const std::uint32_t first = classes.Get(3);
    // An empty class stream also ends here, because its first read returns 0.
    if (first == 0) {
      result = DecodeResult::Bad("the first byte has class 0, which has no value to repeat");
      result.streamExhausted = classes.Exhausted();
      return result;
    }
    Bytes out(n);
    std::uint8_t value = static_cast<std::uint8_t>(offsets.Get(kOffsetBits[first]) + kBase[first]);
    out[0] = value;
    for (std::size_t i = 1; i < n; ++i) {
      const std::uint32_t k = classes.Get(3);
      // Once the class stream runs out, k stays 0 and the last value fills the rest. A failed
      // offset read gives the base of the class.
      if (k != 0) value = static_cast<std::uint8_t>(offsets.Get(kOffsetBits[k]) + kBase[k]);
      out[i] = value;
    }
    result.bytes = std::move(out);
  }
  result.streamExhausted = classes.Exhausted() || offsets.Exhausted();
  return result;
}

}  // namespace zelvo
