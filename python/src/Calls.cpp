#include "python/src/Calls.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

#include "core/ByteIO.h"
#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"
#include "workbench/CrcWord.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"

namespace zelvo::python {

namespace {

// The programs' messages end lines with "\r\n"; Python's end them with '\n'.
std::string Plain(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  while (!plain.empty() && plain.back() == '\n') plain.pop_back();
  return plain;
}

[[noreturn]] void ThrowCancelled() { throw Failure(FailureKind::Cancelled, "cancelled"); }

[[noreturn]] void ThrowOutOfMemory() { throw Failure(FailureKind::OutOfMemory, OutOfMemoryMessage("").text); }

FailureKind KindOf(Outcome outcome) {
  switch (outcome) {
    case Outcome::BadPayload:
      return FailureKind::BadPayload;
    case Outcome::TooLarge:
      return FailureKind::TooLarge;
    case Outcome::OutOfMemory:
      return FailureKind::OutOfMemory;
    case Outcome::Cancelled:
      return FailureKind::Cancelled;
    default:
      return FailureKind::Refused;
  }
}

// The failure of a step, worded as the window words it; inside a chain of
// several steps the step's recipe goes in front.
Failure StepFailure(const MethodRow& row, const StepResult& result, bool decoding, const std::string& prefix) {
  if (result.outcome == Outcome::Cancelled) return Failure(FailureKind::Cancelled, "cancelled");
  if (result.outcome == Outcome::OutOfMemory) return Failure(FailureKind::OutOfMemory, OutOfMemoryMessage("").text);
  const std::string text = Plain(StepRefusalText(row, result, decoding));
  return Failure(KindOf(result.outcome), prefix.empty() ? text : prefix + ": " + text);
}

// A codec that works in chunks asks the flag before each, so that a long step
// (a back-end at a high level over a large input) stops within one chunk.
StepOptions OptionsOf(const std::atomic<bool>& cancel) {
  StepOptions options;
  options.cancelled = [&cancel] { return cancel.load(); };
  options.progress = [&cancel](std::uint64_t, std::uint64_t) { return !cancel.load(std::memory_order_relaxed); };
  return options;
}

std::vector<MethodStep> StepsOf(const std::string& recipe) {
  std::string error;
  auto steps = ParseSteps(recipe, &error);
  if (!steps) throw Failure(FailureKind::Refused, error);
  if (steps->empty()) throw Failure(FailureKind::Refused, "the recipe names no method");
  return *steps;
}

BackendSpec BackendOf(const std::string& name) {
  std::string error;
  auto backend = ParseBackend(name, &error);
  if (!backend) throw Failure(FailureKind::Refused, error);
  return *backend;
}

std::shared_ptr<const Bytes> OwnedCopy(ByteSpan data) {
  if (data.empty()) throw Failure(FailureKind::Refused, "the data is empty, nothing to measure");
  return std::make_shared<const Bytes>(data.begin(), data.end());
}

FormatType TagAt(ByteSpan bytes, std::size_t offset) { return bytes.size() < offset + 4 ? 0 : ReadLE32(bytes, offset); }

// The chain's port: no window; the chain's own messages (the step bound, a
// cycle) are kept, and the cancel flag is the user's stop.
class ChainPort final : public HeadlessPort {
 public:
  explicit ChainPort(const std::atomic<bool>& cancel) : cancel_(cancel) {}
  MessageAnswer ShowMessage(const Message& message) override {
    last_ = Plain(message.text);
    return MessageAnswer::Ok;
  }
  bool CancelRequested() override { return cancel_.load(); }
  const std::string& Last() const { return last_; }

 private:
  const std::atomic<bool>& cancel_;
  std::string last_;
};

// Which limits are in force while any call holds them, and how many hold them.
struct LimitState {
  std::mutex mutex;
  std::condition_variable changed;
  int holders = 0;
  std::size_t size = 0;
  int steps = 0;
  std::size_t savedSize = 0;
  int savedSteps = 0;
};

LimitState& Gate() {
  static LimitState state;
  return state;
}

}  // namespace

LimitScope::LimitScope(const Limits& limits, const std::atomic<bool>& cancel) {
  const std::size_t size = limits.maxSize == 0 ? kDefaultSizeLimit : limits.maxSize;
  const int steps = limits.maxSteps == 0 ? kDefaultAutoDecodeMaxSteps : limits.maxSteps;
  LimitState& gate = Gate();
  std::unique_lock lock(gate.mutex);
  while (gate.holders > 0 && (gate.size != size || gate.steps != steps)) {
    if (cancel.load()) ThrowCancelled();
    gate.changed.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (gate.holders++ == 0) {
    gate.savedSize = SizeLimit();
    gate.savedSteps = AutoDecodeMaxSteps();
    gate.size = size;
    gate.steps = steps;
    SetSizeLimit(size);
    SetAutoDecodeMaxSteps(steps);
  }
}

LimitScope::~LimitScope() {
  LimitState& gate = Gate();
  std::lock_guard lock(gate.mutex);
  if (--gate.holders == 0) {
    SetSizeLimit(gate.savedSize);
    SetAutoDecodeMaxSteps(gate.savedSteps);
    gate.changed.notify_all();
  }
}

// The steps at the end of a chain (after its first) whose rows make their
// payload in place run over `out` itself: the step before them writes its
// result into `out` behind the room their tags and heads take, and each of
// them turns the bytes where they stand into its own tagged result, so that the
// chain holds its input and `out` alone. Every earlier step makes a buffer of
// its own, read by the next step and let go once that one is done.
void EncodeRecipe(const std::string& recipe, ByteSpan data, ByteSink& out, const std::atomic<bool>& cancel) {
  const std::vector<MethodStep> steps = StepsOf(recipe);
  const StepOptions options = OptionsOf(cancel);
  std::size_t inPlaceFrom = steps.size();
  while (inPlaceFrom > 1 && steps[inPlaceFrom - 1].row->encodeInPlace != nullptr) --inPlaceFrom;
  // front[i]: the bytes of `out` in front of step i's input that steps i and after take.
  std::vector<std::size_t> front(steps.size() + 1, 0);
  for (std::size_t i = steps.size(); i-- > inPlaceFrom;) front[i] = front[i + 1] + kTagRoom + steps[i].row->inPlaceHead;
  Bytes current;
  ByteSpan input = data;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const MethodStep& step = steps[i];
    if (cancel.load()) ThrowCancelled();
    OffsetSink at(out, front[i + 1]);
    VectorSink between;
    const bool intoOut = i + 1 >= inPlaceFrom;
    StepResult result = i >= inPlaceFrom ? EncodeStepInPlace(step, at, options)
                                         : EncodeStepInto(step, input, intoOut ? static_cast<ByteSink&>(at) : between, options);
    if (!result.Ok()) throw StepFailure(*step, result, false, steps.size() > 1 ? PrintMethodStep(step) : "");
    if (intoOut) continue;
    current = between.Release();
    input = current;
  }
}

void DecodeRecipe(const std::string& recipe, ByteSpan data, ByteSink& out, const std::atomic<bool>& cancel) {
  std::vector<const MethodRow*> rows;
  if (const MethodRow* row = FindMethodByName(recipe)) {
    if (!row->menu.enabled) throw Failure(FailureKind::Refused, DisabledMethodText(*row));
    rows.push_back(row);
  } else {
    for (const MethodStep& step : StepsOf(recipe)) rows.insert(rows.begin(), step.row);
  }
  const StepOptions options = OptionsOf(cancel);
  Bytes current;
  ByteSpan input = data;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MethodRow& row = *rows[i];
    if (cancel.load()) ThrowCancelled();
    const bool last = i + 1 == rows.size();
    VectorSink between;
    StepResult result = DecodeStepInto(row, input, last ? out : between, options);
    if (!result.Ok()) throw StepFailure(row, result, true, rows.size() > 1 ? std::string(row.cliName) : "");
    if (last) break;
    current = between.Release();
    input = current;
  }
}

std::size_t MemorySpeedSteps(const std::string& recipe) {
  const auto quick = [](const MethodRow& row) { return row.encodeInto != nullptr && row.checks == EncodeCheck::None; };
  if (const MethodRow* row = FindMethodByName(recipe)) return quick(*row) ? 1 : 0;
  std::string ignored;
  const auto steps = ParseSteps(recipe, &ignored);
  if (!steps) return 0;
  for (const MethodStep& step : *steps)
    if (!quick(*step.row)) return 0;
  return steps->size();
}

Peeled AutoDecode(ByteSpan data, bool removeChecksum, bool strict, const std::atomic<bool>& cancel) {
  ChainPort port(cancel);
  const StepOptions options = OptionsOf(cancel);
  std::optional<Failure> stepFailure;
  const ChainStep step = [&](const MethodRow& row, ByteSpan input, Bytes& output) {
    StepResult result = DecodeStep(row, input, options);
    if (result.Ok()) {
      output = std::move(result.bytes);
    } else {
      stepFailure = StepFailure(row, result, true, "");
    }
    return result.outcome;
  };
  Peeled peeled;
  AutoDecodeOutcome outcome;
  try {
    outcome = RunChain(data, TagAt(data, 0), port, step, peeled.bytes);
    // A checksum word in front hides the tag: with leave, a correct word is dropped.
    if (!outcome.decoded && !outcome.cancelled && removeChecksum && data.size() >= 4 && GetCRC(data) == 0) {
      outcome = RunChain(data.subspan(4), TagAt(data, 4), port, step, peeled.bytes);
      peeled.checksumRemoved = outcome.decoded;
    }
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const std::length_error&) {
    ThrowOutOfMemory();
  }
  if (outcome.cancelled || cancel.load()) ThrowCancelled();
  for (const PeeledLayer& layer : outcome.steps) {
    Layer out{layer.method->typeByte, std::string(layer.method->cliName), layer.sizeBefore, layer.sizeAfter,
              layer.failed, ""};
    if (layer.failed && stepFailure) out.error = stepFailure->what();
    peeled.layers.push_back(std::move(out));
  }
  if (!strict) return peeled;
  if (!outcome.decoded) {
    throw Failure(FailureKind::BadPayload,
                  removeChecksum ? "the data begins with no format tag that automatic decoding peels, "
                                   "and with no correct checksum word before one"
                                 : "the data begins with no format tag that automatic decoding peels "
                                   "(remove_crc=True also looks behind a checksum word)");
  }
  if (outcome.stepFailed && stepFailure) throw *stepFailure;
  if (outcome.boundReached) throw Failure(FailureKind::Refused, port.Last());
  if (outcome.cycle) throw Failure(FailureKind::BadPayload, port.Last());
  return peeled;
}

ExploreOutput Explore(ByteSpan data, const ExploreCall& call, const std::atomic<bool>& cancel) {
  ExploreSettings settings;
  for (const std::string& name : call.backends) settings.backends.push_back(BackendOf(name));
  settings.candidates = CandidatesFor(data);
  for (const std::string& text : call.stacks) {
    std::string error;
    auto stack = ParseStack(text, &error);
    if (!stack) throw Failure(FailureKind::Refused, error);
    settings.candidates.push_back(*stack);
  }
  if (call.runs < 1 || call.minTime < 0 || call.jobs < 0)
    throw Failure(FailureKind::Refused, "runs must be at least 1, min_time and jobs not negative");
  settings.jobs = call.jobs;
  settings.sizesOnly = call.sizesOnly;
  settings.minTime = call.minTime;
  settings.minRuns = call.runs;
  const ExploreTable table(call.file, data.size(), settings.backends);
  std::size_t sortColumn = table.DefaultSortColumn();
  if (!call.sort.empty()) {
    const auto column = table.ColumnIndex(call.sort);
    if (!column) throw Failure(FailureKind::Refused, "no column named \"" + call.sort + "\" to sort by");
    sortColumn = *column;
  }
  const auto source = OwnedCopy(data);
  const ExploreResult result = RunExplore(source, settings, {}, cancel);
  if (result.cancelled || cancel.load()) ThrowCancelled();

  ExploreOutput output;
  output.columns = table.Columns();
  output.header = table.CsvHeader();
  const ExploreRow* none = NoneRow(result.rows);
  for (std::size_t i : table.SortedOrder(result.rows, sortColumn)) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < output.columns.size(); ++c) cells.push_back(table.CellText(result.rows[i], none, c));
    output.cells.push_back(std::move(cells));
    output.csv += table.CsvLine(result.rows[i], none);
  }
  return output;
}

std::vector<std::string> ExploreColumns(const std::vector<std::string>& backends) {
  std::vector<BackendSpec> specs;
  for (const std::string& name : backends) specs.push_back(BackendOf(name));
  std::vector<std::string> names;
  const ExploreTable table("", 0, specs);
  for (const ExploreColumn& column : table.Columns()) names.push_back(column.name);
  return names;
}

SearchResult Search(ByteSpan data, const SearchCall& call, const std::atomic<bool>& cancel) {
  if (call.depth < 1 || call.depth > 6 || call.beam < 1 || call.jobs < 0 || call.sample < 8)
    throw Failure(FailureKind::Refused, "depth takes 1 to 6, beam at least 1, sample at least 8 bytes, jobs not negative");
  SearchSettings settings;
  settings.backend = BackendOf(call.backend);
  settings.depth = call.depth;
  settings.beam = call.beam;
  settings.sample = call.sample;
  settings.jobs = call.jobs;
  SearchResult result = RunStackSearch(OwnedCopy(data), settings, {}, cancel);
  if (result.cancelled || cancel.load()) ThrowCancelled();
  if (result.Best() == nullptr)
    throw Failure(FailureKind::Refused, "no stack could be measured with " + settings.backend.name);
  return result;
}

std::string BackendMethod(const std::string& name) {
  const BackendSpec backend = BackendOf(name);
  for (const std::string& recipe : {backend.name, backend.name.substr(0, backend.name.find(':'))}) {
    std::string ignored;
    if (ParseSteps(recipe, &ignored)) return recipe;
  }
  throw Failure(FailureKind::Refused,
                "the back-end " + backend.name + " is not a method of this build; give compress a recipe");
}

std::string AutoRecipe(ByteSpan data, const SearchCall& call, const std::atomic<bool>& cancel) {
  const std::string last = BackendMethod(call.backend);
  const SearchResult result = Search(data, call, cancel);
  const std::string stack = RecipeOf(result.Best()->stack);
  return stack == "none" ? last : stack + "," + last;
}

DetectReport Detect(ByteSpan data) { return DetectLayout(data); }

std::string RecipeOf(const ExploreCandidate& stack) { return stack.steps.empty() ? "none" : PrintSteps(stack.steps); }

}  // namespace zelvo::python
