// One row per format tag: everything the pipelines, the menu bar, automatic
// decoding, the command-line tool and the tests know about a method. Nothing
// else switches on a type byte; adding a codec is filling its row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/ByteSink.h"
#include "core/CodecTypes.h"
#include "core/Progress.h"
#include "workbench/Recipe.h"

namespace zelvo {

// How the encode pipeline judges an encoder's payload before it accepts it.
enum class EncodeCheck {
  None,                // every result is accepted, also an empty one
  EmptyResultAndSize,  // empty result refused; payload + 4 >= Source length refused
  CompressorStatus,    // ZLib: an empty result means the compressor failed
};

// The menu that holds a method's submenu (or, for MenuBar, the top-level menu itself).
enum class MenuParent { Compression, Flatter, Eliminator, Transform, MenuBar };

using EncoderFn = Bytes (*)(ByteSpan source, FormatType tag);
using DecoderFn = DecodeResult (*)(ByteSpan payload, FormatType tag);
// The encoder's payload after `room` free bytes, for the tag (kTagRoom).
using RoomEncoderFn = Bytes (*)(ByteSpan source, FormatType tag, std::size_t room);
// Entry points of codecs that can measure themselves and stop in the middle.
using ChunkedEncoderFn = Bytes (*)(ByteSpan source, FormatType tag, const ProgressFn& progress);
using ChunkedDecoderFn = DecodeResult (*)(ByteSpan payload, FormatType tag, const ProgressFn& progress);
// The encoder of a method that takes parameters (a transform's width, a
// back-end's level), given every parameter complete (CompleteStep).
using ParamEncoderFn = Bytes (*)(ByteSpan source, const StepParams& params);
// The same after `room` free bytes, for the tag (kTagRoom).
using ParamRoomEncoderFn = Bytes (*)(ByteSpan source, const StepParams& params, std::size_t room);
// An encoder writing its payload straight into the caller's storage after
// `room` free bytes, given complete parameters (a row without parameters
// ignores them): `out` ends room + payload bytes long, or `room` bytes long for
// a refusal. A codec that works in chunks asks `progress` (which may be empty)
// before each and stops, as for a refusal, when it answers false; one that
// passes over memory at its speed runs to its end.
using SinkEncoderFn = void (*)(ByteSpan source, const StepParams& params, const ProgressFn& progress, std::size_t room,
                               ByteSink& out);
// A decoder writing the decoded bytes into `out`, which starts empty; Ok leaves
// the result's own bytes empty. `progress` as for SinkEncoderFn: a stop is a
// BadPayload with the detail "cancelled".
using SinkDecoderFn = DecodeResult (*)(ByteSpan payload, FormatType tag, const ProgressFn& progress, ByteSink& out);
// An encoder that makes its payload where its input stands: `payload` is
// `inPlaceHead` bytes of room followed by the input, and becomes the payload.
using InPlaceEncoderFn = void (*)(MutableByteSpan payload, const StepParams& params);
// The first at most `count` decoded bytes, decoding no further than they need.
using PrefixDecoderFn = Bytes (*)(ByteSpan payload, std::size_t count);

// What a row says about the menu bar: the method's submenu and its two items.
// A row states the submenu's name and caption and which pair of item captions it
// has; an item's object name is the submenu's name followed by the item's caption
// without its access key.
struct MenuEntry {
  MenuParent parent;
  std::string_view name;            // object name of the submenu, "mnuCompressRLE"
  std::string_view caption;         // stored caption with its access key, "&RLE"
  std::string_view encodeItem;     // "mnuCompressRLECompress"
  std::string_view encodeCaption;  // "&Compress" or "&Encode"
  std::string_view decodeItem;     // "mnuCompressRLEDeCompress"
  std::string_view decodeCaption;  // "&DeCompress" or "&Decode"
  // A disabled submenu cannot be reached; `zelvo` refuses the method too.
  bool enabled;
};

// What a row says about the method; `menu` is where the window offers it.
struct MethodRow {
  std::uint8_t typeByte;
  std::string_view cliName;      // lower case, as `zelvo encode` takes it
  std::string_view methodName;   // "Compress 64"
  std::string_view encodeTitle;  // titles of the pipelines' message boxes
  std::string_view decodeTitle;
  EncodeCheck checks;
  bool autoDecodable;
  bool eventsBeforeEncode;  // the encoder lets pending window events be processed first
  bool eventsBeforeDecode;
  std::size_t maxSourceLength;  // 0: any Source; else longer ones are refused
  EncoderFn encode;             // nullptr: not available in this build
  DecoderFn decode;
  // The same encoder leaving room for the tag in front, so that the pipeline
  // puts the tag in without a copy; nullptr: the payload is moved behind the tag.
  RoomEncoderFn encodeAfterRoom = nullptr;
  MenuEntry menu;
  // The same codec fed in chunks, reporting progress and stopping when asked;
  // nullptr where the codec runs in one piece.
  ChunkedEncoderFn encodeInChunks = nullptr;
  ChunkedDecoderFn decodeInChunks = nullptr;
  // nullptr where the beginning of the decoded data is known only after all of it.
  PrefixDecoderFn decodePrefix = nullptr;
  // The decoder checks the size its payload states against DecodeLimit() before
  // it allocates; the others make no more than an encoder's payload holds.
  bool checksStatedSize = false;
  // Set for a method that takes parameters: the encode step calls it with the
  // step's parameters, and `encode` is the same encoder at the defaults.
  ParamEncoderFn encodeWithParams = nullptr;
  // `encodeWithParams` leaving room for the tag in front, as `encodeAfterRoom`
  // does for `encode`; nullptr: the payload is moved behind the tag.
  ParamRoomEncoderFn encodeWithParamsAfterRoom = nullptr;
  // The same encoder and decoder writing into storage the caller gives, each
  // byte once, for a method whose output's length is known or bounded before
  // it runs; nullptr: the result is made in a buffer of the codec's own and
  // handed over (ByteSink::Take).
  SinkEncoderFn encodeInto = nullptr;
  SinkDecoderFn decodeInto = nullptr;
  // The same encoder making its payload in place, for a later step of a chain
  // that then needs no buffer of its own (EncodeStepInPlace); nullptr where the
  // payload cannot be made over its input. `inPlaceHead`: the payload's bytes
  // in front of what the input becomes.
  InPlaceEncoderFn encodeInPlace = nullptr;
  std::size_t inPlaceHead = 0;

  FormatType Tag() const { return MakeFormatType(typeByte); }
};

// All rows, in the order their submenus stand in the menus.
std::span<const MethodRow> MethodTable();

// The row of a tag or type byte, or nullptr when no method has it.
const MethodRow* FindMethod(FormatType tag);
const MethodRow* FindMethodByTypeByte(std::uint8_t typeByte);
// By command-line name ("zlib") or type byte in hexadecimal ("50", "0x50").
const MethodRow* FindMethodByName(std::string_view nameOrHex);

// Why a method whose submenu is disabled is refused outside the window:
// "X100 Hybrid (x100hybrid) is disabled in this version and can not be used".
std::string DisabledMethodText(const MethodRow& row);

}  // namespace zelvo
