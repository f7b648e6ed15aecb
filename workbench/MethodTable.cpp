/*
 * Ties each method's type byte to its names, message titles, codec functions, limits and menu
 * entries in one constant table, and finds rows in it. Small adapter templates give codecs with
 * different parameters the signatures the table stores. Lookup by format tag first checks the
 * tag's upper bytes, and lookup by typed name first compares the names and then reads the text as
 * hexadecimal; both end in FindMethodByTypeByte. The lookups return pointers into the table, or
 * null when no row fits, so a caller has to test the result before using it.
 */
#include "workbench/MethodTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/Shuffle.h"
#include "codecs/bytes/SlidingWindow.h"
#include "codecs/bytes/SortSwap.h"
#include "codecs/bytes/VariableBit.h"
#include "codecs/flatter/Eliminator128FixHigh.h"
#include "codecs/flatter/Eliminator128FixLow.h"
#include "codecs/flatter/Eliminator128X.h"
#include "codecs/flatter/FlatLessThanX.h"
#include "codecs/flatter/Flatter100Var.h"
#include "codecs/flatter/Flatter64Fix.h"
#include "codecs/flatter/FlatterX.h"
#include "codecs/group/GroupCompress.h"
#include "codecs/zlib/Zlib.h"

namespace zelvo {

namespace {

using enum EncodeCheck;
using enum MenuParent;

// Fills maxSourceLength in the rows that set no limit of their own. Because it is 0, it has to be
// told apart from a real limit before a length is compared with it: taken as a plain maximum it
// would shut out every Source that is not empty.
constexpr std::size_t kAny = 0;

// Codecs that serve one method take only their input; the table's entry points
// also pass the tag, for the units that serve several methods.
template <Bytes (*Encode)(ByteSpan)>
Bytes EncoderOf(ByteSpan source, FormatType) {
  // The codec is a template argument, so each use yields an ordinary function with no state, whose
  // address the table can store. The tag parameter has no name because it is dropped here: a codec
  // that serves a single method learns nothing from it.
  return Encode(source);
}
// The variant for encoders that also take a room value. Some rows name the same codec in both
// adapters, as with EncoderOf<EncodeRle> and RoomEncoderOf<EncodeRle>; the parameter type of the
// template then selects the overload with one argument or with two. Removing one of the overloads
// therefore breaks the row at compile time, not at run time.
template <Bytes (*Encode)(ByteSpan, std::size_t)>
Bytes RoomEncoderOf(ByteSpan source, FormatType, std::size_t room) {
  // The room value is passed on unchanged; what it means and which values are valid is up to the
  // codec.
  return Encode(source, room);
}
// The decoding counterpart of EncoderOf. The result is handed back as the codec made it, so a
// failure it records reaches the caller of the table entry untouched.
template <DecodeResult (*Decode)(ByteSpan)>
DecodeResult DecoderOf(ByteSpan payload, FormatType) {
  // The payload is passed without its tag, so a codec wrapped this way has to decode from the
  // payload alone.
  return Decode(payload);
}
// For encoders that report progress while they work. In the table only the zlib row uses it,
// beside the plain encoder in the same row, so a caller can choose between the two.
template <Bytes (*Encode)(ByteSpan, const ProgressFn&)>
Bytes ChunkedEncoderOf(ByteSpan source, FormatType, const ProgressFn& progress) {
  // The progress function is passed by reference through to the codec and is not stored here, so
  // it has to live only until the call returns.
  return Encode(source, progress);
}
// Same adaptation for decoding with progress. A codec whose signature differs in any way from the
// template parameter is refused by the compiler, which is what keeps a wrong function out of a
// table field.
template <DecodeResult (*Decode)(ByteSpan, const ProgressFn&)>
DecodeResult ChunkedDecoderOf(ByteSpan payload, FormatType, const ProgressFn& progress) {
  return Decode(payload, progress);
}

// One row per method, and the size has to follow the number of rows: too many fail to compile, too
// few leave default rows at the end. Type bytes and cliNames have to stay unique, since the
// searches stop at the first match, and cliNames have to be lower case to be found. Designated
// initializers must follow the member order of MethodRow; a member left out takes its default.
// Methods that share a codec, such as 0x40, 0x41, 0x42 and 0x43 with EncodeGroup, name it
// directly, because it needs the tag to tell them apart.
const std::array<MethodRow, 21> kRows = {{
    {
        .typeByte = 0x50,
        .cliName = "zlib",
        .methodName = "ZLib",
        .encodeTitle = "ZLib Compress Error",
        .decodeTitle = "DeCompress ZLib Error",
        .checks = CompressorStatus,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeZlib>,
        .decode = DecoderOf<DecodeZlib>,
        .menu = {.parent = Compression,
                 .name = "mnuZLib",
                 .caption = "&ZLib",
                 .forwardName = "mnuZLibCompress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuZLibDeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = true},
        .encodeInChunks = ChunkedEncoderOf<EncodeZlibInChunks>,
        .decodeInChunks = ChunkedDecoderOf<DecodeZlibInChunks>,
        .decodePrefix = DecodeZlibPrefix,
    },
    {
        .typeByte = 0x01,
        .cliName = "rle",
        .methodName = "RLE",
        .encodeTitle = "Compress RLE Error",
        .decodeTitle = "DeCompress RLE Error",
        .checks = EmptyResultAndSize,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeRle>,
        .decode = DecoderOf<DecodeRle>,
        .encodeAfterRoom = RoomEncoderOf<EncodeRle>,
        .menu = {.parent = Compression,
                 .name = "mnuCompressRLE",
                 .caption = "&RLE",
                 .forwardName = "mnuCompressRLECompress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuCompressRLEDeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = true},
    },
    {
        .typeByte = 0x40,
        .cliName = "compress-64",
        .methodName = "Compress 64",
        .encodeTitle = "Compress 64 Error",
        .decodeTitle = "DeCompress 64 Error",
        .checks = EmptyResultAndSize,
        .autoDecodable = true,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeGroup,
        .decode = DecodeGroup,
        .encodeAfterRoom = EncodeGroup,
        .menu = {.parent = Compression,
                 .name = "mnuCompress64",
                 .caption = "&64",
                 .forwardName = "mnuCompress64Compress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuCompress64DeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = true},
    },
    {
        .typeByte = 0x41,
        .cliName = "compress-100",
        .methodName = "Compress 100",
        .encodeTitle = "Compress 100 Error",
        .decodeTitle = "DeCompress 100 Error",
        .checks = EmptyResultAndSize,
        .autoDecodable = true,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeGroup,
        .decode = DecodeGroup,
        .encodeAfterRoom = EncodeGroup,
        .menu = {.parent = Compression,
                 .name = "mnuCompress100",
                 .caption = "&100",
                 .forwardName = "mnuCompress100Compress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuCompress100DeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = true},
    },
    {
        .typeByte = 0x43,
        .cliName = "compress-128",
        .methodName = "Compress 128",
        .encodeTitle = "Compress 128 Error",
        .decodeTitle = "DeCompress 128 Error",
        .checks = EmptyResultAndSize,
        .autoDecodable = true,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeGroup,
        .decode = DecodeGroup,
        .encodeAfterRoom = EncodeGroup,
        .menu = {.parent = Compression,
                 .name = "mnuCompress128",
                 .caption = "12&8",
                 .forwardName = "mnuCompress128Compress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuCompress128DeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = true},
    },
    {
        .typeByte = 0x42,
        .cliName = "x100-hybrid",
        .methodName = "X100 Hybrid",
        .encodeTitle = "Compress X100 Hybrid Error",
        .decodeTitle = "DeCompress X100 Hybrid Error",
        .checks = EmptyResultAndSize,
        .autoDecodable = false,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeGroup,
        .decode = nullptr,
        .encodeAfterRoom = EncodeGroup,
        .menu = {.parent = Compression,
                 .name = "mnuX100Hybrid",
                 .caption = "&X100 Hybrid",
                 .forwardName = "mnuX100HybridCompress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuX100HybridDeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = false},
    },
    {
        .typeByte = 0x45,
        .cliName = "sliding-window",
        .methodName = "Sliding Window",
        .encodeTitle = "Sliding Windows Error",
        .decodeTitle = "Un Sliding Windows Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeSlidingWindow>,
        .decode = DecoderOf<DecodeSlidingWindow>,
        .menu = {.parent = Compression,
                 .name = "mnuSlidingWindow",
                 .caption = "&Sliding Window",
                 .forwardName = "mnuSlidingWindowCompress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuSlidingWindowDeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = false},
    },
    {
        .typeByte = 0x46,
        .cliName = "variable-bit",
        .methodName = "Variable Bit",
        .encodeTitle = "Compress VarBit Error",
        .decodeTitle = "",
        .checks = EmptyResultAndSize,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeVariableBit>,
        .decode = DecoderOf<DecodeVariableBit>,
        .encodeAfterRoom = RoomEncoderOf<EncodeVariableBit>,
        .menu = {.parent = Compression,
                 .name = "mnuCompVariableBit",
                 .caption = "&Variable Bit",
                 .forwardName = "mnuCompVariableBitCompress",
                 .forwardCaption = "&Compress",
                 .inverseName = "mnuCompVariableBitDeCompress",
                 .inverseCaption = "&DeCompress",
                 .enabled = true},
    },
    {
        .typeByte = 0x02,
        .cliName = "shuffle",
        .methodName = "Shuffle",
        .encodeTitle = "Shuffle Error",
        .decodeTitle = "UnShuffle Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeShuffle>,
        .decode = DecoderOf<DecodeShuffle>,
        .encodeAfterRoom = RoomEncoderOf<EncodeShuffle>,
        .menu = {.parent = MenuBar,
                 .name = "mnuShuffle",
                 .caption = "&Shuffle",
                 .forwardName = "mnuShuffleEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuShuffleDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x08,
        .cliName = "flatter-64-fix",
        .methodName = "Flatter 64 Fix",
        .encodeTitle = "Flatter 64 Fix Error",
        .decodeTitle = "UnFlatter 64 Fix Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeFlatter64Fix,
        .decode = DecodeFlatter64Fix,
        .encodeAfterRoom = EncodeFlatter64Fix,
        .menu = {.parent = Flatter,
                 .name = "mnuFlatter64Fix",
                 .caption = "&64 Fix",
                 .forwardName = "mnuFlatter64FixEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuFlatter64FixDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x0A,
        .cliName = "flatter-100-var",
        .methodName = "Flatter 100 Var",
        .encodeTitle = "Flatter 100 Var Error",
        .decodeTitle = "UnFlatter 100 Var Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeFlatter100Var>,
        .decode = DecoderOf<DecodeFlatter100Var>,
        .encodeAfterRoom = RoomEncoderOf<EncodeFlatter100Var>,
        .menu = {.parent = Flatter,
                 .name = "mnuFlatter100Var",
                 .caption = "100 Var",
                 .forwardName = "mnuFlatter100VarEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuFlatter100VarDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x0B,
        .cliName = "flatter-128-fix",
        .methodName = "Flatter 128 Fix",
        .encodeTitle = "Flatter 128 Fix Error",
        .decodeTitle = "UnFlatter 128 Fix Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeFlatLessThanX,
        .decode = DecodeFlatLessThanX,
        .encodeAfterRoom = EncodeFlatLessThanX,
        .menu = {.parent = Flatter,
                 .name = "mnuFlatter128Fix",
                 .caption = "&128 Fix",
                 .forwardName = "mnuFlatter128FixEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuFlatter128FixDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x0C,
        .cliName = "flatter-128-var",
        .methodName = "Flatter 128 Var",
        .encodeTitle = "Flatter 128 Var Error",
        .decodeTitle = "UnFlatter 128 Var Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = true,
        .maxSourceLength = kAny,
        .encode = EncodeFlatterX,
        .decode = DecodeFlatterX,
        .encodeAfterRoom = EncodeFlatterX,
        .menu = {.parent = Flatter,
                 .name = "mnuFlatter128Var",
                 .caption = "128 &Var",
                 .forwardName = "mnuFlatter128VarEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuFlatter128VarDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x0D,
        .cliName = "flatter-200-var",
        .methodName = "Flatter 200 Var",
        .encodeTitle = "Flatter 200 Error",
        .decodeTitle = "UnFlatter 200 Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = true,
        .maxSourceLength = kAny,
        .encode = EncodeFlatterX,
        .decode = DecodeFlatterX,
        .encodeAfterRoom = EncodeFlatterX,
        .menu = {.parent = Flatter,
                 .name = "mnuFlatter200",
                 .caption = "&200 Var",
                 .forwardName = "mnuFlatter200Encode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuFlatter200Decode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x10,
        .cliName = "eliminator-64-fix",
        .methodName = "Eliminator 64 Fix",
        .encodeTitle = "Eliminator 64 Fix Error",
        .decodeTitle = "UnEliminator 64 Fix Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeFlatter64Fix,
        .decode = DecodeFlatter64Fix,
        .encodeAfterRoom = EncodeFlatter64Fix,
        .menu = {.parent = Eliminator,
                 .name = "mnuEliminator64Fix",
                 .caption = "&64 Fix",
                 .forwardName = "mnuEliminator64FixEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuEliminator64FixDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x11,
        .cliName = "eliminator-128-fix-low",
        .methodName = "Eliminator 128 Fix Low",
        .encodeTitle = "Eliminator 128 Fix Low Error",
        .decodeTitle = "UnEliminator 128 Fix Low Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeEliminator128FixLow>,
        .decode = DecoderOf<DecodeEliminator128FixLow>,
        .encodeAfterRoom = RoomEncoderOf<EncodeEliminator128FixLow>,
        .menu = {.parent = Eliminator,
                 .name = "mnuEliminator128FixLow",
                 .caption = "128 Fix &Low",
                 .forwardName = "mnuEliminator128FixLowEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuEliminator128FixLowDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x12,
        .cliName = "eliminator-128-fix-high",
        .methodName = "Eliminator 128 Fix High",
        .encodeTitle = "Eliminator 128 Fix High Error",
        .decodeTitle = "UnEliminator 128 Fix High Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeEliminator128FixHigh>,
        .decode = DecoderOf<DecodeEliminator128FixHigh>,
        .encodeAfterRoom = RoomEncoderOf<EncodeEliminator128FixHigh>,
        .menu = {.parent = Eliminator,
                 .name = "mnuEliminator128FixHigh",
                 .caption = "128 Fix &High",
                 .forwardName = "mnuEliminator128FixHighEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuEliminator128FixHighDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x13,
        .cliName = "eliminator-128x",
        .methodName = "Eliminator 128X",
        .encodeTitle = "Eliminator128X Error",
        .decodeTitle = "UnEliminator128X Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeEliminator128X>,
        .decode = DecoderOf<DecodeEliminator128X>,
        .encodeAfterRoom = RoomEncoderOf<EncodeEliminator128X>,
        .menu = {.parent = Eliminator,
                 .name = "mnuEliminator128X",
                 .caption = "12&8X",
                 .forwardName = "mnuEliminator128XEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuEliminator128XDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x14,
        .cliName = "eliminator-200-fix",
        .methodName = "Eliminator 200 Fix",
        .encodeTitle = "Eliminator 200 Error",
        .decodeTitle = "UnEliminator 200 Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncodeFlatLessThanX,
        .decode = DecodeFlatLessThanX,
        .encodeAfterRoom = EncodeFlatLessThanX,
        .menu = {.parent = Eliminator,
                 .name = "mnuEliminator200",
                 .caption = "&200 Fix",
                 .forwardName = "mnuEliminator200Encode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuEliminator200Decode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x04,
        .cliName = "sort-swap",
        .methodName = "Sort & Swap",
        .encodeTitle = "",
        .decodeTitle = "Un Sort & Swap Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = EncoderOf<EncodeSortSwap>,
        .decode = DecoderOf<DecodeSortSwap>,
        .encodeAfterRoom = RoomEncoderOf<EncodeSortSwap>,
        .menu = {.parent = MenuBar,
                 .name = "mnuSortSwap",
                 .caption = "Sort && S&wap",
                 .forwardName = "mnuSortSwapEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuSortSwapDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
    {
        .typeByte = 0x52,
        .cliName = "separator",
        .methodName = "Separator",
        .encodeTitle = "Separator Error",
        .decodeTitle = "",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = true,
        .eventsBeforeDecode = true,
        // The packed store holds runs of at most kSeparatorMaxRun bytes; no longer Source
        // can then make a run it cannot store.
        .maxSourceLength = kSeparatorMaxRun,
        .encode = EncoderOf<EncodeSeparator>,
        .decode = DecoderOf<DecodeSeparator>,
        .encodeAfterRoom = RoomEncoderOf<EncodeSeparator>,
        .menu = {.parent = MenuBar,
                 .name = "mnuSeparator",
                 .caption = "Se&parator",
                 .forwardName = "mnuSeparatorEncode",
                 .forwardCaption = "&Encode",
                 .inverseName = "mnuSeparatorDecode",
                 .inverseCaption = "&Decode",
                 .enabled = true},
    },
}};

}  // namespace

// Gives a view of the table without copying it. The rows are constant and live as long as the
// program, so the span and pointers to its rows can be kept. Callers that walk it meet the rows in
// the order written above, where the entries of the Compression, Flatter and Eliminator menus each
// stand together; moving a row changes that order.
std::span<const MethodRow> MethodTable() { return kRows; }

// The other lookups end here once they have a type byte, except for a match by name. A row can be
// found whether or not it is usable: 0x42 finds the X100 Hybrid row, whose decode is null and
// whose menu entry is disabled, so callers have to check those fields themselves.
const MethodRow* FindMethodByTypeByte(std::uint8_t typeByte) {
  // A linear search from the front; with 21 rows no index is needed, and the order of the rows
  // does not have to follow the type bytes.
  const auto it = std::find_if(kRows.begin(), kRows.end(), [&](const MethodRow& r) { return r.typeByte == typeByte; });
  // The iterator is turned into a plain pointer to the row inside the table, so the caller owns
  // nothing and has nothing to free.
  return it == kRows.end() ? nullptr : &*it;
}

// For a complete tag, as opposed to a bare type byte. Null can mean either that the tag does not
// belong to this format or that its type byte has no row; a caller that needs to tell the two
// apart has to look at the tag itself.
const MethodRow* FindMethod(FormatType tag) {
  // The mask blanks the low byte, so 0x12345650 is compared as 0x12345600. The upper 24 bits have
  // to equal those of a tag made for type 0. Without this test, arbitrary data whose type byte
  // happens to match a row would be accepted as that method.
  if ((tag & 0xFFFFFF00u) != (MakeFormatType(0) & 0xFFFFFF00u)) return nullptr;
  return FindMethodByTypeByte(TypeByteOf(tag));
}

// Accepts a cliName in any letter case or a type byte of one or two hexadecimal digits, with or
// without "0x". "RLE", "1" and "0x01" all lead to the row of type byte 0x01. Digits are always
// taken as hexadecimal: "40" is type byte 0x40 and so compress-64, while "64" is type byte 0x64,
// which has no row and gives null.
const MethodRow* FindMethodByName(std::string_view nameOrHex) {
  // A copy of its own is needed, since the text is changed to lower case and the caller's
  // characters may not be written to.
  std::string name(nameOrHex);
  // The characters go through unsigned char because std::tolower is undefined for negative values,
  // which plain chars above 0x7F can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Names come before numbers, so a method whose name also reads as a hexadecimal number would win
  // over the type byte. None of the present names is that short. The loop holds a reference to the
  // row, so the address returned is that of the table entry and not of a copy.
  for (const auto& row : kRows)
    if (row.cliName == name) return &row;
  // Looks into `name`, which outlives it. Working on the lowered text means that "0X" has become
  // "0x" and that the digits A to F need no case of their own below.
  std::string_view hex = name;
  if (hex.starts_with("0x")) hex.remove_prefix(2);
  // Nothing may be left over: "0x" alone is empty at this point, and "050" is refused for its
  // length although its value would fit into a byte.
  if (hex.empty() || hex.size() > 2) return nullptr;
  unsigned value = 0;
  for (const char c : hex) {
    // A single character that is not a hexadecimal digit rejects the whole text, so a mistyped
    // name of one or two letters gives null instead of some other method.
    if (!std::isxdigit(static_cast<unsigned char>(c))) return nullptr;
    // For "0a" the value goes from 0 to 0 * 16 + 10 = 10, the type byte of flatter-100-var.
    // Letters can be counted from 'a' alone because the text is in lower case.
    value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
  }
  // Two digits reach at most 15 * 16 + 15 = 255, so the cast to a byte loses nothing. A value
  // without a row still gives null.
  return FindMethodByTypeByte(static_cast<std::uint8_t>(value));
}

// Only builds the text; whether the row is disabled is not tested here, so the caller has to have
// decided that.
std::string DisabledMethodText(const MethodRow& row) {
  // Names the method both as the messages and as the command line know it: the row of 0x42 gives
  // "X100 Hybrid (x100-hybrid) is disabled in this version and can not be used". The first part is
  // made a std::string so that + joins text.
  return std::string(row.methodName) + " (" + std::string(row.cliName) + ") is disabled in this version and can not be used";
}

}  // namespace zelvo
