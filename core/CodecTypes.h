// Types shared by every codec and the pipelines that run them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/SizeLimit.h"

namespace zelvo {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

// The encode pipeline puts the 4-byte tag in front of every payload. An encoder
// asked for `room` leaves that many bytes free at the start of its result (their
// value is unspecified) and writes the payload after them, so that the tag goes
// in without moving the payload into a new buffer; a refusal stays an empty
// result.
inline constexpr std::size_t kTagRoom = 4;

// Files opened into the Source buffer are at most this long.
inline constexpr std::size_t kMaxOpenFileLength = 16'000'000;

// What a decoder made of its payload.
//  Ok          the bytes are the decoded data (also where the format defines what a
//              short or odd payload decodes to);
//  BadPayload  the payload is not encoder output and cannot be decoded without
//              reading outside it;
//  TooLarge    the payload's counts would decode past SizeLimit(); the decoder
//              says so before it allocates anything of that size.
enum class DecodeStatus { Ok, BadPayload, TooLarge };

struct DecodeResult {
  DecodeStatus status = DecodeStatus::Ok;
  Bytes bytes;
  // A bit-stream reader ran out of content and returned zeros, as the format
  // defines; the pipeline shows "ContentBytes is empty" once for the command.
  bool streamExhausted = false;
  // One line on what is wrong with a rejected payload, for the message box.
  std::string detail;

  static DecodeResult Ok(Bytes bytes) {
    DecodeResult r;
    r.bytes = std::move(bytes);
    return r;
  }
  static DecodeResult BadPayload(std::string why) {
    DecodeResult r;
    r.status = DecodeStatus::BadPayload;
    r.detail = std::move(why);
    return r;
  }
  static DecodeResult TooLarge(std::string why) {
    DecodeResult r;
    r.status = DecodeStatus::TooLarge;
    r.detail = std::move(why);
    return r;
  }
};

// The 32-bit format tag: the method's type byte, then the letters "ZLV".
using FormatType = std::uint32_t;

constexpr FormatType MakeFormatType(std::uint8_t typeByte) {
  return static_cast<FormatType>(typeByte) | (0x5Au << 8) | (0x4Cu << 16) | (0x56u << 24);
}

constexpr std::uint8_t TypeByteOf(FormatType tag) { return static_cast<std::uint8_t>(tag & 0xFF); }

}  // namespace zelvo
