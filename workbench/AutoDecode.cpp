#include "workbench/AutoDecode.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/CrcWord.h"
#include "core/ByteIO.h"
#include "core/SizeLimit.h"
#include "workbench/DigitGrouping.h"

namespace zelvo {

namespace {

constexpr const char* kErrorTitle = "Auto Decode / DeCompress Error ";  // ends with a space

std::atomic<int> gMaxSteps{kDefaultAutoDecodeMaxSteps};
std::atomic<std::size_t> gMaxTotal{0};  // 0: kAutoDecodeTotalFactor x SizeLimit()

Message Box(std::string text, const char* title, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok) {
  return {std::move(text), title, icon, buttons};
}

// The tag at `offset`, or 0 (no method has it) when the data is too short.
FormatType TagAt(ByteSpan bytes, std::size_t offset) {
  if (bytes.size() < offset + 4) return 0;
  return ReadLE32(bytes, offset);
}

std::uint64_t HashOf(ByteSpan bytes) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The results a chain has produced, by length and hash: a result met again means
// the chain runs in a circle and would never end.
class SeenResults {
 public:
  void Add(ByteSpan bytes) { seen_.emplace(HashOf(bytes), bytes.size()); }
  bool Contains(ByteSpan bytes) const {
    const auto [first, last] = seen_.equal_range(HashOf(bytes));
    for (auto it = first; it != last; ++it)
      if (it->second == bytes.size()) return true;
    return false;
  }

 private:
  std::unordered_multimap<std::uint64_t, std::size_t> seen_;
};

// The user's cancel or the caller's.
bool Stopped(UiPort& port, const ChainLimits& limits) {
  return port.CancelRequested() || (limits.cancelled && limits.cancelled());
}

std::string Steps(int n) { return std::to_string(n) + (n == 1 ? " step" : " steps"); }

}  // namespace

int AutoDecodeMaxSteps() { return gMaxSteps.load(std::memory_order_relaxed); }
void SetAutoDecodeMaxSteps(int steps) { gMaxSteps.store(steps < 1 ? 1 : steps, std::memory_order_relaxed); }

std::size_t AutoDecodeMaxTotal() {
  const std::size_t set = gMaxTotal.load(std::memory_order_relaxed);
  return set != 0 ? set : kAutoDecodeTotalFactor * SizeLimit();
}
void SetAutoDecodeMaxTotal(std::size_t bytes) { gMaxTotal.store(bytes, std::memory_order_relaxed); }

const MethodRow* DecodableMethod(FormatType tag) {
  const MethodRow* row = FindMethod(tag);
  return row != nullptr && row->autoDecodable ? row : nullptr;
}

AutoDecodeOutcome RunChain(ByteSpan first, FormatType tag, UiPort& port, const ChainStep& decode, Bytes& current,
                           const ChainLimits& limits) {
  AutoDecodeOutcome outcome;
  const int maxSteps = std::max(1, limits.maxSteps);
  std::size_t made = 0;  // the bytes of every step's result so far
  // The chain's size limit: the room its caller set on this thread, else the limit.
  const std::size_t limit = DecodeLimit();
  ByteSpan input = first;
  SeenResults seen;
  seen.Add(first);
  for (const MethodRow* row = DecodableMethod(tag); row != nullptr; row = DecodableMethod(TagAt(input, 0))) {
    if (Stopped(port, limits)) {
      outcome.cancelled = true;
      break;
    }
    if (outcome.goodSteps == maxSteps) {
      // Every result so far began with a decodable tag again.
      outcome.boundReached = true;
      port.ShowMessage(Box("Auto decoding stopped after " + Steps(maxSteps) +
                               ": every result still began with a format tag",
                           kErrorTitle, MessageIcon::Information));
      break;
    }
    outcome.decoded = true;
    PeeledLayer step;
    step.method = row;
    step.sizeBefore = input.size();
    port.ReportStage("step " + std::to_string(outcome.steps.size() + 1) + ": " + std::string(row->methodName));
    Stopwatch watch;
    Bytes output;
    {
      // From the second step on, the input is a result of this chain, held beside
      // the output: the two together stay within the chain's limit (at the
      // largest limit each may reach it).
      std::optional<ScopedDecodeRoom> room;
      if (outcome.goodSteps > 0 && limit < kLargestSizeLimit)
        room.emplace(input.size() < limit ? limit - input.size() : 0);
      step.outcome = decode(*row, input, output);
      step.failed = step.outcome != Outcome::Ok;
    }
    step.seconds = watch.Seconds();
    if (step.failed && Stopped(port, limits)) {
      outcome.cancelled = true;
      break;
    }
    step.sizeAfter = step.failed ? step.sizeBefore : output.size();
    outcome.steps.push_back(step);
    if (step.failed) {
      outcome.stepFailed = true;
      break;
    }
    ++outcome.goodSteps;
    // The same bytes again: compared directly with the step's input, by length
    // and hash with every earlier result.
    const bool sameAsInput = output.size() == input.size() && std::equal(output.begin(), output.end(), input.begin());
    const bool cycle = sameAsInput || seen.Contains(output);
    made += output.size();
    current = std::move(output);  // the step's input is freed here
    input = current;
    if (made > limits.maxTotal) {
      outcome.totalReached = true;
      port.ShowMessage(Box("Auto decoding stopped after step " + std::to_string(outcome.goodSteps) + " (" +
                               std::string(row->methodName) + "): the chain's steps have made " + GroupDigits(made) +
                               " bytes, past the bound of " + GroupDigits(limits.maxTotal) +
                               " bytes; raise it with --max-total",
                           kErrorTitle, MessageIcon::Information));
      break;
    }
    if (cycle) {
      outcome.cycle = true;
      port.ShowMessage(Box("Auto decoding stopped after " + Steps(outcome.goodSteps) +
                               ": the result is the same as an earlier one, so the chain would not end",
                           kErrorTitle, MessageIcon::Information));
      break;
    }
    seen.Add(input);
  }
  // Cancelled during the last step: the chain did not run to its end for the user.
  if (outcome.decoded && Stopped(port, limits)) outcome.cancelled = true;
  return outcome;
}

AutoDecodeOutcome DecodeRepeatedly(WorkbenchState& state, UiPort& port, FormatType tag, std::size_t skip,
                                   const ChainLimits& limits) {
  const ByteSpan first = state.Source.View().subspan(std::min(skip, state.Source.View().size()));
  Bytes last;
  const AutoDecodeOutcome outcome = RunChain(
      first, tag, port,
      [&port](const MethodRow& row, ByteSpan input, Bytes& output) { return DecodeWithMessages(port, row, input, output); },
      last, limits);
  if (outcome.goodSteps > 0) state.Target.SetContent(std::move(last));
  return outcome;
}

AutoDecodeOutcome CommandAutoDecode(WorkbenchState& state, UiPort& port, const ChainLimits& limits) {
  if (state.Source.Length() == 0) {
    port.ShowMessage(Box("Source is empty", "Auto Decode / DeCompress Error", MessageIcon::Warning));
    return {};
  }
  const MessageAnswer go =
      port.ShowMessage(Box("This operation will take a while\r\n\r\nAre you ready ?\r\n\r\n"
                           "Press Yes to process, No to stop / cancel",
                           "Auto Decode / DeCompress Warning", MessageIcon::Information, MessageButtons::YesNo));
  if (go != MessageAnswer::Yes) return {};

  // The chain reads the Source in place and never changes it, so nothing needs
  // to be given back. The Target is set aside (moved, not copied) and put back
  // unless a step succeeded and the chain was neither cancelled nor short of memory.
  ByteString savedTarget = std::move(state.Target);
  state.Target = ByteString();
  Stopwatch watch;
  AutoDecodeOutcome outcome;
  try {
    outcome = DecodeRepeatedly(state, port, TagAt(state.Source.View(), 0), 0, limits);
    if (!outcome.decoded && !outcome.cancelled) {
      const MessageAnswer tryCrc = port.ShowMessage(
          Box("Unknow Format Type\r\n\r\nMaybe CRC is existed, so it have to be removed first\r\n\r\n"
              "Do you want to try remove CRC ?",
              kErrorTitle, MessageIcon::Information, MessageButtons::YesNo));
      if (tryCrc != MessageAnswer::Yes) {
        state.Target = std::move(savedTarget);
        return outcome;
      }
      if (GetCRC(state.Source.View()) != 0) {
        state.Target = std::move(savedTarget);
        port.ShowMessage(Box("CRC is not exist", kErrorTitle, MessageIcon::Information));
        return outcome;
      }
      watch.Restart();  // the time of the CRC test is not counted
      outcome = DecodeRepeatedly(state, port, TagAt(state.Source.View(), 4), 4, limits);
      if (!outcome.decoded && !outcome.cancelled) {
        state.Target = std::move(savedTarget);
        port.ShowMessage(Box("CRC is valid, but Format Type is still unknown", kErrorTitle, MessageIcon::Information));
        return outcome;
      }
    }
  } catch (const std::bad_alloc&) {
    outcome.outOfMemory = true;
  } catch (const std::length_error&) {
    outcome.outOfMemory = true;
  }
  if (outcome.outOfMemory) {
    state.Target = std::move(savedTarget);
    port.ShowMessage(OutOfMemoryMessage(kErrorTitle));
    return outcome;
  }
  if (outcome.cancelled) {
    if (outcome.goodSteps > 0) outcome.partial = state.Target.Take();
    state.Target = std::move(savedTarget);
    return outcome;
  }
  if (outcome.goodSteps == 0) state.Target = std::move(savedTarget);
  port.RefreshPane(1);
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  return outcome;
}

}  // namespace zelvo
