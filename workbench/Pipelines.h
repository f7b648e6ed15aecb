// The encode and decode pipelines behind every codec command. They speak to the
// user only through the port and leave the window ready for the next command.
#pragma once

#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "workbench/MethodTable.h"
#include "workbench/UiPort.h"
#include "workbench/Workbench.h"

namespace zelvo {

// Runs the method's encoder over the Source and, when the result is accepted,
// makes the tagged result the Target. Returns true when Target got a new result;
// on refusal Target is as it was before the command. When the port reports the
// command cancelled, the result is dropped without a message.
bool EncodeSource(WorkbenchState& state, UiPort& port, FormatType tag);

// The tagged buffer of a payload: the four tag bytes put in front of it in its own
// storage (one move of the bytes, no second buffer when it has room to spare).
Bytes Tagged(FormatType tag, Bytes&& payload);

// How the encode pipeline judges a Source of `sourceLength` bytes before it runs
// the method's encoder: the text of its refusal message, or nothing.
std::optional<std::string> SourceRefusal(const MethodRow& row, std::size_t sourceLength);

// The text of the refusal of a result past the size limit: "The result would be
// larger than the limit of 268,435,456 bytes; raise it with --max-size".
std::string ResultTooLargeText();

// How the encode pipeline judges a payload made from a Source of `sourceLength`
// bytes: the text of its refusal message, or nothing when it is accepted.
std::optional<std::string> PayloadRefusal(const MethodRow& row, std::size_t sourceLength, ByteSpan payload);

// Checks that Source begins with the tag, then decodes it into Target and shows
// the elapsed time. Returns true when Target holds the decoded bytes.
bool DecodeSource(WorkbenchState& state, UiPort& port, FormatType tag);

// One decoding step: the method's decoder over the Source after its tag, the
// result made the Target. Returns the failed flag: true when the payload was
// refused (Target then keeps its content). The Target pane is refreshed when
// `refresh` is set, also after a failure; a cancelled step counts as failed,
// shows nothing and refreshes nothing.
bool DecodeByTag(WorkbenchState& state, UiPort& port, FormatType tag, bool refresh);

// The decoding of one tagged buffer by the row's decoder, with every message of
// a refusal shown (a damaged payload, a result past the size limit, memory that
// could not be had). Returns the failed flag; `out` gets the decoded bytes only
// on success.
bool DecodeTagged(UiPort& port, const MethodRow& row, ByteSpan tagged, Bytes& out);

// The message boxes shown for a refused payload.
Message DecodeFailureMessage(const MethodRow& row, const DecodeResult& result);
// "Not enough memory for N bytes" under `title`, N the request that failed.
Message OutOfMemoryMessage(std::string_view title);
// Runs `work`; when it cannot have the memory it needs (std::bad_alloc, or
// std::length_error for a size past what a buffer can hold) shows
// OutOfMemoryMessage under `title` and returns false. `work` must leave the
// buffers as they were when it throws, which every change by move does.
template <class Work>
bool WithMemory(UiPort& port, std::string_view title, Work&& work) {
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  port.ShowMessage(OutOfMemoryMessage(title));
  return false;
}

// "the limit of 268,435,456 bytes; raise it with --max-size" (the hint only
// while the limit can be raised).
std::string LimitText();
inline const Message kStreamExhaustedMessage{"ContentBytes is empty", "BitIO Fatal Error", MessageIcon::Critical,
                                             MessageButtons::Ok};

}  // namespace zelvo
