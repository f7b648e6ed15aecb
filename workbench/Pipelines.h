// The encode and decode pipelines behind every codec command: EncodeStep and
// DecodeStep over the Source, their outcomes shown as the window's message boxes.
// They speak to the user only through the port and leave the window ready for
// the next command. zelvo and the library run these same pipelines, so their
// lines and notices are these messages.
#pragma once

#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "workbench/DigitGrouping.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"
#include "workbench/Workbench.h"

namespace zelvo {

// Runs the row's encode step over the Source and, when it is accepted, makes the
// tagged result the Target. Returns true when Target got a new result; on
// refusal Target is as it was before the command. When the port reports the
// command cancelled, the result is dropped without a message.
bool EncodeSource(WorkbenchState& state, UiPort& port, const MethodRow& row);
// The same with the step's parameters (the window's dialog of a parameterised
// method); parameters out of their ranges are refused under the row's encode
// title with the recipe parser's words, Target unchanged.
bool EncodeSource(WorkbenchState& state, UiPort& port, const MethodStep& step);

// Every step of a recipe over the Source in turn, each over the result of the
// one before, as encoding and then Replace Source With Target would run them:
// the last result becomes the Target and the Source stays as it was. A refused
// step shows its own message (a cancelled one none) and leaves both buffers as
// they were. The stage says which step runs ("step 2 of 3: delta:2"). Returns
// true when the Target holds the result; an empty recipe is refused by nothing
// and returns false.
bool EncodeSourceChain(WorkbenchState& state, UiPort& port, std::span<const MethodStep> steps);

// The row's decode step over the Source (which must begin with the row's tag),
// the result made the Target, and the elapsed time shown. Returns true when
// Target holds the decoded bytes.
bool DecodeSource(WorkbenchState& state, UiPort& port, const MethodRow& row);

// The decode step over the Source without the elapsed time. Returns true when
// Target holds the decoded bytes; on a refusal Target keeps its content. The
// Target pane is refreshed when `refresh` is set, also after a refused payload;
// a Source refused before any work, or a cancelled step, shows no pane and a
// cancelled step no message.
bool DecodeByTag(WorkbenchState& state, UiPort& port, const MethodRow& row, bool refresh);

// The decode step over one tagged buffer with every message of its refusal
// shown (the busy pointer set while it works); `out` gets the decoded bytes
// only when the outcome is Ok.
Outcome DecodeWithMessages(UiPort& port, const MethodRow& row, ByteSpan tagged, Bytes& out);

// The window's message box of an encode step that did not end Ok (nothing for
// Ok and Cancelled, which show none): under the row's encode title.
std::optional<Message> EncodeMessage(const MethodRow& row, const StepResult& result);
// The same for a decode step, under the row's decode title.
std::optional<Message> DecodeMessage(const MethodRow& row, const StepResult& result);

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

inline const Message kStreamExhaustedMessage{"ContentBytes is empty", "BitIO Fatal Error", MessageIcon::Critical,
                                             MessageButtons::Ok};

}  // namespace zelvo
