// The encode and decode rules of one method over one buffer, without messages:
// every front end (the window's pipelines, zelvo, the library, Explore, stack
// search, automatic decoding) runs a step through these two calls and maps the
// outcome to its own words, so that a rule is judged in one place only.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/CodecTypes.h"
#include "core/Progress.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"

namespace zelvo {

// How a step ended. Everything but Ok leaves the caller's buffers as they were.
enum class [[nodiscard]] Outcome{
    Ok,
    SourceRefused,   // the input was refused before the codec ran (`text` says why)
    Unavailable,     // the row has no encoder, or no decoder, in this build (`text`)
    PayloadRefused,  // encode: the row's size rule refused the encoder's payload (`text`)
    BadPayload,      // decode: the payload is damaged or not of this method (`text`: the decoder's detail)
    TooLarge,        // the result would pass the size limit, or the room of automatic decoding (`text`: detail)
    OutOfMemory,     // a buffer could not be had (FailedAllocationSize() says how large)
    Cancelled,       // `cancelled` answered true once the codec had run; its result was dropped
};

// How one step runs beside its caller. Every member may be left empty.
struct StepOptions {
  // Called once the input has passed the checks made before any work (the
  // window sets its busy pointer there, so that a refused input never shows it).
  std::function<void()> started;
  // Lets pending window events be processed, for rows that ask for it first.
  std::function<void()> processEvents;
  // Given to codecs that can measure themselves; without it they run in one piece.
  ProgressFn progress;
  // Asked once the codec has run: true drops the result as Cancelled.
  std::function<bool()> cancelled;
};

struct [[nodiscard]] StepResult {
  Outcome outcome = Outcome::Ok;
  // Ok: the tagged result (EncodeStep) or the decoded bytes (DecodeStep); else empty.
  Bytes bytes;
  // EncodeStep, Ok: the length of the payload behind the tag.
  std::size_t payload = 0;
  // The refusal's text (SourceRefused, Unavailable, PayloadRefused) or the
  // decoder's detail (BadPayload, TooLarge; may be empty).
  std::string text;
  // DecodeStep: a bit stream ran out and was completed with zeros, as its format
  // defines (also set when the step failed after that).
  bool streamExhausted = false;
  // DecodeStep, TooLarge within automatic decoding: the bytes of the step's input
  // that are held beside its output (0 otherwise).
  std::size_t heldBeside = 0;

  bool Ok() const { return outcome == Outcome::Ok; }
};

// The row's encoder over `input`, judged in this order: an empty input, a row
// without an encoder, an input longer than the row takes (before `started`);
// then the payload by the row's size rule, the tagged result against the size
// limit, and the cancel. Ok: `bytes` is the tagged result.
StepResult EncodeStep(const MethodRow& row, ByteSpan input, const StepOptions& options = {});
// The same with the step's parameters (a row without parameters ignores them);
// parameters out of their ranges are a SourceRefused with the recipe parser's words.
StepResult EncodeStep(const MethodStep& step, ByteSpan input, const StepOptions& options = {});

// The same rules, the result written into `out` (which starts empty) instead of
// `bytes`: Ok leaves the tagged result in `out` and `bytes` empty; any other
// outcome leaves `out`'s content unspecified, for the caller to drop. A row
// with `encodeInto` writes its payload straight into `out` after the tag's
// room (unless the caller follows progress and the row is fed in chunks); any
// other row's tagged result is handed over with ByteSink::Take. EncodeStep is
// this over a VectorSink.
StepResult EncodeStepInto(const MethodStep& step, ByteSpan input, ByteSink& out, const StepOptions& options = {});

// The same rules for a row with `encodeInPlace`, its input standing in
// `buffer` after kTagRoom + row.inPlaceHead bytes: the tagged result is made
// where it stands and fills `buffer`. A refusal made before any work leaves
// `buffer` as it was; any other outcome but Ok leaves its content unspecified
// (the input is overwritten), for the caller to drop.
StepResult EncodeStepInPlace(const MethodStep& step, ByteSink& buffer, const StepOptions& options = {});

// The row's decoder over a tagged buffer, judged in this order: an empty input,
// one that does not begin with the row's tag (before `started`); a row without a
// decoder; within automatic decoding's room, a payload that alone would not fit
// it (rows that check a stated size judge that themselves); then the decoder's
// own refusal, the cancel and the decoded length against DecodeLimit().
StepResult DecodeStep(const MethodRow& row, ByteSpan tagged, const StepOptions& options = {});
// The same, the decoded bytes written into `out` (which starts empty) as
// EncodeStepInto writes its result, through `decodeInto` where the row has it.
StepResult DecodeStepInto(const MethodRow& row, ByteSpan tagged, ByteSink& out, const StepOptions& options = {});

// The tagged buffer of a payload: the four tag bytes put in front of it in its own
// storage (one move of the bytes, no second buffer when it has room to spare).
Bytes Tagged(FormatType tag, Bytes&& payload);

// Whether `payloadLength` bytes with a four-byte word in front (a tag, or the
// checksum word) stay within the size limit: what zelvo writes, it reads back.
bool TaggedWithinLimit(std::size_t payloadLength);

// "the limit of 268,435,456 bytes; raise it with --max-size" (the hint only
// while the limit can be raised).
std::string LimitText();

}  // namespace zelvo
