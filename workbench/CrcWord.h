// The checksum word ("CRC" in the menus): the exclusive or of the data read as
// 4-byte little-endian words, the last one completed with zero bytes. A buffer
// carrying the word in front of its data has the checksum 0:
//   offset 0  4 bytes  checksum of the data, little-endian
//   offset 4  n bytes  the data (normally a tagged buffer)
#pragma once

#include <cstdint>
#include <string>

#include "workbench/UiPort.h"
#include "workbench/Workbench.h"
#include "core/CodecTypes.h"

namespace zelvo {

std::uint32_t GetCRC(ByteSpan bytes);
// The word followed by the input, or the single byte 00 when the checksum is 0.
Bytes AddCRC(ByteSpan bytes);
// For at least 4 bytes: whether bytes 0..3 equal the checksum of the rest.
bool CheckCRC(ByteSpan bytes);
// Upper-case hexadecimal without leading zeros: 0 -> "0", 0x00636261 -> "636261".
std::string CRCHex(std::uint32_t value);

// The four commands of the "C&RC32" menu. Each returns true when it did its job
// (Add/Remove wrote Target, Check found a correct word, Get showed the value).
bool CommandCRCAdd(WorkbenchState& state, UiPort& port);
bool CommandCRCCheck(WorkbenchState& state, UiPort& port);
bool CommandCRCGet(WorkbenchState& state, UiPort& port);
bool CommandCRCRemove(WorkbenchState& state, UiPort& port);

}  // namespace zelvo
