#include "workbench/MethodTable.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "codecs/backends/BackendCodecs.h"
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
#include "codecs/transform/Transform.h"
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

// The two items of a method's submenu: encode and decode captions. A method
// with parameters asks for them before it encodes, which its caption's "…" says.
struct MenuVerbs {
  std::string_view encode;
  std::string_view decode;
};
constexpr MenuVerbs kCompressVerbs{"&Compress", "&DeCompress"};
constexpr MenuVerbs kEncodeVerbs{"&Encode", "&Decode"};
constexpr MenuVerbs kEncodeAskingVerbs{"&Encode\u2026", "&Decode"};

// A text known at compile time, as a template argument, so that the names made
// from it have storage for as long as the program runs.
template <std::size_t N>
struct FixedText {
  char text[N]{};
  constexpr FixedText(const char (&literal)[N]) { std::copy_n(literal, N, text); }
  constexpr std::string_view View() const { return {text, N - 1}; }
};

// What a caption shows but an object name leaves out: the access key's "&" and
// the "…" of an item that opens a dialog (so that "&Encode…" names its item
// "…Encode", as "&Encode" does).
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::size_t LeftOutAt(std::string_view caption, std::size_t at) {
  if (caption[at] == '&') return 1;
  return caption.substr(at).starts_with(kEllipsis) ? kEllipsis.size() : 0;
}

constexpr std::size_t LengthWithoutAccessKeys(std::string_view caption) {
  std::size_t length = 0;
  for (std::size_t at = 0; at < caption.size();) {
    const std::size_t skip = LeftOutAt(caption, at);
    length += skip == 0 ? 1 : 0;
    at += skip == 0 ? 1 : skip;
  }
  return length;
}

// An item's object name: the submenu's name followed by the item's caption
// without its access key ("mnuCompressRLE" and "&Compress" make
// "mnuCompressRLECompress").
template <FixedText Submenu, std::size_t CaptionLength>
constexpr std::array<char, Submenu.View().size() + CaptionLength> ItemName(std::string_view caption) {
  std::array<char, Submenu.View().size() + CaptionLength> name{};
  std::size_t at = 0;
  for (const char c : Submenu.View()) name[at++] = c;
  for (std::size_t i = 0; i < caption.size();) {
    const std::size_t skip = LeftOutAt(caption, i);
    if (skip == 0) name[at++] = caption[i];
    i += skip == 0 ? 1 : skip;
  }
  return name;
}

template <FixedText Submenu, const MenuVerbs& Verbs>
struct ItemNames {
  static constexpr auto encode = ItemName<Submenu, LengthWithoutAccessKeys(Verbs.encode)>(Verbs.encode);
  static constexpr auto decode = ItemName<Submenu, LengthWithoutAccessKeys(Verbs.decode)>(Verbs.decode);
};

// A row's menu facts: its submenu, the submenu's caption and the two items,
// whose names are made from the submenu's name and the items' captions.
template <FixedText Submenu, FixedText Caption, const MenuVerbs& Verbs>
constexpr MenuEntry MethodMenu(MenuParent parent, bool enabled) {
  using Names = ItemNames<Submenu, Verbs>;
  return {.parent = parent,
          .name = Submenu.View(),
          .caption = Caption.View(),
          .encodeItem = {Names::encode.data(), Names::encode.size()},
          .encodeCaption = Verbs.encode,
          .decodeItem = {Names::decode.data(), Names::decode.size()},
          .decodeCaption = Verbs.decode,
          .enabled = enabled};
}


// A step's parameters as a transform's header states them: the grid's row
// length is its distance field and its predictor the order field.
TransformParams TransformParamsOf(const StepParams& p, bool grid) {
  TransformParams t;
  t.width = p.width;
  t.order = grid ? p.predictor.value_or(0) : p.order;
  t.bigEndian = p.bigEndian;
  t.distance = grid ? p.rowLength : p.distance;
  t.headerLength = p.headerLength;
  return t;
}
template <Bytes (*Encode)(ByteSpan, const TransformParams&), bool kGrid = false>
Bytes TransformEncoderOf(ByteSpan source, const StepParams& params) {
  return Encode(source, TransformParamsOf(params, kGrid));
}
template <Bytes (*Encode)(ByteSpan, const TransformParams&, std::size_t), bool kGrid = false>
Bytes TransformRoomEncoderOf(ByteSpan source, const StepParams& params, std::size_t room) {
  return Encode(source, TransformParamsOf(params, kGrid), room);
}
template <void (*Encode)(ByteSpan, const TransformParams&, std::size_t, ByteSink&), bool kGrid = false>
void TransformSinkEncoderOf(ByteSpan source, const StepParams& params, const ProgressFn&, std::size_t room,
                            ByteSink& out) {
  Encode(source, TransformParamsOf(params, kGrid), room, out);
}
template <void (*Encode)(ByteSpan, std::size_t, ByteSink&)>
void PlainSinkEncoderOf(ByteSpan source, const StepParams&, const ProgressFn&, std::size_t room, ByteSink& out) {
  Encode(source, room, out);
}
template <void (*Encode)(MutableByteSpan, const TransformParams&)>
void TransformInPlaceEncoderOf(MutableByteSpan payload, const StepParams& params) {
  Encode(payload, TransformParamsOf(params, false));
}
template <void (*Encode)(MutableByteSpan)>
void PlainInPlaceEncoderOf(MutableByteSpan payload, const StepParams&) {
  Encode(payload);
}
template <DecodeResult (*Decode)(ByteSpan, ByteSink&)>
DecodeResult SinkDecoderOf(ByteSpan payload, FormatType, const ProgressFn&, ByteSink& out) {
  return Decode(payload, out);
}
// The same encoder at the method's defaults ("transpose" is "transpose:2").
template <ParamEncoderFn Encode>
Bytes AtDefaults(ByteSpan source, FormatType tag) {
  const MethodRow* row = FindMethod(tag);
  return Encode(source, DefaultParams(row != nullptr ? row->cliName : std::string_view()));
}
template <Bytes (*Encode)(ByteSpan)>
Bytes PlainParamEncoderOf(ByteSpan source, const StepParams&) {
  return Encode(source);
}
// A back-end's level and, for xz, its extreme search; the level is not written
// in the payload, since the library's stream needs none to be decoded.
template <Bytes (*Encode)(ByteSpan, BackendLevel)>
Bytes BackendEncoderOf(ByteSpan source, const StepParams& params) {
  return Encode(source, BackendLevel{params.level.value_or(0), params.extreme});
}
template <void (*Encode)(ByteSpan, BackendLevel, const ProgressFn&, std::size_t, ByteSink&)>
void BackendSinkEncoderOf(ByteSpan source, const StepParams& params, const ProgressFn& progress, std::size_t room,
                          ByteSink& out) {
  Encode(source, BackendLevel{params.level.value_or(0), params.extreme}, progress, room, out);
}
// A codec without parameters that asks its progress between chunks.
template <void (*Encode)(ByteSpan, const ProgressFn&, std::size_t, ByteSink&)>
void ChunkedSinkEncoderOf(ByteSpan source, const StepParams&, const ProgressFn& progress, std::size_t room,
                          ByteSink& out) {
  Encode(source, progress, room, out);
}
template <DecodeResult (*Decode)(ByteSpan, const ProgressFn&, ByteSink&)>
DecodeResult BackendSinkDecoderOf(ByteSpan payload, FormatType, const ProgressFn& progress, ByteSink& out) {
  return Decode(payload, progress, out);
}

const std::array<MethodRow, 31> kRows = {{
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
        .menu = MethodMenu<"mnuZLib", "&ZLib", kCompressVerbs>(Compression, true),
        .encodeInChunks = ChunkedEncoderOf<EncodeZlibInChunks>,
        .decodeInChunks = ChunkedDecoderOf<DecodeZlibInChunks>,
        .decodePrefix = DecodeZlibPrefix,
        .checksStatedSize = true,
        .encodeInto = ChunkedSinkEncoderOf<EncodeZlibInto>,
        .decodeInto = BackendSinkDecoderOf<DecodeZlibInto>,
    },
    {
        .typeByte = 0x70,
        .cliName = "zstd",
        .methodName = "Zstandard",
        .encodeTitle = "Zstandard Compress Error",
        .decodeTitle = "DeCompress Zstandard Error",
        .checks = CompressorStatus,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<BackendEncoderOf<EncodeZstd>>,
        .decode = DecoderOf<DecodeZstd>,
        .menu = MethodMenu<"mnuZstandard", "Zs&tandard", kCompressVerbs>(Compression, true),
        .decodeInChunks = ChunkedDecoderOf<DecodeZstd>,
        .checksStatedSize = true,
        .encodeWithParams = BackendEncoderOf<EncodeZstd>,
        .encodeInto = BackendSinkEncoderOf<EncodeZstdInto>,
        .decodeInto = BackendSinkDecoderOf<DecodeZstdInto>,
    },
    {
        .typeByte = 0x71,
        .cliName = "xz",
        .methodName = "XZ",
        .encodeTitle = "XZ Compress Error",
        .decodeTitle = "DeCompress XZ Error",
        .checks = CompressorStatus,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<BackendEncoderOf<EncodeXz>>,
        .decode = DecoderOf<DecodeXz>,
        .menu = MethodMenu<"mnuXZ", "XZ (&LZMA)", kCompressVerbs>(Compression, true),
        .decodeInChunks = ChunkedDecoderOf<DecodeXz>,
        .checksStatedSize = true,
        .encodeWithParams = BackendEncoderOf<EncodeXz>,
        .encodeInto = BackendSinkEncoderOf<EncodeXzInto>,
        .decodeInto = BackendSinkDecoderOf<DecodeXzInto>,
    },
    {
        .typeByte = 0x72,
        .cliName = "brotli",
        .methodName = "Brotli",
        .encodeTitle = "Brotli Compress Error",
        .decodeTitle = "DeCompress Brotli Error",
        .checks = CompressorStatus,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<BackendEncoderOf<EncodeBrotli>>,
        .decode = DecoderOf<DecodeBrotli>,
        .menu = MethodMenu<"mnuBrotli", "&Brotli", kCompressVerbs>(Compression, true),
        .decodeInChunks = ChunkedDecoderOf<DecodeBrotli>,
        .checksStatedSize = true,
        .encodeWithParams = BackendEncoderOf<EncodeBrotli>,
        .encodeInto = BackendSinkEncoderOf<EncodeBrotliInto>,
        .decodeInto = BackendSinkDecoderOf<DecodeBrotliInto>,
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
        .menu = MethodMenu<"mnuCompressRLE", "&RLE", kCompressVerbs>(Compression, true),
        .checksStatedSize = true,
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
        .menu = MethodMenu<"mnuCompress64", "&64", kCompressVerbs>(Compression, true),
        .checksStatedSize = true,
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
        .menu = MethodMenu<"mnuCompress100", "&100", kCompressVerbs>(Compression, true),
        .checksStatedSize = true,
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
        .menu = MethodMenu<"mnuCompress128", "12&8", kCompressVerbs>(Compression, true),
        .checksStatedSize = true,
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
        .menu = MethodMenu<"mnuX100Hybrid", "&X100 Hybrid", kCompressVerbs>(Compression, false),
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
        .menu = MethodMenu<"mnuSlidingWindow", "&Sliding Window", kCompressVerbs>(Compression, false),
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
        .menu = MethodMenu<"mnuCompVariableBit", "&Variable Bit", kCompressVerbs>(Compression, true),
        .checksStatedSize = true,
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
        .menu = MethodMenu<"mnuShuffle", "&Shuffle", kEncodeVerbs>(MenuBar, true),
        .encodeInto = PlainSinkEncoderOf<EncodeShuffleInto>,
        .decodeInto = SinkDecoderOf<DecodeShuffleInto>,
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
        .menu = MethodMenu<"mnuFlatter64Fix", "&64 Fix", kEncodeVerbs>(Flatter, true),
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
        .menu = MethodMenu<"mnuFlatter100Var", "100 Var", kEncodeVerbs>(Flatter, true),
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
        .menu = MethodMenu<"mnuFlatter128Fix", "&128 Fix", kEncodeVerbs>(Flatter, true),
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
        .menu = MethodMenu<"mnuFlatter128Var", "128 &Var", kEncodeVerbs>(Flatter, true),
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
        .menu = MethodMenu<"mnuFlatter200", "&200 Var", kEncodeVerbs>(Flatter, true),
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
        .menu = MethodMenu<"mnuEliminator64Fix", "&64 Fix", kEncodeVerbs>(Eliminator, true),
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
        .menu = MethodMenu<"mnuEliminator128FixLow", "128 Fix &Low", kEncodeVerbs>(Eliminator, true),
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
        .menu = MethodMenu<"mnuEliminator128FixHigh", "128 Fix &High", kEncodeVerbs>(Eliminator, true),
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
        .menu = MethodMenu<"mnuEliminator128X", "12&8X", kEncodeVerbs>(Eliminator, true),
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
        .menu = MethodMenu<"mnuEliminator200", "&200 Fix", kEncodeVerbs>(Eliminator, true),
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
        .menu = MethodMenu<"mnuSortSwap", "Sort && S&wap", kEncodeVerbs>(MenuBar, true),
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
        .menu = MethodMenu<"mnuSeparator", "Se&parator", kEncodeVerbs>(MenuBar, true),
    },
    {
        .typeByte = 0x60,
        .cliName = "transpose",
        .methodName = "Transpose",
        .encodeTitle = "Transpose Encode Error",
        .decodeTitle = "Transpose Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<TransformEncoderOf<EncodeTranspose>>,
        .decode = DecoderOf<DecodeTranspose>,
        .menu = MethodMenu<"mnuTransformTranspose", "&Transpose", kEncodeAskingVerbs>(Transform, true),
        .encodeWithParams = TransformEncoderOf<EncodeTranspose>,
        .encodeWithParamsAfterRoom = TransformRoomEncoderOf<EncodeTranspose>,
        .encodeInto = TransformSinkEncoderOf<EncodeTransposeInto>,
        .decodeInto = SinkDecoderOf<DecodeTransposeInto>,
    },
    {
        .typeByte = 0x61,
        .cliName = "delta",
        .methodName = "Delta",
        .encodeTitle = "Delta Encode Error",
        .decodeTitle = "Delta Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<TransformEncoderOf<EncodeDelta>>,
        .decode = DecoderOf<DecodeDelta>,
        .menu = MethodMenu<"mnuTransformDelta", "&Delta", kEncodeAskingVerbs>(Transform, true),
        .encodeWithParams = TransformEncoderOf<EncodeDelta>,
        .encodeWithParamsAfterRoom = TransformRoomEncoderOf<EncodeDelta>,
        .encodeInto = TransformSinkEncoderOf<EncodeDeltaInto>,
        .decodeInto = SinkDecoderOf<DecodeDeltaInto>,
        .encodeInPlace = TransformInPlaceEncoderOf<EncodeDeltaInPlace>,
        .inPlaceHead = kTransformHeaderLength,
    },
    {
        .typeByte = 0x62,
        .cliName = "xor",
        .methodName = "XOR",
        .encodeTitle = "XOR Encode Error",
        .decodeTitle = "XOR Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<TransformEncoderOf<EncodeXor>>,
        .decode = DecoderOf<DecodeXor>,
        .menu = MethodMenu<"mnuTransformXor", "&XOR", kEncodeAskingVerbs>(Transform, true),
        .encodeWithParams = TransformEncoderOf<EncodeXor>,
        .encodeWithParamsAfterRoom = TransformRoomEncoderOf<EncodeXor>,
        .encodeInto = TransformSinkEncoderOf<EncodeXorInto>,
        .decodeInto = SinkDecoderOf<DecodeXorInto>,
        .encodeInPlace = TransformInPlaceEncoderOf<EncodeXorInPlace>,
        .inPlaceHead = kTransformHeaderLength,
    },
    {
        .typeByte = 0x63,
        .cliName = "bit-planes",
        .methodName = "Bit Planes",
        .encodeTitle = "Bit Planes Encode Error",
        .decodeTitle = "Bit Planes Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<TransformEncoderOf<EncodeBitPlanes>>,
        .decode = DecoderOf<DecodeBitPlanes>,
        .menu = MethodMenu<"mnuTransformBitPlanes", "&Bit Planes", kEncodeAskingVerbs>(Transform, true),
        .encodeWithParams = TransformEncoderOf<EncodeBitPlanes>,
        .encodeWithParamsAfterRoom = TransformRoomEncoderOf<EncodeBitPlanes>,
        .encodeInto = TransformSinkEncoderOf<EncodeBitPlanesInto>,
        .decodeInto = SinkDecoderOf<DecodeBitPlanesInto>,
    },
    {
        .typeByte = 0x64,
        .cliName = "grid",
        .methodName = "Grid",
        .encodeTitle = "Grid Encode Error",
        .decodeTitle = "Grid Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<TransformEncoderOf<EncodeGrid, true>>,
        .decode = DecoderOf<DecodeGrid>,
        .menu = MethodMenu<"mnuTransformGrid", "&Grid", kEncodeAskingVerbs>(Transform, true),
        .encodeWithParams = TransformEncoderOf<EncodeGrid, true>,
        .encodeWithParamsAfterRoom = TransformRoomEncoderOf<EncodeGrid, true>,
        .encodeInto = TransformSinkEncoderOf<EncodeGridInto, true>,
        .decodeInto = SinkDecoderOf<DecodeGridInto>,
    },
    {
        .typeByte = 0x65,
        .cliName = "branch-x86",
        .methodName = "Branch x86",
        .encodeTitle = "Branch x86 Encode Error",
        .decodeTitle = "Branch x86 Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<PlainParamEncoderOf<EncodeBranchX86>>,
        .decode = DecoderOf<DecodeBranchX86>,
        .menu = MethodMenu<"mnuTransformBranchX86", "Branch x&86", kEncodeVerbs>(Transform, true),
        .encodeWithParams = PlainParamEncoderOf<EncodeBranchX86>,
        .encodeInto = PlainSinkEncoderOf<EncodeBranchX86Into>,
        .decodeInto = SinkDecoderOf<DecodeBranchX86Into>,
        .encodeInPlace = PlainInPlaceEncoderOf<EncodeBranchX86InPlace>,
    },
    {
        .typeByte = 0x66,
        .cliName = "branch-arm64",
        .methodName = "Branch ARM64",
        .encodeTitle = "Branch ARM64 Encode Error",
        .decodeTitle = "Branch ARM64 Decode Error",
        .checks = None,
        .autoDecodable = true,
        .eventsBeforeEncode = false,
        .eventsBeforeDecode = false,
        .maxSourceLength = kAny,
        .encode = AtDefaults<PlainParamEncoderOf<EncodeBranchArm64>>,
        .decode = DecoderOf<DecodeBranchArm64>,
        .menu = MethodMenu<"mnuTransformBranchArm64", "Branch &ARM64", kEncodeVerbs>(Transform, true),
        .encodeWithParams = PlainParamEncoderOf<EncodeBranchArm64>,
        .encodeInto = PlainSinkEncoderOf<EncodeBranchArm64Into>,
        .decodeInto = SinkDecoderOf<DecodeBranchArm64Into>,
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
