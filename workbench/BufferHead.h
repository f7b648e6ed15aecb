// What the first bytes of a buffer are: the format tag that names the method
// which made it, and a CRC word (the checksum word of the "C&RC32" menu) in front
// of the data. The rules are those of the decode commands, of CRC32 Check and of
// automatic decoding:
//   offset 0  4 bytes  format tag of a known method, or
//   offset 0  4 bytes  CRC word (the whole buffer's checksum is then 0, and at
//                      least one byte of data follows it)
//   offset 4  4 bytes  format tag of a known method, or any other data
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/CodecTypes.h"
#include "workbench/MethodTable.h"

namespace zelvo {

struct BufferHead {
  enum class Field { Data, CrcWord, Tag };

  const MethodRow* method = nullptr;  // the method the tag names; nullptr: no tag
  std::size_t tagOffset = 0;          // 0, or 4 behind a CRC word
  bool crcWord = false;               // bytes 0..3 are a CRC word, with or without a tag behind it
  std::uint32_t crcValue = 0;         // that word read little-endian

  // What the byte at `offset` belongs to.
  Field FieldAt(std::size_t offset) const;
  // One line naming each field: "CRC word 44434204, format tag 01 5A 4C 56: RLE",
  // "CRC word 636261, no format tag". Empty for a buffer with neither.
  std::string Legend() const;
};

// `checksum` is GetCRC of the whole buffer; the caller may have it already.
BufferHead RecognizeHead(ByteSpan bytes, std::uint32_t checksum);
BufferHead RecognizeHead(ByteSpan bytes);

}  // namespace zelvo
