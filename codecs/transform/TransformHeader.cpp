#include <stdexcept>

#include "codecs/transform/TransformLayout.h"
#include "core/ByteIO.h"
#include "core/ByteSink.h"

namespace zelvo {

namespace {

bool Refuse(std::string* why, const char* text) {
  if (why != nullptr) *why = text;
  return false;
}

bool PowerOfTwoWidth(std::uint8_t w, std::uint8_t largest) {
  return (w == 1 || w == 2 || w == 4 || w == 8) && w <= largest;
}

}  // namespace

bool ValidTransformParams(std::uint8_t typeByte, const TransformParams& p, std::string* why) {
  switch (typeByte) {
    case kTransposeType:
      if (p.width < 2) return Refuse(why, "transpose: the element width must be 2 to 255");
      if (p.order != 0 || p.bigEndian != 0 || p.distance != 0)
        return Refuse(why, "transpose: order, byte order and distance must be 0");
      return true;
    case kDeltaType:
    case kXorType:
    case kBitPlanesType:
    case kGridType: {
      const bool grid = typeByte == kGridType;
      const char* name = typeByte == kDeltaType ? "delta" : typeByte == kXorType ? "xor" : grid ? "grid" : "bit-planes";
      if (!PowerOfTwoWidth(p.width, grid ? 4 : 8)) {
        if (why != nullptr)
          *why = std::string(name) +
                 (grid ? ": the element width must be 1, 2 or 4" : ": the element width must be 1, 2, 4 or 8");
        return false;
      }
      if (typeByte == kDeltaType && (p.order < 1 || p.order > 4)) return Refuse(why, "delta: the order must be 1 to 4");
      if (grid && p.order > 4) return Refuse(why, "grid: the predictor must be 0 to 4");
      if ((typeByte == kXorType || typeByte == kBitPlanesType) && p.order != 0) {
        if (why != nullptr) *why = std::string(name) + ": the order field must be 0";
        return false;
      }
      const bool byteOrderUsed = (typeByte == kDeltaType || grid) && p.width > 1;
      if (p.bigEndian > (byteOrderUsed ? 1 : 0)) {
        if (why != nullptr)
          *why = std::string(name) +
                 (byteOrderUsed ? ": the byte order must be 0 or 1" : ": the byte order field must be 0");
        return false;
      }
      if (typeByte == kBitPlanesType) {
        if (p.distance != 0) return Refuse(why, "bit-planes: the distance field must be 0");
      } else if (p.distance < 1) {
        if (why != nullptr)
          *why =
              std::string(name) + (grid ? ": the row length must be at least 1" : ": the distance must be at least 1");
        return false;
      }
      return true;
    }
    case kBranchX86Type:
    case kBranchArm64Type:
      return true;
    default:
      return Refuse(why, "not a transform's type byte");
  }
}

std::optional<TransformParams> ReadTransformHeader(ByteSpan payload) {
  if (payload.size() < kTransformHeaderLength) return std::nullopt;
  TransformParams p;
  p.width = payload[0];
  p.order = payload[1];
  p.bigEndian = payload[2];
  p.distance = ReadLE32(payload, 4);
  p.headerLength = ReadLE32(payload, 8);
  if (p.headerLength > payload.size() - kTransformHeaderLength) return std::nullopt;
  return p;
}

std::optional<TransformParams> ReadTransformHeader(std::uint8_t typeByte, ByteSpan payload) {
  transform::Header header;
  std::string why;
  if (typeByte == kBranchX86Type || typeByte == kBranchArm64Type) return std::nullopt;
  if (!transform::ParseHeader(typeByte, payload, header, why)) return std::nullopt;
  return header.params;
}

Bytes EncodeTranspose(ByteSpan input, const TransformParams& p) { return EncodeTranspose(input, p, 0); }
Bytes EncodeDelta(ByteSpan input, const TransformParams& p) { return EncodeDelta(input, p, 0); }
Bytes EncodeXor(ByteSpan input, const TransformParams& p) { return EncodeXor(input, p, 0); }
Bytes EncodeBitPlanes(ByteSpan input, const TransformParams& p) { return EncodeBitPlanes(input, p, 0); }
Bytes EncodeGrid(ByteSpan input, const TransformParams& p) { return EncodeGrid(input, p, 0); }

Bytes EncodeTranspose(ByteSpan input, const TransformParams& p, std::size_t room) {
  return EncodedBytes([&](ByteSink& out) { EncodeTransposeInto(input, p, room, out); });
}
Bytes EncodeDelta(ByteSpan input, const TransformParams& p, std::size_t room) {
  return EncodedBytes([&](ByteSink& out) { EncodeDeltaInto(input, p, room, out); });
}
Bytes EncodeXor(ByteSpan input, const TransformParams& p, std::size_t room) {
  return EncodedBytes([&](ByteSink& out) { EncodeXorInto(input, p, room, out); });
}
Bytes EncodeBitPlanes(ByteSpan input, const TransformParams& p, std::size_t room) {
  return EncodedBytes([&](ByteSink& out) { EncodeBitPlanesInto(input, p, room, out); });
}
Bytes EncodeGrid(ByteSpan input, const TransformParams& p, std::size_t room) {
  return EncodedBytes([&](ByteSink& out) { EncodeGridInto(input, p, room, out); });
}
DecodeResult DecodeTranspose(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeTransposeInto(payload, out); });
}
DecodeResult DecodeDelta(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeDeltaInto(payload, out); });
}
DecodeResult DecodeXor(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeXorInto(payload, out); });
}
DecodeResult DecodeBitPlanes(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeBitPlanesInto(payload, out); });
}
DecodeResult DecodeGrid(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeGridInto(payload, out); });
}

Bytes EncodeBranchX86(ByteSpan input) {
  return EncodedBytes([&](ByteSink& out) { EncodeBranchX86Into(input, 0, out); });
}
Bytes EncodeBranchArm64(ByteSpan input) {
  return EncodedBytes([&](ByteSink& out) { EncodeBranchArm64Into(input, 0, out); });
}
DecodeResult DecodeBranchX86(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeBranchX86Into(payload, out); });
}
DecodeResult DecodeBranchArm64(ByteSpan payload) {
  return DecodedBytes([&](ByteSink& out) { return DecodeBranchArm64Into(payload, out); });
}

namespace transform {

Split SplitInput(std::size_t n, std::size_t headerLength, std::size_t width) {
  Split s;
  s.head = headerLength < n ? headerLength : n;
  s.elements = (n - s.head) / width;
  s.tail = (n - s.head) % width;
  return s;
}

TransformParams CheckedEncodeParams(std::uint8_t typeByte, ByteSpan input, const TransformParams& p) {
  std::string why;
  if (!ValidTransformParams(typeByte, p, &why)) throw std::invalid_argument(why);
  TransformParams q = p;
  if (q.headerLength > input.size()) q.headerLength = static_cast<std::uint32_t>(input.size());
  return q;
}

std::uint8_t* StartPayload(ByteSpan input, const TransformParams& p, std::uint8_t byte3, const Split& split,
                           std::size_t bodyLength, std::size_t room, ByteSink& out) {
  std::uint8_t* o = out.Resize(room + kTransformHeaderLength + split.head + bodyLength + split.tail) + room;
  WriteHeader(o, p, byte3, split.head);
  if (split.head > 0) std::memcpy(o + kTransformHeaderLength, input.data(), split.head);
  if (split.tail > 0)
    std::memcpy(o + kTransformHeaderLength + split.head + bodyLength, input.data() + input.size() - split.tail,
                split.tail);
  return o + kTransformHeaderLength + split.head;
}

void WriteHeader(std::uint8_t* o, const TransformParams& p, std::uint8_t byte3, std::size_t head) {
  o[0] = p.width;
  o[1] = p.order;
  o[2] = p.bigEndian;
  o[3] = byte3;
  WriteLE32(o + 4, p.distance);
  WriteLE32(o + 8, static_cast<std::uint32_t>(head));
}

bool ParseHeader(std::uint8_t typeByte, ByteSpan payload, Header& header, std::string& why) {
  const auto p = ReadTransformHeader(payload);
  if (payload.size() < kTransformHeaderLength) {
    why = "the payload is shorter than its 12-byte header";
    return false;
  }
  if (!p) {
    why = "the header length passes the end of the payload";
    return false;
  }
  if (!ValidTransformParams(typeByte, *p, &why)) return false;
  header.params = *p;
  header.byte3 = payload[3];
  if (header.byte3 > (typeByte == kBitPlanesType ? 7 : 0)) {
    why = typeByte == kBitPlanesType ? "bit-planes: the element count's remainder must be 0 to 7"
                                     : "header byte 3 must be 0";
    return false;
  }
  header.head = payload.subspan(kTransformHeaderLength, p->headerLength);
  header.rest = payload.subspan(kTransformHeaderLength + p->headerLength);
  if (typeByte == kBitPlanesType) {
    // The planes take 8W bytes per group of eight elements, the tail less than W.
    const std::size_t groupBytes = 8 * std::size_t{p->width};
    if (header.rest.size() % groupBytes >= p->width) {
      why = "bit-planes: the planes are not a whole number of bytes each";
      return false;
    }
    if (header.rest.size() < groupBytes && header.byte3 != 0) {
      why = "bit-planes: an element count's remainder without planes";
      return false;
    }
  }
  return true;
}

bool FitsDecodeLimit(std::size_t outputLength) { return outputLength <= DecodeLimit(); }

DecodeResult OutputTooLarge(std::size_t outputLength) {
  return DecodeResult::TooLarge("the decoded data would be " + std::to_string(outputLength) +
                                " bytes, more than the size limit");
}

}  // namespace transform
}  // namespace zelvo
