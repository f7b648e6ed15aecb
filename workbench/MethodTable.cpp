#include "container/MethodTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "codecs/bytes/modRLE.h"
#include "codecs/bytes/modSeparateHiLo.h"
#include "codecs/bytes/modShuffle.h"
#include "codecs/bytes/modSlidingWindow.h"
#include "codecs/bytes/modSortSwap.h"
#include "codecs/bytes/modVarBit.h"
#include "codecs/flatter/mod8To6_6To8.h"
#include "codecs/flatter/modEliminator128FixHigh.h"
#include "codecs/flatter/modEliminator128FixLow.h"
#include "codecs/flatter/modEliminator128X.h"
#include "codecs/flatter/modFlatLessThanX.h"
#include "codecs/flatter/modFlatter100Var.h"
#include "codecs/flatter/modFlatterX.h"
#include "codecs/group/modGroupCompress.h"
#include "container/ZLibMethod.h"

namespace zelvo {

namespace {

using enum EncodeCheck;
using enum MenuParent;

constexpr std::size_t kAny = 0;

// Columns: type, cli name, method, parent, submenu, caption, forward item, caption,
// inverse item, caption, encode title, decode title, checks, menu enabled,
// automatic decoding, events before encode / decode, Source limit, encoder, decoder.
const std::array<MethodRow, 21> kRows = {{
    {0x50, "zlib", "ZLib", Compression, "mnuZLib", "&ZLib", "mnuZLibCompress", "&Compress",
     "mnuZLibDeCompress", "&DeCompress", "ZLib Compress Error", "DeCompress ZLib Error",
     CompressorStatus, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return ZLibEncode(s); },
     [](ByteSpan p, FormatType) { return ZLibDecode(p); }},
    {0x01, "rle", "RLE", Compression, "mnuCompressRLE", "&RLE", "mnuCompressRLECompress", "&Compress",
     "mnuCompressRLEDeCompress", "&DeCompress", "Compress RLE Error", "DeCompress RLE Error",
     EmptyResultAndSize, true, true, false, false, kAny, [](ByteSpan s, FormatType) { return CompressRLE(s); },
     [](ByteSpan p, FormatType) { return DeCompressRLE(p); }},
    {0x40, "compress-64", "Compress 64", Compression, "mnuCompress64", "&64", "mnuCompress64Compress",
     "&Compress", "mnuCompress64DeCompress", "&DeCompress", "Compress 64 Error", "DeCompress 64 Error",
     EmptyResultAndSize, true, true, true, false, kAny, [](ByteSpan s, FormatType t) { return GroupCompress(s, t); },
     [](ByteSpan p, FormatType t) { return GroupDeCompress(p, t); }},
    {0x41, "compress-100", "Compress 100", Compression, "mnuCompress100", "&100", "mnuCompress100Compress",
     "&Compress", "mnuCompress100DeCompress", "&DeCompress", "Compress 100 Error", "DeCompress 100 Error",
     EmptyResultAndSize, true, true, true, false, kAny, [](ByteSpan s, FormatType t) { return GroupCompress(s, t); },
     [](ByteSpan p, FormatType t) { return GroupDeCompress(p, t); }},
    {0x43, "compress-128", "Compress 128", Compression, "mnuCompress128", "12&8", "mnuCompress128Compress",
     "&Compress", "mnuCompress128DeCompress", "&DeCompress", "Compress 128 Error", "DeCompress 128 Error",
     EmptyResultAndSize, true, true, true, false, kAny, [](ByteSpan s, FormatType t) { return GroupCompress(s, t); },
     [](ByteSpan p, FormatType t) { return GroupDeCompress(p, t); }},
    {0x42, "x100-hybrid", "X100 Hybrid", Compression, "mnuX100Hybrid", "&X100 Hybrid",
     "mnuX100HybridCompress", "&Compress", "mnuX100HybridDeCompress", "&DeCompress",
     "Compress X100 Hybrid Error", "DeCompress X100 Hybrid Error", EmptyResultAndSize, false, false, true,
     false, kAny, [](ByteSpan s, FormatType t) { return GroupCompress(s, t); }, nullptr},
    {0x45, "sliding-window", "Sliding Window", Compression, "mnuSlidingWindow", "&Sliding Window",
     "mnuSlidingWindowCompress", "&Compress", "mnuSlidingWindowDeCompress", "&DeCompress",
     "Sliding Windows Error", "Un Sliding Windows Error", None, false, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return CompressSlidingWindow(s); },
     [](ByteSpan p, FormatType) { return DeCompressSlidingWindow(p); }},
    {0x46, "variable-bit", "Variable Bit", Compression, "mnuCompVariableBit", "&Variable Bit",
     "mnuCompVariableBitCompress", "&Compress", "mnuCompVariableBitDeCompress", "&DeCompress",
     "Compress VarBit Error", "", EmptyResultAndSize, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return CompressVarBit(s); },
     [](ByteSpan p, FormatType) { return DeCompressVarBit(p); }},
    {0x02, "shuffle", "Shuffle", MenuBar, "mnuShuffle", "&Shuffle", "mnuShuffleEncode", "&Encode",
     "mnuShuffleDecode", "&Decode", "Shuffle Error", "UnShuffle Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return EncodeShuffle(s); },
     [](ByteSpan p, FormatType) { return DecodeShuffle(p); }},
    {0x08, "flatter-64-fix", "Flatter 64 Fix", Flatter, "mnuFlatter64Fix", "&64 Fix", "mnuFlatter64FixEncode",
     "&Encode", "mnuFlatter64FixDecode", "&Decode", "Flatter 64 Fix Error", "UnFlatter 64 Fix Error", None,
     true, true, false, false, kAny, [](ByteSpan s, FormatType t) { return Encode8To6(s, t); },
     [](ByteSpan p, FormatType t) { return Decode6To8(p, t); }},
    {0x0A, "flatter-100-var", "Flatter 100 Var", Flatter, "mnuFlatter100Var", "100 Var",
     "mnuFlatter100VarEncode", "&Encode", "mnuFlatter100VarDecode", "&Decode", "Flatter 100 Var Error",
     "UnFlatter 100 Var Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return EncodeFlatter100Var(s); },
     [](ByteSpan p, FormatType) { return DecodeFlatter100Var(p); }},
    {0x0B, "flatter-128-fix", "Flatter 128 Fix", Flatter, "mnuFlatter128Fix", "&128 Fix",
     "mnuFlatter128FixEncode", "&Encode", "mnuFlatter128FixDecode", "&Decode", "Flatter 128 Fix Error",
     "UnFlatter 128 Fix Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType t) { return EncodeFlatLessThanX(s, t); },
     [](ByteSpan p, FormatType t) { return DecodeFlatLessThanX(p, t); }},
    {0x0C, "flatter-128-var", "Flatter 128 Var", Flatter, "mnuFlatter128Var", "128 &Var",
     "mnuFlatter128VarEncode", "&Encode", "mnuFlatter128VarDecode", "&Decode", "Flatter 128 Var Error",
     "UnFlatter 128 Var Error", None, true, true, true, true, kAny,
     [](ByteSpan s, FormatType t) { return EncodeFlatterX(s, t); },
     [](ByteSpan p, FormatType t) { return DecodeFlatterX(p, t); }},
    {0x0D, "flatter-200-var", "Flatter 200 Var", Flatter, "mnuFlatter200", "&200 Var", "mnuFlatter200Encode",
     "&Encode", "mnuFlatter200Decode", "&Decode", "Flatter 200 Error", "UnFlatter 200 Error", None, true,
     true, true, true, kAny, [](ByteSpan s, FormatType t) { return EncodeFlatterX(s, t); },
     [](ByteSpan p, FormatType t) { return DecodeFlatterX(p, t); }},
    {0x10, "eliminator-64-fix", "Eliminator 64 Fix", Eliminator, "mnuEliminator64Fix", "&64 Fix",
     "mnuEliminator64FixEncode", "&Encode", "mnuEliminator64FixDecode", "&Decode", "Eliminator 64 Fix Error",
     "UnEliminator 64 Fix Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType t) { return Encode8To6(s, t); },
     [](ByteSpan p, FormatType t) { return Decode6To8(p, t); }},
    {0x11, "eliminator-128-fix-low", "Eliminator 128 Fix Low", Eliminator, "mnuEliminator128FixLow",
     "128 Fix &Low", "mnuEliminator128FixLowEncode", "&Encode", "mnuEliminator128FixLowDecode", "&Decode",
     "Eliminator 128 Fix Low Error", "UnEliminator 128 Fix Low Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return EncodeEliminator128FixLow(s); },
     [](ByteSpan p, FormatType) { return DecodeEliminator128FixLow(p); }},
    {0x12, "eliminator-128-fix-high", "Eliminator 128 Fix High", Eliminator, "mnuEliminator128FixHigh",
     "128 Fix &High", "mnuEliminator128FixHighEncode", "&Encode", "mnuEliminator128FixHighDecode", "&Decode",
     "Eliminator 128 Fix High Error", "UnEliminator 128 Fix High Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return EncodeEliminator128FixHigh(s); },
     [](ByteSpan p, FormatType) { return DecodeEliminator128FixHigh(p); }},
    {0x13, "eliminator-128x", "Eliminator 128X", Eliminator, "mnuEliminator128X", "12&8X",
     "mnuEliminator128XEncode", "&Encode", "mnuEliminator128XDecode", "&Decode", "Eliminator128X Error",
     "UnEliminator128X Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType) { return EncodeEliminator128X(s); },
     [](ByteSpan p, FormatType) { return DecodeEliminator128X(p); }},
    {0x14, "eliminator-200-fix", "Eliminator 200 Fix", Eliminator, "mnuEliminator200", "&200 Fix",
     "mnuEliminator200Encode", "&Encode", "mnuEliminator200Decode", "&Decode", "Eliminator 200 Error",
     "UnEliminator 200 Error", None, true, true, false, false, kAny,
     [](ByteSpan s, FormatType t) { return EncodeFlatLessThanX(s, t); },
     [](ByteSpan p, FormatType t) { return DecodeFlatLessThanX(p, t); }},
    {0x04, "sort-swap", "Sort & Swap", MenuBar, "mnuSortSwap", "Sort && S&wap", "mnuSortSwapEncode",
     "&Encode", "mnuSortSwapDecode", "&Decode", "", "Un Sort & Swap Error", None, true, true, false, false,
     kAny, [](ByteSpan s, FormatType) { return EncodeSortSwap(s); },
     [](ByteSpan p, FormatType) { return DecodeSortSwap(p); }},
    {0x52, "separator", "Separator", MenuBar, "mnuSeparator", "Se&parator", "mnuSeparatorEncode", "&Encode",
     "mnuSeparatorDecode", "&Decode", "Separator Error", "", None, true, true, true, true,
     // The packed store holds runs of at most kSeparatorMaxRun bytes; no longer Source
     // can then make a run it cannot store.
     kSeparatorMaxRun, [](ByteSpan s, FormatType) { return EncodeSeparator(s); },
     [](ByteSpan p, FormatType) { return DecodeSeparator(p); }},
}};

}  // namespace

std::span<const MethodRow> MethodTable() { return kRows; }

const MethodRow* FindMethodByTypeByte(std::uint8_t typeByte) {
  const auto it = std::find_if(kRows.begin(), kRows.end(), [&](const MethodRow& r) { return r.typeByte == typeByte; });
  return it == kRows.end() ? nullptr : &*it;
}

const MethodRow* FindMethod(FormatType tag) {
  if ((tag & 0xFFFFFF00u) != (MakeFormatType(0) & 0xFFFFFF00u)) return nullptr;
  return FindMethodByTypeByte(TypeByteOf(tag));
}

const MethodRow* FindMethodByName(std::string_view nameOrHex) {
  std::string name(nameOrHex);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& row : kRows)
    if (row.cliName == name) return &row;
  std::string_view hex = name;
  if (hex.starts_with("0x")) hex.remove_prefix(2);
  if (hex.empty() || hex.size() > 2) return nullptr;
  unsigned value = 0;
  for (const char c : hex) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return nullptr;
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
  }
  return FindMethodByTypeByte(static_cast<std::uint8_t>(value));
}

}  // namespace zelvo
