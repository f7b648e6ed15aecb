// The experiment engine behind `zelvo bench` and the Explore window: every
// candidate (no transform, each method, stacks of methods) run over one buffer
// through the encode pipeline's own acceptance rule, checked back through the
// decoders, and compressed by each back-end.
//
// Two phases. Sizes: every candidate on all cores (a pool of `jobs` workers that
// stays within a memory budget). Speeds: then one measurement at a time, so that
// parallel work never distorts a time: warm-up runs for a fifth of `minTime`,
// then runs until `minTime` seconds are spent, in five rounds over the
// candidates so that a slow stretch of the machine costs each measurement one
// round (a first run that alone took `minTime` is the measurement), reported as
// the fastest and the median run. A row's speeds come after the last round.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/CodecTypes.h"
#include "workbench/Backends.h"
#include "workbench/MethodStep.h"
#include "workbench/MethodTable.h"
#include "workbench/Steps.h"

namespace zelvo {

// A candidate: the methods applied in order, as Replace Source With Target would
// stack them. No step at all is the "none" row, the file as it is.
struct ExploreCandidate {
  std::string name;  // "none", a method's command-line name, or names joined by commas
  std::vector<MethodStep> steps;
};

// "none" and every classic method (one without parameters in a recipe) that is
// enabled and has an encoder, in menu order.
std::vector<ExploreCandidate> DefaultCandidates();

// DefaultCandidates, then the transforms that take parameters at the ones worth
// trying on `source`: each at its plain defaults for elements of 2, 4 and 8
// bytes (distance 1; a method without a width once, a grid only where rows are
// found), and the best kDetectedLayouts layouts DetectLayout finds (each as
// its own step, as the grouping of its width, and a delta of it also of order
// 2). Deduplicated; each named by its canonical recipe. Back-ends are never
// candidates: they are the measurements.
std::vector<ExploreCandidate> CandidatesFor(ByteSpan source);
inline constexpr std::size_t kDetectedLayouts = 3;

// A stack such as "rle,shuffle" (names or type bytes), or the reason it is not one.
std::optional<ExploreCandidate> ParseStack(std::string_view text, std::string* error = nullptr);

// Megabytes (10^6 bytes) per second of the measured input.
struct Speed {
  double fastest = 0;
  double median = 0;
  int runs = 0;
};

struct BackendCell {
  std::optional<std::size_t> size;  // nothing: not measured (refused row, cancelled) or failed
  std::string error;
  std::optional<Speed> speed;  // of the back-end's input, the candidate's output
  double seconds = 0;          // the back-end's run in the sizes phase (under parallel load)
};

struct ExploreRow {
  ExploreCandidate candidate;
  std::string types;                  // type bytes in hexadecimal, comma-joined: "01,02"
  std::optional<std::size_t> payload;  // the last step's payload
  std::optional<std::size_t> tagged;   // the bytes the back-ends get: the Target as the pipeline makes it
  bool accepted = false;
  std::string reason;     // the refusal message when not accepted ("shuffle: ..." inside a stack)
  std::string roundTrip;  // "ok", "FAILED", "-" (a step has no decoder), empty when nothing was encoded
  std::optional<Speed> encode;  // of the file's bytes, the encoders alone
  std::optional<Speed> decode;
  std::vector<BackendCell> backends;  // one per back-end, in the order given
  double sizesSeconds = 0;            // how long the candidate's encode took in the sizes phase
  bool sizesDone = false;
  bool timed = false;
};

// The sizes phase's memory budget when none is given: half the machine's memory.
std::size_t DefaultMemoryBudget();

struct ExploreSettings {
  std::vector<ExploreCandidate> candidates;
  std::vector<BackendSpec> backends;
  int jobs = 0;  // workers of the sizes phase; 0: one per processor
  bool sizesOnly = false;
  double minTime = 0.5;  // seconds of timed runs per measurement
  int minRuns = 1;       // at least this many timed runs after the warm-up
  // At most this many timed runs per measurement (0: no bound), and a fifth as
  // many warm-up runs, even when `minTime` is not spent: on a small buffer a
  // run takes microseconds and half a second of them per cell adds up to a
  // minute over a whole table, while a few dozen runs already settle the
  // fastest and the median. `minRuns` still wins over it.
  int mostRuns = 0;
  std::size_t memoryBudget = 0;  // bytes the sizes phase may hold at once; 0: half the machine's memory
  bool checkRoundTrip = true;    // off for trial runs whose outputs are thrown away (roundTrip stays empty)
  // Stacks that begin with the same steps encode those steps once and share the
  // result (each shared buffer is let go when its last stack has moved past it).
  bool sharePrefixes = false;
};

enum class ExplorePhase { Sizes, Speeds };

struct ExploreProgress {
  ExplorePhase phase = ExplorePhase::Sizes;
  std::size_t done = 0;
  std::size_t total = 0;
};

// Called from worker threads, one call at a time. `rowDone` comes once a row's
// sizes are known and again when its speeds are.
struct ExploreObserver {
  std::function<void(std::size_t index, const ExploreRow& row)> rowDone;
  // Once a row's sizes are known (just before `rowDone` of the sizes phase), with
  // the buffer its back-ends got; a caller may keep it (the file's own buffer for
  // "none", nothing for a refused row).
  std::function<void(std::size_t index, const ExploreRow& row, const std::shared_ptr<const Bytes>& output)> outputDone;
  std::function<void(const ExploreProgress& progress)> progress;
  // After each round of the speeds but the last: the row with the speeds of
  // its runs so far (`timed` still false), for a table that shows them as they come.
  std::function<void(std::size_t index, const ExploreRow& row)> speedsSoFar;
};

struct ExploreResult {
  std::vector<ExploreRow> rows;  // in the order of the candidates
  bool cancelled = false;
};

// Runs the experiment over `source` (a shared buffer, so that calls that cannot
// be interrupted can finish on their own after a cancel). Setting `cancel` makes
// it return within about 0.2 s with the rows done so far.
ExploreResult RunExplore(std::shared_ptr<const Bytes> source, const ExploreSettings& settings,
                         const ExploreObserver& observer, const std::atomic<bool>& cancel);

// The speeds phase alone over rows whose sizes a sizes-only run of the same
// settings gave (`rows` as that run returned them), so that speeds can be
// measured on demand after the sizes are shown. The result holds the rows
// with their speeds (those measured so far when cancelled).
ExploreResult RunSpeeds(std::shared_ptr<const Bytes> source, const ExploreSettings& settings,
                        std::vector<ExploreRow> rows, const ExploreObserver& observer,
                        const std::atomic<bool>& cancel);

// The processors this process may run on (at least 1).
int ProcessorCount();

// The engine's words for a step that did not end Ok: the text of the message the
// window shows for it. Memory that could not be had is thrown as std::bad_alloc,
// so that it ends the whole run as every other allocation of the run does.
std::string StepRefusalText(const MethodRow& row, const StepResult& result, bool decoding);

}  // namespace zelvo
