// The public calls of zelvo/zelvo.h, each one command of the workbench run on
// a state of its own through a port that answers the command's questions and
// keeps its messages, so that the library applies the pipelines' own rules and
// reports their own words.
#include "zelvo/zelvo.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "workbench/AutoDecode.h"
#include "workbench/BufferRecipe.h"
#include "workbench/ContentStatistics.h"
#include "workbench/CrcWord.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/UiPort.h"
#include "workbench/Workbench.h"
#include "core/SizeLimit.h"

namespace zelvo {
inline namespace api_v0 {

namespace {

// The messages as the programs print them: line breaks as '\n'.
Notice NoticeOf(const Message& message) {
  Notice notice{message.title, {}};
  notice.text.reserve(message.text.size());
  for (std::size_t i = 0; i < message.text.size(); ++i) {
    if (message.text[i] == '\r' && i + 1 < message.text.size() && message.text[i + 1] == '\n') continue;
    notice.text += message.text[i];
  }
  return notice;
}

// The port of a library call: no window, no panes, no file dialogs. Questions
// are answered by the call's own rule; the messages shown are kept in order,
// and so is a question answered No, since that answer ends the command.
class CollectingPort final : public HeadlessPort {
 public:
  using Answerer = std::function<MessageAnswer(const Message&)>;

  explicit CollectingPort(Answerer answerer = nullptr, std::function<bool()> cancelled = nullptr)
      : answerer_(std::move(answerer)), cancelled_(std::move(cancelled)) {}

  bool CancelRequested() override { return cancelled_ && cancelled_(); }

  MessageAnswer ShowMessage(const Message& message) override {
    if (message.buttons == MessageButtons::Ok) {
      shown_.push_back(NoticeOf(message));
      return MessageAnswer::Ok;
    }
    const MessageAnswer answer = answerer_ ? answerer_(message) : MessageAnswer::No;
    if (answer == MessageAnswer::No || answer == MessageAnswer::Cancel) shown_.push_back(NoticeOf(message));
    return answer;
  }

  // A command that did its job: its messages are notices. One that did not:
  // the last message is why, the earlier ones are notices.
  Result Finish(bool done, ByteString& target) {
    Result result;
    if (!done) {
      result.error = shown_.empty() ? Notice{} : shown_.back();
      if (!shown_.empty()) shown_.pop_back();
    } else {
      result.bytes = target.Take();
    }
    result.notices = std::move(shown_);
    return result;
  }

 private:
  Answerer answerer_;
  std::function<bool()> cancelled_;
  std::vector<Notice> shown_;
};

Result Refusal(std::string text) {
  Result result;
  result.error = Notice{"", std::move(text)};
  return result;
}

std::string HexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// A method a call may use, or the reason it may not.
const MethodRow* Usable(const MethodRow* row, std::string_view asked, Result& refusal) {
  if (row == nullptr) {
    refusal = Refusal("unknown method \"" + std::string(asked) + "\"");
    return nullptr;
  }
  if (!row->menu.enabled) {
    refusal = Refusal(DisabledMethodText(*row));
    return nullptr;
  }
  return row;
}

// A buffer is a ByteString, whose length is a 32-bit signed number.
bool FitsBuffer(std::span<const std::uint8_t> bytes, Result& refusal) {
  if (bytes.size() <= kLargestSizeLimit) return true;
  refusal = Refusal("The data is larger than 2,147,483,647 bytes");
  return false;
}

WorkbenchState StateWithSource(std::span<const std::uint8_t> bytes) {
  WorkbenchState state;
  state.Source.SetContent(bytes);
  state.OriginalSize = state.Source.Length();
  return state;
}

using PipelineFn = bool (*)(WorkbenchState&, UiPort&, const MethodRow&);

Result RunPipeline(const MethodRow* row, std::string_view asked, std::span<const std::uint8_t> source,
                   PipelineFn pipeline) {
  Result refusal;
  if (Usable(row, asked, refusal) == nullptr || !FitsBuffer(source, refusal)) return refusal;
  WorkbenchState state = StateWithSource(source);
  CollectingPort port;
  const bool done = pipeline(state, port, *row);
  return port.Finish(done, state.Target);
}

using CrcCommandFn = bool (*)(WorkbenchState&, UiPort&);

Result RunCrcCommand(std::span<const std::uint8_t> bytes, CrcCommandFn command) {
  Result refusal;
  if (!FitsBuffer(bytes, refusal)) return refusal;
  WorkbenchState state = StateWithSource(bytes);
  CollectingPort port;
  const bool done = command(state, port);
  return port.Finish(done, state.Target);
}

// A recipe with more than a method's name: arguments or several steps.
bool HasArguments(std::string_view text) { return text.find_first_of(":,") != std::string_view::npos; }

MethodInfo InfoOf(const MethodRow& row) {
  MethodInfo info;
  info.typeByte = row.typeByte;
  info.name = row.cliName;
  info.methodName = row.methodName;
  info.encodeTitle = row.encodeTitle;
  info.decodeTitle = row.decodeTitle;
  info.enabled = row.menu.enabled;
  info.autoDecodable = row.autoDecodable;
  return info;
}

}  // namespace

std::vector<MethodInfo> Methods() {
  std::vector<MethodInfo> methods;
  for (const MethodRow& row : MethodTable()) methods.push_back(InfoOf(row));
  return methods;
}

std::optional<MethodInfo> FindMethod(std::string_view nameOrHex) {
  const MethodRow* row = FindMethodByName(nameOrHex);
  if (row == nullptr) return std::nullopt;
  return InfoOf(*row);
}

std::string_view Version() { return ZELVO_VERSION; }

Result Encode(std::string_view recipe, std::span<const std::uint8_t> source) {
  if (!HasArguments(recipe)) return RunPipeline(FindMethodByName(recipe), recipe, source, EncodeSource);
  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  if (!steps) return Refusal(std::move(error));
  Result refusal;
  if (!FitsBuffer(source, refusal)) return refusal;
  WorkbenchState state = StateWithSource(source);
  CollectingPort port;
  bool done = true;
  for (std::size_t i = 0; i < steps->size() && done; ++i) {
    if (i > 0) state.Source = std::move(state.Target);  // Replace Source With Target
    done = EncodeSource(state, port, (*steps)[i]);
  }
  return port.Finish(done, state.Target);
}

Result Encode(std::uint8_t typeByte, std::span<const std::uint8_t> source) {
  return RunPipeline(FindMethodByTypeByte(typeByte), HexByte(typeByte), source, EncodeSource);
}

Result Decode(std::string_view method, std::span<const std::uint8_t> encoded) {
  if (HasArguments(method))
    return Refusal("decode takes the method alone (" + std::string(method.substr(0, method.find_first_of(":,"))) +
                   "); the parameters are read from the payload");
  return RunPipeline(FindMethodByName(method), method, encoded, DecodeSource);
}

Result Decode(std::uint8_t typeByte, std::span<const std::uint8_t> encoded) {
  return RunPipeline(FindMethodByTypeByte(typeByte), HexByte(typeByte), encoded, DecodeSource);
}

RecipeInfo RecipeOf(std::span<const std::uint8_t> encoded) {
  RecipeInfo info;
  if (Result refusal; !FitsBuffer(encoded, refusal)) {
    info.error = refusal.error;
    return info;
  }
  const BufferRecipe read = RecipeOfTagged(encoded);
  info.recipe = PrintBufferRecipe(read.recipe);
  if (!read.complete) info.error = Notice{"", read.why};
  return info;
}

AutoDecodeResult AutoDecode(std::span<const std::uint8_t> encoded, bool removeCrc) {
  AutoDecodeOptions options;
  options.removeCrc = removeCrc;
  return AutoDecode(encoded, options);
}

AutoDecodeResult AutoDecode(std::span<const std::uint8_t> encoded, const AutoDecodeOptions& options) {
  AutoDecodeResult result;
  if (!FitsBuffer(encoded, result)) return result;
  WorkbenchState state = StateWithSource(encoded);
  // "Are you ready ?" is answered Yes: the call is the request. The offer to
  // remove a checksum word is answered by `removeCrc`.
  const bool removeCrc = options.removeCrc;
  CollectingPort port(
      [removeCrc](const Message& m) {
        if (m.title == "Auto Decode / DeCompress Warning") return MessageAnswer::Yes;
        return removeCrc ? MessageAnswer::Yes : MessageAnswer::No;
      },
      options.cancelled);
  // A call's own limit is the room of its decoders on this thread; the chain
  // takes the room in force at its start as its limit.
  const std::size_t limit = options.sizeLimit > 0 && static_cast<std::uint64_t>(options.sizeLimit) < SizeLimit()
                                ? static_cast<std::size_t>(options.sizeLimit)
                                : SizeLimit();
  std::optional<ScopedDecodeRoom> room;
  if (limit < SizeLimit()) room.emplace(limit);
  ChainLimits limits;
  if (options.maxSteps > 0) limits.maxSteps = options.maxSteps;
  limits.maxTotal = options.totalBound > 0 ? static_cast<std::size_t>(options.totalBound)
                                           : kAutoDecodeTotalFactor * limit;
  const AutoDecodeOutcome outcome = CommandAutoDecode(state, port, limits);
  const bool done = outcome.goodSteps > 0 && outcome.Complete();
  static_cast<Result&>(result) = port.Finish(done, state.Target);
  for (const PeeledLayer& step : outcome.steps)
    result.layers.push_back({step.method->typeByte, static_cast<std::int64_t>(step.sizeBefore),
                             static_cast<std::int64_t>(step.sizeAfter), step.failed});
  return result;
}

std::uint32_t ChecksumWord(std::span<const std::uint8_t> bytes) { return GetCRC(bytes); }

Result AddChecksumWord(std::span<const std::uint8_t> bytes) { return RunCrcCommand(bytes, CommandCRCAdd); }

Result CheckChecksumWord(std::span<const std::uint8_t> bytes) { return RunCrcCommand(bytes, CommandCRCCheck); }

Result RemoveChecksumWord(std::span<const std::uint8_t> bytes) { return RunCrcCommand(bytes, CommandCRCRemove); }

Statistics CountStatistics(std::span<const std::uint8_t> bytes) {
  const ContentStatistics counted = CountContentFrequency(bytes);
  Statistics stats;
  stats.counts = counted.counts;
  stats.sortedCounts = counted.sortedCounts;
  stats.rankedValues = counted.rankedValues;
  stats.highest = counted.highest;
  stats.middle = counted.Middle();
  stats.lowest = counted.lowest;
  return stats;
}

}  // namespace api_v0
}  // namespace zelvo
