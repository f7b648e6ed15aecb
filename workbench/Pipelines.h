// The encode and decode pipelines behind every codec command. They speak to the
// user only through the port and leave the window ready for the next command.
#pragma once

#include <optional>
#include <string>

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

// The text of the refusal of a result past the buffer bound.
inline constexpr const char* kResultTooLarge = "The result would be larger than 2,147,483,647 bytes";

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

// The message boxes shown for a refused payload.
Message DecodeFailureMessage(const MethodRow& row, const DecodeResult& result);
inline const Message kStreamExhaustedMessage{"ContentBytes is empty", "BitIO Fatal Error", MessageIcon::Critical,
                                             MessageButtons::Ok};

}  // namespace zelvo
