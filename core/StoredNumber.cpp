/*
 * Writes and reads counts whose first two bytes tell their length. The writer picks the form by
 * range and diverts three-byte values that would look like five-byte ones; the reader undoes this
 * by the size of the 24-bit field. Stream reading checks that the whole number is there before
 * handing it to the unchecked reader.
 */
#include "core/StoredNumber.h"

namespace zelvo {

namespace {

bool IsCollidingValue(std::int32_t v) {
  // 510 + 256k: the three-byte field v - 255 has the low byte FF.
  return v >= 510 && v <= 65'534 && ((v - 510) % 256) == 0;
}

}  // namespace

void AppendStoredNumber(std::vector<std::uint8_t>& out, std::int32_t value) {
  if (value < 255) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    return;
  }
  if (value < 65'790) {
    if (IsCollidingValue(value)) {
      // 766 gives k = 1, so FF FF 01 00 00, which reads back as 510 + 256.
      out.insert(out.end(), {0xFF, 0xFF, static_cast<std::uint8_t>((value - 510) / 256), 0x00, 0x00});
      return;
    }
    const auto field = static_cast<std::uint32_t>(value - 255);
    out.insert(out.end(), {0xFF, static_cast<std::uint8_t>(field & 0xFF), static_cast<std::uint8_t>(field >> 8)});
    return;
  }
  // The smallest value here, 65,790, gives field 255, just above the fields 0 ... 254 taken by
  // diverted values.
  const auto field = static_cast<std::uint32_t>(value - 65'535);
  out.insert(out.end(), {0xFF, 0xFF, static_cast<std::uint8_t>(field & 0xFF),
                         static_cast<std::uint8_t>((field >> 8) & 0xFF),
                         static_cast<std::uint8_t>((field >> 16) & 0xFF)});
}

std::vector<std::uint8_t> StoredNumberBytes(std::int32_t value) {
  std::vector<std::uint8_t> out;
  out.reserve(5);
  AppendStoredNumber(out, value);
  return out;
}

std::int32_t ReadStoredNumber(std::span<const std::uint8_t> bytes) {
  if (bytes[0] != 0xFF) return bytes[0];
  if (bytes[1] != 0xFF) return 255 + (bytes[1] + 256 * bytes[2]);
  const std::int32_t field = bytes[2] + 256 * bytes[3] + 65'536 * bytes[4];
  if (field < 255) return 510 + 256 * field;
  return 65'535 + field;
}

bool ReadStoredNumberAt(std::span<const std::uint8_t> stream, std::size_t& pos, std::int32_t& value) {
  if (pos >= stream.size()) return false;
  const std::size_t left = stream.size() - pos;
  if (stream[pos] != 0xFF) {
    value = stream[pos];
    pos += 1;
    return true;
  }
  // A lone FF at the end has no second byte to give the length.
  if (left < 2) return false;
  const std::size_t len = StoredNumberLength(stream[pos], stream[pos + 1]);
  if (left < len) return false;
  value = ReadStoredNumber(stream.subspan(pos, len));
  // Moves only after every check, so a failed read leaves both pos and value alone.
  pos += len;
  return true;
}

}  // namespace zelvo
