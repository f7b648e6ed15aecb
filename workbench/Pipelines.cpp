#include "workbench/Pipelines.h"

#include <cstdio>
#include <optional>
#include <string>

#include "core/Allocation.h"
#include "core/SizeLimit.h"

namespace zelvo {

namespace {

Message Info(std::string text, std::string_view title) {
  return {std::move(text), std::string(title), MessageIcon::Information, MessageButtons::Ok};
}

Message Plain(std::string text, std::string_view title) {
  return {std::move(text), std::string(title), MessageIcon::None, MessageButtons::Ok};
}

Message Critical(std::string text, std::string_view title) {
  return {std::move(text), std::string(title), MessageIcon::Critical, MessageButtons::Ok};
}

// The options of a step run for the window: the busy pointer from the moment the
// step starts work, pending events where the row asks for them, progress and
// cancel through the port.
StepOptions WindowOptions(UiPort& port, std::optional<BusyPointer>& busy) {
  StepOptions options;
  options.started = [&port, &busy] { busy.emplace(port); };
  options.processEvents = [&port] { port.ProcessPendingEvents(); };
  options.progress = ProgressOf(port);
  options.cancelled = [&port] { return port.CancelRequested(); };
  return options;
}

void ShowDecodeOutcome(UiPort& port, const MethodRow& row, const StepResult& result) {
  if (result.streamExhausted) port.ShowMessage(kStreamExhaustedMessage);
  if (const auto message = DecodeMessage(row, result)) port.ShowMessage(*message);
}

// The decode step over the Source into the Target, with its messages.
Outcome DecodeIntoTarget(WorkbenchState& state, UiPort& port, const MethodRow& row, bool refresh) {
  Bytes decoded;
  const Outcome outcome = DecodeWithMessages(port, row, state.Source.View(), decoded);
  if (outcome == Outcome::Cancelled || outcome == Outcome::SourceRefused) return outcome;
  if (outcome == Outcome::Ok) state.Target.SetContent(std::move(decoded));
  if (refresh) port.RefreshPane(1);
  return outcome;
}

}  // namespace

std::string FormatSeconds(double seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

Message OutOfMemoryMessage(std::string_view title) {
  const std::size_t asked = FailedAllocationSize();
  std::string text =
      asked != 0 ? "Not enough memory for " + GroupDigits(asked) + " bytes" : "Not enough memory for this command";
  return Critical(std::move(text), title);
}

std::optional<Message> EncodeMessage(const MethodRow& row, const StepResult& result) {
  const std::string_view title = row.encodeTitle;
  switch (result.outcome) {
    case Outcome::Ok:
    case Outcome::Cancelled:
      return std::nullopt;
    case Outcome::SourceRefused:
    case Outcome::Unavailable:
      return Info(result.text, title);
    case Outcome::PayloadRefused:
    case Outcome::BadPayload:
      return Plain(result.text, title);
    case Outcome::TooLarge:
      return Info("The result would be larger than " + LimitText(), title);
    case Outcome::OutOfMemory:
      return OutOfMemoryMessage(title);
  }
  return std::nullopt;
}

std::optional<Message> DecodeMessage(const MethodRow& row, const StepResult& result) {
  const std::string_view title = row.decodeTitle;
  switch (result.outcome) {
    case Outcome::Ok:
    case Outcome::Cancelled:
      return std::nullopt;
    case Outcome::SourceRefused:
    case Outcome::Unavailable:
    case Outcome::PayloadRefused:
      return Info(result.text, title);
    case Outcome::TooLarge: {
      std::string text = "Source can not be decoded: the decoded data would be larger than " + LimitText();
      std::string detail = result.text;
      // Within automatic decoding the step's input is held beside its output.
      if (result.heldBeside != 0) {
        if (!detail.empty()) detail += "; ";
        detail +=
            "automatic decoding holds the " + GroupDigits(result.heldBeside) + " bytes it is decoded from beside it";
      }
      if (!detail.empty()) text += "\r\n(" + detail + ")";
      return Critical(std::move(text), title);
    }
    case Outcome::BadPayload: {
      if (row.checks == EncodeCheck::CompressorStatus) return Plain("DeCompress ZLib Error", "");
      std::string text = "Source can not be decoded: its payload is damaged or was not made by this method";
      if (!result.text.empty()) text += "\r\n(" + result.text + ")";
      return Critical(std::move(text), title);
    }
    case Outcome::OutOfMemory:
      return OutOfMemoryMessage(title);
  }
  return std::nullopt;
}

bool EncodeSource(WorkbenchState& state, UiPort& port, const MethodRow& row) {
  return EncodeSource(state, port, StepOf(row));
}

bool EncodeSource(WorkbenchState& state, UiPort& port, const MethodStep& step) {
  std::optional<BusyPointer> busy;
  Stopwatch watch;
  StepResult result = EncodeStep(step, state.Source.View(), WindowOptions(port, busy));
  if (!result.Ok()) {
    // Target was never touched.
    if (const auto message = EncodeMessage(*step.row, result)) port.ShowMessage(*message);
    return false;
  }
  // Target changes only now, by a move: a refusal above leaves it as it was.
  state.Target.SetContent(std::move(result.bytes));
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  port.RefreshPane(1);
  return true;
}

bool EncodeSourceChain(WorkbenchState& state, UiPort& port, std::span<const MethodStep> steps) {
  if (steps.empty()) return false;
  Stopwatch watch;
  Bytes result;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const MethodStep& step = steps[i];
    port.ReportStage("step " + std::to_string(i + 1) + " of " + std::to_string(steps.size()) + ": " +
                     PrintMethodStep(step));
    std::optional<BusyPointer> busy;
    // The first step reads the Source itself; each later one the result before it.
    StepResult encoded = EncodeStep(step, i == 0 ? state.Source.View() : ByteSpan(result), WindowOptions(port, busy));
    if (!encoded.Ok()) {
      if (const auto message = EncodeMessage(*step.row, encoded)) port.ShowMessage(*message);
      return false;
    }
    result = std::move(encoded.bytes);
  }
  state.Target.SetContent(std::move(result));
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  port.RefreshPane(1);
  return true;
}

Outcome DecodeWithMessages(UiPort& port, const MethodRow& row, ByteSpan tagged, Bytes& out) {
  std::optional<BusyPointer> busy;
  StepResult result = DecodeStep(row, tagged, WindowOptions(port, busy));
  ShowDecodeOutcome(port, row, result);
  if (result.Ok()) out = std::move(result.bytes);
  return result.outcome;
}

bool DecodeByTag(WorkbenchState& state, UiPort& port, const MethodRow& row, bool refresh) {
  return DecodeIntoTarget(state, port, row, refresh) == Outcome::Ok;
}

bool DecodeSource(WorkbenchState& state, UiPort& port, const MethodRow& row) {
  Stopwatch watch;
  const Outcome outcome = DecodeIntoTarget(state, port, row, true);
  if (outcome == Outcome::SourceRefused || port.CancelRequested()) return false;
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  return outcome == Outcome::Ok;
}

}  // namespace zelvo
