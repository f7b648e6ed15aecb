// The public calls of zelvo/zelvo.h, each one command of the workbench run on
// a state of its own through a port that answers the command's questions and
// keeps its messages, so that the library applies the pipelines' own rules and
// reports their own words.
// The workbench's headers come before the public one: both name an `Outcome`
// in namespace zelvo, and the workbench's declarations must be read while
// theirs is the only one.
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

#include "workbench/AutoDecode.h"
#include "workbench/BufferRecipe.h"
#include "workbench/ContentStatistics.h"
#include "workbench/CrcWord.h"
#include "workbench/DigitGrouping.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/PlainWords.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"
#include "workbench/Workbench.h"
#include "core/Allocation.h"
#include "core/SizeLimit.h"
#include "zelvo/zelvo.h"

namespace zelvo {
inline namespace api_v0 {

namespace {

using StepOutcome = decltype(StepResult::outcome);

// The step outcomes keep their order in the public enum.
static_assert(static_cast<int>(StepOutcome::Cancelled) == static_cast<int>(Outcome::Cancelled));

Outcome PublicOutcome(StepOutcome outcome) {
  switch (outcome) {
    case StepOutcome::Ok: return Outcome::Ok;
    case StepOutcome::SourceRefused: return Outcome::SourceRefused;
    case StepOutcome::Unavailable: return Outcome::Unavailable;
    case StepOutcome::PayloadRefused: return Outcome::PayloadRefused;
    case StepOutcome::BadPayload: return Outcome::BadPayload;
    case StepOutcome::TooLarge: return Outcome::TooLarge;
    case StepOutcome::OutOfMemory: return Outcome::OutOfMemory;
    case StepOutcome::Cancelled: return Outcome::Cancelled;
  }
  return Outcome::BadPayload;
}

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
  Result Finish(bool done, ByteString& target, Outcome outcome = Outcome::Ok, std::string message = {}) {
    Result result;
    if (!done) {
      result.outcome = outcome;
      result.message = std::move(message);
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

Result Refusal(Outcome outcome, std::string text) {
  Result result;
  result.outcome = outcome;
  result.message = text;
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
    refusal = Refusal(Outcome::UnknownMethod, "unknown method \"" + std::string(asked) + "\"");
    return nullptr;
  }
  if (!row->menu.enabled) {
    refusal = Refusal(Outcome::Unavailable, DisabledMethodText(*row));
    return nullptr;
  }
  return row;
}

// A buffer is a ByteString, whose length is a 32-bit signed number.
bool FitsBuffer(std::span<const std::uint8_t> bytes, Result& refusal) {
  if (bytes.size() <= kLargestSizeLimit) return true;
  refusal = Refusal(Outcome::SourceRefused, "The data is larger than 2,147,483,647 bytes");
  return false;
}

WorkbenchState StateWithSource(std::span<const std::uint8_t> bytes) {
  WorkbenchState state;
  state.Source.SetContent(bytes);
  state.OriginalSize = state.Source.Length();
  return state;
}

// A step that did not end Ok: its outcome, its plain words and the window's box.
void Failed(Result& result, const StepResult& step, std::optional<Message> shown, bool decoding) {
  result.bytes.clear();
  result.outcome = PublicOutcome(step.outcome);
  result.message = StepWords(step, decoding);
  result.error = shown ? NoticeOf(*shown) : Notice{};
}

// The encode rule over the steps in turn, each over the result of the one before.
Result EncodeSteps(const std::vector<MethodStep>& steps, std::span<const std::uint8_t> source) {
  Result result;
  if (!FitsBuffer(source, result)) return result;
  result.bytes.assign(source.begin(), source.end());
  for (const MethodStep& step : steps) {
    StepResult encoded = EncodeStep(step, result.bytes);
    if (!encoded.Ok()) {
      Failed(result, encoded, EncodeMessage(*step.row, encoded), false);
      return result;
    }
    result.bytes = std::move(encoded.bytes);
  }
  return result;
}

Result DecodeOne(const MethodRow* row, std::string_view asked, std::span<const std::uint8_t> encoded) {
  Result result;
  if (Usable(row, asked, result) == nullptr || !FitsBuffer(encoded, result)) return result;
  StepResult decoded = DecodeStep(*row, encoded);
  if (decoded.streamExhausted) result.notices.push_back(NoticeOf(kStreamExhaustedMessage));
  if (!decoded.Ok()) {
    Failed(result, decoded, DecodeMessage(*row, decoded), true);
    return result;
  }
  result.bytes = std::move(decoded.bytes);
  return result;
}

Result EncodeOne(const MethodRow* row, std::string_view asked, std::span<const std::uint8_t> source) {
  Result refusal;
  if (Usable(row, asked, refusal) == nullptr) return refusal;
  return EncodeSteps({StepOf(*row)}, source);
}

using CrcCommandFn = bool (*)(WorkbenchState&, UiPort&);

// The refusals of the checksum-word commands, in plain words.
std::pair<Outcome, std::string> ChecksumRefusal(std::span<const std::uint8_t> bytes, bool adding) {
  if (bytes.empty()) return {Outcome::SourceRefused, "the buffer is empty"};
  if (adding) {
    if (!TaggedWithinLimit(bytes.size())) return {Outcome::TooLarge, "the result would be larger than " + LimitWords(false)};
    return {Outcome::SourceRefused, std::string(kAlreadyHasWordWords)};
  }
  if (bytes.size() < 4) return {Outcome::SourceRefused, std::string(kTooShortForWordWords)};
  return {Outcome::SourceRefused, std::string(kNotItsWordWords)};
}

Result RunCrcCommand(std::span<const std::uint8_t> bytes, CrcCommandFn command, bool adding) {
  Result refusal;
  if (!FitsBuffer(bytes, refusal)) return refusal;
  WorkbenchState state = StateWithSource(bytes);
  CollectingPort port;
  const bool done = command(state, port);
  if (done) return port.Finish(true, state.Target);
  auto [outcome, message] = ChecksumRefusal(bytes, adding);
  return port.Finish(false, state.Target, outcome, std::move(message));
}

// Why a chain of automatic decoding did not run to its end, in plain words.
std::pair<Outcome, std::string> ChainRefusal(const AutoDecodeOutcome& chain, std::span<const std::uint8_t> encoded,
                                             const ChainLimits& limits) {
  if (chain.cancelled) return {Outcome::Cancelled, "cancelled"};
  if (chain.outOfMemory) return {Outcome::OutOfMemory, MemoryWords()};
  const std::string after = "after " + std::to_string(chain.goodSteps) + (chain.goodSteps == 1 ? " layer" : " layers");
  if (chain.stepFailed && !chain.steps.empty()) {
    const PeeledLayer& layer = chain.steps.back();
    StepResult failed;
    failed.outcome = layer.outcome;
    return {PublicOutcome(layer.outcome), "layer " + std::to_string(chain.steps.size()) + " (" +
                                              std::string(layer.method->methodName) +
                                              ") does not decode: " + StepWords(failed, true)};
  }
  if (chain.boundReached)
    return {Outcome::TooLarge, "stopped " + after + ", the most a call peels; every result still began with a format tag"};
  if (chain.totalReached)
    return {Outcome::TooLarge, "stopped " + after + ": the layers made more than the bound of " +
                                   GroupDigits(limits.maxTotal) + " bytes together"};
  if (chain.cycle)
    return {Outcome::BadPayload, "stopped " + after + ": a result is the same as an earlier one, so the chain would not end"};
  if (encoded.empty()) return {Outcome::SourceRefused, "the buffer is empty"};
  return {Outcome::SourceRefused, "the buffer does not begin with the format tag of a method that decodes by itself"};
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

std::string_view Version() { return ZELVO_VERSION_STRING; }

std::string_view OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "Ok";
    case Outcome::SourceRefused: return "SourceRefused";
    case Outcome::Unavailable: return "Unavailable";
    case Outcome::PayloadRefused: return "PayloadRefused";
    case Outcome::BadPayload: return "BadPayload";
    case Outcome::TooLarge: return "TooLarge";
    case Outcome::OutOfMemory: return "OutOfMemory";
    case Outcome::Cancelled: return "Cancelled";
    case Outcome::UnknownMethod: return "UnknownMethod";
    case Outcome::BadRecipe: return "BadRecipe";
  }
  return "Unknown";
}

Result Encode(std::string_view recipe, std::span<const std::uint8_t> source) {
  if (!HasArguments(recipe)) return EncodeOne(FindMethodByName(recipe), recipe, source);
  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  if (!steps) return Refusal(Outcome::BadRecipe, std::move(error));
  return EncodeSteps(*steps, source);
}

Result Encode(std::uint8_t typeByte, std::span<const std::uint8_t> source) {
  return EncodeOne(FindMethodByTypeByte(typeByte), HexByte(typeByte), source);
}

Result Decode(std::string_view method, std::span<const std::uint8_t> encoded) {
  if (HasArguments(method))
    return Refusal(Outcome::BadRecipe, "decode takes the method alone (" +
                                           std::string(method.substr(0, method.find_first_of(":,"))) +
                                           "); the parameters are read from the payload");
  return DecodeOne(FindMethodByName(method), method, encoded);
}

Result Decode(std::uint8_t typeByte, std::span<const std::uint8_t> encoded) {
  return DecodeOne(FindMethodByTypeByte(typeByte), HexByte(typeByte), encoded);
}

RecipeInfo RecipeOf(std::span<const std::uint8_t> encoded) {
  RecipeInfo info;
  if (Result refusal; !FitsBuffer(encoded, refusal)) {
    info.outcome = refusal.outcome;
    info.message = refusal.message;
    info.error = refusal.error;
    return info;
  }
  const BufferRecipe read = RecipeOfTagged(encoded);
  info.recipe = PrintBufferRecipe(read.recipe);
  if (!read.complete) {
    info.outcome = read.recipe.empty() ? Outcome::SourceRefused : Outcome::BadPayload;
    info.message = read.why;
    info.error = Notice{"", read.why};
  }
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
  auto [failure, message] = done ? std::pair<Outcome, std::string>{} : ChainRefusal(outcome, encoded, limits);
  static_cast<Result&>(result) = port.Finish(done, state.Target, failure, std::move(message));
  // A layer refused with no words of the rule's own: the window's text is the reason.
  const bool wordless = result.message.empty() || result.message.ends_with(": ");
  if (!done && wordless && result.error) {
    for (const char c : result.error->text) result.message += c == '\n' ? ' ' : c;
  }
  for (const PeeledLayer& step : outcome.steps)
    result.layers.push_back({step.method->typeByte, static_cast<std::int64_t>(step.sizeBefore),
                             static_cast<std::int64_t>(step.sizeAfter), step.failed});
  return result;
}

std::uint32_t ChecksumWord(std::span<const std::uint8_t> bytes) { return GetCRC(bytes); }

Result AddChecksumWord(std::span<const std::uint8_t> bytes) { return RunCrcCommand(bytes, CommandCRCAdd, true); }

Result CheckChecksumWord(std::span<const std::uint8_t> bytes) { return RunCrcCommand(bytes, CommandCRCCheck, false); }

Result RemoveChecksumWord(std::span<const std::uint8_t> bytes) { return RunCrcCommand(bytes, CommandCRCRemove, false); }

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
