#include "workbench/BufferHead.h"

#include <cstdio>

#include "core/ByteIO.h"
#include "workbench/CrcWord.h"

namespace zelvo {

BufferHead::Field BufferHead::FieldAt(std::size_t offset) const {
  if (method == nullptr) return Field::Data;
  if (crcWord && offset < 4) return Field::CrcWord;
  if (offset >= tagOffset && offset < tagOffset + 4) return Field::Tag;
  return Field::Data;
}

std::string BufferHead::Legend() const {
  if (method == nullptr) return {};
  const FormatType tag = method->Tag();
  char bytes[16];
  std::snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X", tag & 0xFF, (tag >> 8) & 0xFF, (tag >> 16) & 0xFF,
                tag >> 24);
  std::string legend;
  if (crcWord) legend = "CRC word " + CRCHex(crcValue) + ", ";
  legend += "format tag " + std::string(bytes) + ": " + std::string(method->methodName);
  return legend;
}

BufferHead RecognizeHead(ByteSpan bytes, std::uint32_t checksum) {
  BufferHead head;
  if (bytes.size() < 4) return head;
  if (const MethodRow* row = FindMethod(ReadLE32(bytes, 0))) {
    head.method = row;
    return head;
  }
  // A buffer whose checksum is 0 carries a CRC word, as the CRC commands and
  // automatic decoding see it; it is shown as one only in front of a tag.
  if (bytes.size() < 8 || checksum != 0) return head;
  if (const MethodRow* row = FindMethod(ReadLE32(bytes, 4))) {
    head.method = row;
    head.tagOffset = 4;
    head.crcWord = true;
    head.crcValue = ReadLE32(bytes, 0);
  }
  return head;
}

BufferHead RecognizeHead(ByteSpan bytes) { return RecognizeHead(bytes, GetCRC(bytes)); }

}  // namespace zelvo
