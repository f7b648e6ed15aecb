// Bit streams of the Flatter loops in the byte layout of BitIO, moved a word at a
// time: bit k of the stream is bit (k mod 8) of byte (k div 8), least significant
// bit first, and the last byte is filled with zero bits.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/CodecTypes.h"

namespace zelvo::flatter {

// Writes a bit stream into memory sized by the caller for every byte of it. Whole
// 32-bit words go out as soon as they are complete, so nothing is written past the
// stream's last byte.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  // Appends the `count` (1 ... 32) low bits of `bits`; `bits` must be below 2^count.
  void Put(std::uint32_t bits, unsigned count) {
    pending_ |= static_cast<std::uint64_t>(bits) << pendingCount_;
    pendingCount_ += count;
    if (pendingCount_ >= 32) {
      const auto word = static_cast<std::uint32_t>(pending_);
      std::memcpy(out_ + written_, &word, sizeof word);  // little-endian
      written_ += 4;
      pending_ >>= 32;
      pendingCount_ -= 32;
    }
  }

  // Ends the current byte as BitIO's Content getter does (pending bits written, the
  // high bits of the last byte 0; a later Put starts in a fresh byte) and returns
  // the number of bytes written so far.
  std::size_t Finish() {
    for (; pendingCount_ > 0; pendingCount_ = pendingCount_ > 8 ? pendingCount_ - 8 : 0) {
      out_[written_++] = static_cast<std::uint8_t>(pending_);
      pending_ >>= 8;
    }
    pending_ = 0;
    return written_;
  }

 private:
  std::uint8_t* out_;
  std::size_t written_ = 0;
  std::uint64_t pending_ = 0;  // oldest bit in bit 0; fewer than 32 bits between calls
  unsigned pendingCount_ = 0;
};

// Reads a bit stream with the results of BitIO's Load: a Load of w bits returns
// the next w bits when at least w remain; otherwise it returns 0, consumes nothing
// and marks the stream exhausted (BitIO refills only below w bits, and any byte
// left then brings at least 8, so it fails exactly when fewer than w bits remain).
class BitReader {
 public:
  explicit BitReader(ByteSpan stream) : p_(stream.data()), size_(stream.size()) {}

  // The next `count` (1 ... 8) bits, the first one in bit 0.
  std::uint32_t Load(unsigned count) {
    if (8 * size_ - pos_ < count) {
      exhausted_ = true;
      return 0;
    }
    const std::size_t byte = pos_ >> 3;
    const unsigned shift = static_cast<unsigned>(pos_ & 7);
    std::uint32_t v = static_cast<std::uint32_t>(p_[byte]) >> shift;
    // the bits remaining reach into the next byte whenever these do
    if (shift + count > 8) v |= static_cast<std::uint32_t>(p_[byte + 1]) << (8 - shift);
    pos_ += count;
    return v & ((1u << count) - 1);
  }

  // Consumes `count` bits known to be there (those a BitWindow took).
  void Skip(std::size_t count) { pos_ += count; }

  bool Exhausted() const { return exhausted_; }

 private:
  const std::uint8_t* p_;
  std::size_t size_;
  std::size_t pos_ = 0;  // bits consumed
  bool exhausted_ = false;
};

// The start of a bit stream read a word at a time, for loops that take many bits
// per step. `bits` holds the next `count` unread bits (56 ... 63 after Refill, the
// oldest in bit 0); the word Refill loads starts at a byte fixed by the previous
// Refill, so the load does not wait for the bits just taken. Only whole bytes of
// the stream are loaded: Refill may run while CanRefill() holds.
class BitWindow {
 public:
  explicit BitWindow(ByteSpan stream) : p_(stream.data()), size_(stream.size()) {}

  bool CanRefill() const { return size_ - next_ >= 8; }

  void Refill() {
    std::uint64_t word;
    std::memcpy(&word, p_ + next_, sizeof word);  // little-endian
    // The bits above `count` are zero or already these same stream bits.
    bits |= word << count;
    next_ += (63 - count) >> 3;
    count |= 56;
  }

  // Takes `taken` (at most `count`) bits off the window.
  void Take(unsigned taken) {
    bits >>= taken;
    count -= taken;
  }

  // Bits of the stream consumed so far.
  std::size_t Consumed() const { return 8 * next_ - count; }

  std::uint64_t bits = 0;
  unsigned count = 0;

 private:
  const std::uint8_t* p_;
  std::size_t size_;
  std::size_t next_ = 0;  // the byte the next Refill starts at
};

}  // namespace zelvo::flatter
