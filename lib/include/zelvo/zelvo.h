// libzelvo: the workbench's methods for other programs. One header, no
// user interface: every call takes bytes and returns bytes, or an outcome that
// tells the failures apart with a message in plain English, beside the title
// and text the workbench window shows for it.
//
//   #include <zelvo/zelvo.h>
//
//   std::vector<std::uint8_t> data = ...;
//   zelvo::Result packed = zelvo::Encode("zlib", data);  // or Encode(0x50, data), Encode("delta:2,zlib", data)
//   if (!packed) { std::cerr << packed.message << '\n'; return 1; }
//   zelvo::Result back = zelvo::AutoDecode(packed.bytes);
//   assert(back && back.bytes == data);
//
// Encoded buffers begin with the method's four-byte format tag (its type byte,
// then "ZLV"), exactly as the window and `zelvo encode` write them, so buffers
// move freely between the library and the programs. A buffer holds at most
// 2,147,483,647 bytes. Calls share no state; when memory runs out they throw
// std::bad_alloc.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zelvo/version.h"

#if defined(ZELVO_LIBRARY_BUILD) && defined(__GNUC__)
#define ZELVO_API __attribute__((visibility("default")))
#else
#define ZELVO_API
#endif

namespace zelvo {
// The names of this header live in an inline namespace of their own, so that
// they never meet the workbench's internal names inside the library.
inline namespace api_v0 {

// A message as the programs show it: a title (may be empty) and its text, lines
// separated by '\n'.
struct Notice {
  std::string title;
  std::string text;

  // "title: text", as the zelvo command prints it on standard error.
  std::string Line() const { return title.empty() ? text : title + ": " + text; }
  bool operator==(const Notice&) const = default;
};

// How a call ended. The first eight are the outcomes of the workbench's encode
// and decode rules, the rest the library's own refusals; the values are those
// of the C interface's zelvo_status (zelvo/zelvo_c.h) and never change.
enum class Outcome : int {
  Ok = 0,
  SourceRefused = 1,   // the input was refused before the method ran (empty, too long, no format tag, ...)
  Unavailable = 2,     // the method is disabled, or has no encoder or decoder in this build
  PayloadRefused = 3,  // encode: the result broke the method's size rule (not shorter than its input, ...)
  BadPayload = 4,      // decode: the payload is damaged or was not made by this method
  TooLarge = 5,        // the result would pass the size limit, or a bound of automatic decoding
  OutOfMemory = 6,     // a buffer could not be had
  Cancelled = 7,       // the caller's `cancelled` answered true
  UnknownMethod = 8,   // no method has the name or type byte
  BadRecipe = 9,       // the recipe does not parse, or names a step that can not be used
};

// "Ok", "SourceRefused", ...: the enumerator's name.
ZELVO_API std::string_view OutcomeName(Outcome outcome);

// The outcome of a call: the bytes, or why there are none.
struct Result {
  std::vector<std::uint8_t> bytes;  // empty unless `outcome` is Ok
  Outcome outcome = Outcome::Ok;
  // Not Ok: why, in plain English for the caller's own report ("the result would
  // be larger than the limit of 268,435,456 bytes"); empty when Ok.
  std::string message;
  // Not Ok: the message box the window shows for it, its title and text as
  // they are there (these texts may speak to the window's user).
  std::optional<Notice> error;
  // Messages shown on the way that did not stop the call ("ContentBytes is
  // empty" when a bit stream ran out and was completed with zeros, as its format
  // defines; the checksum found by CheckCrc).
  std::vector<Notice> notices;

  bool ok() const { return outcome == Outcome::Ok; }
  explicit operator bool() const { return ok(); }
};

// One method of the workbench's menus.
struct MethodInfo {
  std::uint8_t typeByte = 0;     // first byte of its format tag
  std::string name;              // as zelvo takes it: "zlib", "flatter-64-fix"
  std::string methodName;        // "ZLib", "Flatter 64 Fix"
  std::string encodeTitle;       // titles of its message boxes
  std::string decodeTitle;
  bool enabled = false;          // false: its menu is disabled and the library refuses it too
  bool autoDecodable = false;    // AutoDecode peels its tag
};

// The methods, in the order their menus list them.
ZELVO_API std::vector<MethodInfo> Methods();
// A method by name or by type byte in hexadecimal ("zlib", "50", "0x50").
ZELVO_API std::optional<MethodInfo> FindMethod(std::string_view nameOrHex);

// The library's version, "major.minor.patch".
ZELVO_API std::string_view Version();

// Encodes `source` with a recipe, as `zelvo encode RECIPE` does: each step as
// its Compress or Encode menu item does, applied to the result of the step
// before. A recipe is one method ("zlib", "50", "0x50") or steps joined by
// commas, each a method with its arguments after colons ("transpose:4",
// "delta:2:order=2,zlib"; docs/recipes.md has the grammar). The result is the
// tagged buffer of the last step, or the refusal of the first step that refused
// (an empty source, a result not shorter than the source for the methods that
// require that, ...), with the notices of the steps before it. A single method
// that is unknown or disabled is refused as `unknown method "lzw"` or the
// disabled text; a recipe with more than a name is refused with the parser's
// line, which names the step: `step 2 "delta:3": width must be 1, 2, 4 or 8`.
ZELVO_API Result Encode(std::string_view recipe, std::span<const std::uint8_t> source);
ZELVO_API Result Encode(std::uint8_t typeByte, std::span<const std::uint8_t> source);

// Decodes one layer: a buffer that must begin with the method's format tag. The
// method is named alone ("delta", "61"): its parameters are read from the
// payload, and a name with arguments or a stack is refused.
ZELVO_API Result Decode(std::string_view method, std::span<const std::uint8_t> encoded);
ZELVO_API Result Decode(std::uint8_t typeByte, std::span<const std::uint8_t> encoded);

// The recipe that made an encoded buffer, read from its format tags and the
// parameter headers of its layers, in the order Encode applies it (outermost
// step last): Encode(RecipeOf(b).recipe, inner) gives b again for the data
// `inner` under the last tag. A back-end's level is not stored in its payload;
// its step is the method's name alone. Layers are decoded only as far as the
// next tag needs, under the size limit.
struct RecipeInfo {
  std::string recipe;
  // Not Ok when the chain could not be read to its end (SourceRefused: no format
  // tag at all; BadPayload: a layer that does not decode): `recipe` then holds
  // the layers read outside it, and `message` and `error` say why.
  Outcome outcome = Outcome::Ok;
  std::string message;
  std::optional<Notice> error;

  bool ok() const { return outcome == Outcome::Ok; }
  explicit operator bool() const { return ok(); }
};
ZELVO_API RecipeInfo RecipeOf(std::span<const std::uint8_t> encoded);

// One peeled layer of AutoDecode.
struct DecodedLayer {
  std::uint8_t typeByte = 0;
  std::int64_t sizeBefore = 0;
  std::int64_t sizeAfter = 0;  // sizeBefore when the layer failed
  bool failed = false;
};

struct AutoDecodeResult : Result {
  std::vector<DecodedLayer> layers;
};

// Undoes a whole stack: peels format tags while the buffer begins with a
// decodable one. With `removeCrc`, a buffer that begins with a correct checksum
// word instead has the word dropped first (the question the window asks,
// answered Yes). A stack of which a layer fails, or one that never ends, is an
// error; `layers` then tells how far it went.
ZELVO_API AutoDecodeResult AutoDecode(std::span<const std::uint8_t> encoded, bool removeCrc = false);

// The bounds of one AutoDecode call. A layer is within the size limit, but a
// small buffer can hold many large layers: the total bound keeps a call's work
// in proportion to its limit, however the input was made.
struct AutoDecodeOptions {
  bool removeCrc = false;
  // The largest buffer of any layer; 0 or more than the library's limit (256 MiB
  // unless its program set another): the library's limit.
  std::int64_t sizeLimit = 0;
  // The bytes all layers may make together; past it the call stops after the
  // layer that passed it, as an error. 0: 4 x the size limit.
  std::int64_t totalBound = 0;
  // The most layers peeled; 0: 100,000.
  int maxSteps = 0;
  // Asked before every layer and once each layer's decoder has run; true stops
  // the call as an error (the layer's result is dropped). Called on the calling thread.
  std::function<bool()> cancelled;
};
ZELVO_API AutoDecodeResult AutoDecode(std::span<const std::uint8_t> encoded, const AutoDecodeOptions& options);

// The checksum word (the window's "CRC"): the exclusive or of the bytes read as
// 4-byte little-endian words, the last one completed with zero bytes. A buffer
// that carries the word in front of its data has the checksum 0.
ZELVO_API std::uint32_t ChecksumWord(std::span<const std::uint8_t> bytes);
// The word put in front of the bytes (refused when they already carry one).
ZELVO_API Result AddChecksumWord(std::span<const std::uint8_t> bytes);
// Succeeds when the first four bytes are the checksum of the rest; the value
// found is the notice, as the window shows it.
ZELVO_API Result CheckChecksumWord(std::span<const std::uint8_t> bytes);
// The bytes after a correct checksum word.
ZELVO_API Result RemoveChecksumWord(std::span<const std::uint8_t> bytes);

// The names of release 0.2, kept for one more release.
[[deprecated("use ChecksumWord")]] inline std::uint32_t Crc(std::span<const std::uint8_t> bytes) {
  return ChecksumWord(bytes);
}
[[deprecated("use AddChecksumWord")]] inline Result AddCrc(std::span<const std::uint8_t> bytes) {
  return AddChecksumWord(bytes);
}
[[deprecated("use CheckChecksumWord")]] inline Result CheckCrc(std::span<const std::uint8_t> bytes) {
  return CheckChecksumWord(bytes);
}
[[deprecated("use RemoveChecksumWord")]] inline Result RemoveCrc(std::span<const std::uint8_t> bytes) {
  return RemoveChecksumWord(bytes);
}

// Byte statistics, as a statistics pane shows them.
struct Statistics {
  std::array<std::int32_t, 256> counts{};        // indexed by byte value
  std::array<std::int32_t, 256> sortedCounts{};  // the same counts, largest first
  std::array<std::uint8_t, 256> rankedValues{};  // entry r: the value with the (r+1)-th highest count
  std::int32_t highest = 0;
  std::int32_t middle = 0;  // half-way between lowest and highest, the half truncated
  std::int32_t lowest = 0;
};
ZELVO_API Statistics CountStatistics(std::span<const std::uint8_t> bytes);

}  // namespace api_v0
}  // namespace zelvo
