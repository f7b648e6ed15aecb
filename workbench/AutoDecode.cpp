#include "workbench/AutoDecode.h"

#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/CrcWord.h"
#include "core/ByteIO.h"

namespace zelvo {

namespace {

constexpr const char* kErrorTitle = "Auto Decode / DeCompress Error ";  // ends with a space

Message Box(std::string text, const char* title, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok) {
  return {std::move(text), title, icon, buttons};
}

// The tag at `offset`, or 0 (no method has it) when the buffer is too short.
FormatType TagAt(const ByteString& buffer, std::size_t offset) {
  const ByteSpan bytes = buffer.View();
  if (bytes.size() < offset + 4) return 0;
  return ReadLE32(bytes, offset);
}

// Ends a chain that ran at least one step: the Target pane, the Source given
// back, the elapsed time.
void FinishChain(WorkbenchState& state, UiPort& port, ByteString& savedSource, const Stopwatch& watch) {
  port.RefreshPane(1);
  state.Source = std::move(savedSource);
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
}

}  // namespace

bool IsDecodableTag(FormatType tag) {
  const MethodRow* row = FindMethod(tag);
  return row != nullptr && row->autoDecodable;
}

AutoDecodeOutcome DecodeRepeatedly(WorkbenchState& state, UiPort& port, FormatType tag) {
  AutoDecodeOutcome outcome;
  while (IsDecodableTag(tag)) {
    if (port.CancelRequested()) {
      outcome.cancelled = true;
      break;
    }
    if (outcome.goodSteps == kAutoDecodeMaxSteps) {
      // Every result so far began with a decodable tag again: a chain that would
      // not end. It stops here, as a success of its last good step.
      outcome.boundReached = true;
      port.ShowMessage(Box("Auto decoding stopped after " + std::to_string(kAutoDecodeMaxSteps) +
                               " steps: every result still began with a format tag",
                           kErrorTitle, MessageIcon::Information));
      break;
    }
    outcome.decoded = true;
    DecodeStep step;
    step.typeByte = TypeByteOf(tag);
    step.sizeBefore = state.Source.Length();
    port.ReportStage("step " + std::to_string(outcome.steps.size() + 1) + ": " +
                     std::string(FindMethod(tag)->methodName));
    Stopwatch watch;
    step.failed = DecodeByTag(state, port, tag, false);
    step.seconds = watch.Seconds();
    if (step.failed && port.CancelRequested()) {
      outcome.cancelled = true;
      break;
    }
    step.sizeAfter = step.failed ? step.sizeBefore : state.Target.Length();
    outcome.steps.push_back(step);
    if (step.failed) {
      outcome.stepFailed = true;
      break;
    }
    ++outcome.goodSteps;
    state.Source = state.Target;
    tag = TagAt(state.Source, 0);
  }
  return outcome;
}

AutoDecodeOutcome CommandAutoDecode(WorkbenchState& state, UiPort& port) {
  if (state.Source.Length() == 0) {
    port.ShowMessage(Box("Source is empty", "Auto Decode / DeCompress Error", MessageIcon::Warning));
    return {};
  }
  const MessageAnswer go =
      port.ShowMessage(Box("This operation will take a while\r\n\r\nAre you ready ?\r\n\r\n"
                           "Press Yes to process, No to stop / cancel",
                           "Auto Decode / DeCompress Warning", MessageIcon::Information, MessageButtons::YesNo));
  if (go != MessageAnswer::Yes) return {};

  ByteString savedSource = state.Source;
  const ByteString savedTarget = state.Target;  // given back when the chain is cancelled
  auto giveBack = [&] {
    state.Source = std::move(savedSource);
    state.Target = savedTarget;
  };
  Stopwatch watch;
  AutoDecodeOutcome outcome = DecodeRepeatedly(state, port, TagAt(state.Source, 0));
  if (outcome.cancelled) {
    giveBack();
    return outcome;
  }
  if (outcome.decoded) {
    FinishChain(state, port, savedSource, watch);
    return outcome;
  }

  const MessageAnswer tryCrc = port.ShowMessage(
      Box("Unknow Format Type\r\n\r\nMaybe CRC is existed, so it have to be removed first\r\n\r\n"
          "Do you want to try remove CRC ?",
          kErrorTitle, MessageIcon::Information, MessageButtons::YesNo));
  if (tryCrc != MessageAnswer::Yes) return outcome;
  if (GetCRC(state.Source.View()) != 0) {
    port.ShowMessage(Box("CRC is not exist", kErrorTitle, MessageIcon::Information));
    return outcome;
  }
  const FormatType tag = TagAt(state.Source, 4);
  state.Source.SetContent(state.Source.View().size() > 4 ? state.Source.View().subspan(4) : ByteSpan{});
  watch.Restart();  // the time of the CRC test is not counted
  outcome = DecodeRepeatedly(state, port, tag);
  if (outcome.cancelled) {
    giveBack();
    return outcome;
  }
  if (!outcome.decoded) {
    port.ShowMessage(Box("CRC is valid, but Format Type is still unknown", kErrorTitle, MessageIcon::Information));
    state.Source = std::move(savedSource);
    return outcome;
  }
  FinishChain(state, port, savedSource, watch);
  return outcome;
}

}  // namespace zelvo
