#include "workbench/BufferHead.h"

#include <cstdio>

#include "core/ByteIO.h"
#include "workbench/CrcWord.h"

namespace zelvo {

BufferHead::Field BufferHead::FieldAt(std::size_t offset) const {
  if (crcWord && offset < 4) return Field::CrcWord;
  if (method == nullptr) return Field::Data;
  if (offset >= tagOffset && offset < tagOffset + 4) return Field::Tag;
  return Field::Data;
}

std::string BufferHead::Legend() const {
  if (method == nullptr) return crcWord ? "CRC word " + CRCHex(crcValue) + ", no format tag" : std::string();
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
  // A buffer whose checksum is 0 carries a CRC word, as CRC32 Check and
  // automatic decoding see it, whether a tag follows or plain data.
  if (bytes.size() < 5 || checksum != 0) return head;
  head.crcWord = true;
  head.crcValue = ReadLE32(bytes, 0);
  if (bytes.size() >= 8) {
    if (const MethodRow* row = FindMethod(ReadLE32(bytes, 4))) {
      head.method = row;
      head.tagOffset = 4;
    }
  }
  return head;
}

BufferHead RecognizeHead(ByteSpan bytes) { return RecognizeHead(bytes, GetCRC(bytes)); }

}  // namespace zelvo
