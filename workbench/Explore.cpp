#include "workbench/Explore.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <new>
#include <mutex>
#include <set>
#include <exception>
#include <system_error>
#include <thread>

#include "core/ByteIO.h"
#include "workbench/CancellableCall.h"
#include "workbench/Detect.h"
#include "workbench/Pipelines.h"
#include "workbench/Steps.h"

namespace zelvo {

namespace {

using Clock = std::chrono::steady_clock;
using SharedBytes = std::shared_ptr<const Bytes>;
using StopFlag = std::shared_ptr<std::atomic<bool>>;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Calls longer than this run where the caller can walk away from them.
constexpr double kLongCall = 0.02;

std::string TypesOf(const ExploreCandidate& c) {
  std::string types;
  for (const MethodStep& step : c.steps) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", step->typeByte);
    if (!types.empty()) types += ',';
    types += hex;
  }
  return types;
}

}  // namespace

std::size_t DefaultMemoryBudget() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return std::size_t{2} << 30;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2;
}

namespace {

// A method's step over a buffer this short ends well within the time a cancel
// may take (the slowest encoder, ZLib at level 9, needs a few tens of
// milliseconds), so it runs on the caller's thread: a thread of its own would
// cost more than the step when many short candidates run at once.
constexpr std::size_t kInlineStep = 256 * 1024;

template <typename R, typename F>
std::optional<R> CallStep(F work, std::size_t inputBytes, const std::atomic<bool>& cancel) {
  if (cancel.load()) return std::nullopt;
  if (inputBytes <= kInlineStep) return work();
  return CallCancellable<R>(std::move(work), cancel);
}

// One encode step of a chain: its tagged output, or the refusal's text.
struct StepOutcome {
  bool cancelled = false;
  SharedBytes output;
  std::size_t payload = 0;
  std::optional<std::string> refusal;
};

std::optional<StepOutcome> EncodeShared(const MethodStep& step, const SharedBytes& input,
                                        const std::atomic<bool>& cancel) {
  auto r = CallStep<StepResult>([input, step] { return EncodeStep(step, *input); }, input->size(), cancel);
  if (!r) return std::nullopt;
  StepOutcome o;
  if (!r->Ok()) {
    o.refusal = StepRefusalText(*step, *r, false);
    return o;
  }
  o.payload = r->payload;
  o.output = std::make_shared<const Bytes>(std::move(r->bytes));
  return o;
}

// What a candidate's chain made in the sizes phase: the final buffer and its last
// payload, or where it stopped.
using ChainOutcome = StepOutcome;

// The refusal of a chain's step, named by the step inside a stack.
std::string ChainRefusal(const ExploreCandidate& c, const MethodStep& step, const std::string& refusal) {
  return c.steps.size() > 1 ? PrintMethodStep(step) + ": " + refusal : refusal;
}

ChainOutcome EncodeChain(const ExploreCandidate& c, const SharedBytes& source, const std::atomic<bool>& cancel) {
  ChainOutcome out;
  SharedBytes current = source;
  for (const MethodStep& step : c.steps) {
    const std::optional<StepOutcome> r = EncodeShared(step, current, cancel);
    if (!r) {
      out.cancelled = true;
      return out;
    }
    if (r->refusal) {
      out.refusal = ChainRefusal(c, step, *r->refusal);
      return out;
    }
    out.payload = r->payload;
    current = r->output;
  }
  out.output = current;
  return out;
}

// The chain undone step by step, last step first: "ok", "FAILED" or "-".
std::optional<std::pair<std::string, std::string>> CheckChain(const ExploreCandidate& c, const SharedBytes& output,
                                                              const SharedBytes& source,
                                                              const std::atomic<bool>& cancel) {
  for (const MethodStep& step : c.steps)
    if (step->decode == nullptr) return std::pair<std::string, std::string>{"-", ""};
  SharedBytes current = output;
  for (auto it = c.steps.rbegin(); it != c.steps.rend(); ++it) {
    const MethodRow* step = it->row;
    auto r = CallStep<StepResult>([current, step] { return DecodeStep(*step, *current); }, current->size(), cancel);
    if (!r) return std::nullopt;
    if (!r->Ok())
      return std::pair<std::string, std::string>{"FAILED", std::string(step->cliName) + ": " + StepRefusalText(*step, *r, true)};
    current = std::make_shared<const Bytes>(std::move(r->bytes));
  }
  if (*current != *source) return std::pair<std::string, std::string>{"FAILED", "the decoded bytes differ from the input"};
  return std::pair<std::string, std::string>{"ok", ""};
}

// The outputs of the proper prefixes of a run's stacks, each encoded once by the
// first worker that needs it while the others wait for it. A prefix is let go
// when the last stack that begins with it has taken its next step.
class PrefixOutputs {
 public:
  explicit PrefixOutputs(const std::vector<ExploreCandidate>& candidates) {
    for (const auto& c : candidates)
      for (std::size_t k = 1; k < c.steps.size(); ++k) ++entries_[Key(c, k)].users;
  }

  ChainOutcome Encode(const ExploreCandidate& c, const SharedBytes& source, const std::atomic<bool>& cancel) {
    ChainOutcome out;
    SharedBytes current = source;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      const MethodStep& step = c.steps[k];
      const bool last = k + 1 == c.steps.size();
      std::optional<StepOutcome> r = last ? EncodeShared(step, current, cancel) : Prefix(c, k + 1, step, current, cancel);
      if (k > 0) Release(Key(c, k));
      if (!r || r->cancelled) {
        out.cancelled = true;
        for (std::size_t j = k + 1; j < c.steps.size(); ++j) Release(Key(c, j));
        return out;
      }
      if (r->refusal) {
        out.refusal = ChainRefusal(c, step, *r->refusal);
        for (std::size_t j = k + 1; j < c.steps.size(); ++j) Release(Key(c, j));
        return out;
      }
      out.payload = r->payload;
      current = r->output;
    }
    out.output = current;
    return out;
  }

 private:
  struct Entry {
    int users = 0;
    bool started = false;
    std::optional<StepOutcome> outcome;  // set once the step has ended (also when it was cancelled or failed)
  };

  static std::string Key(const ExploreCandidate& c, std::size_t steps) {
    std::string key;
    for (std::size_t k = 0; k < steps; ++k) key += PrintMethodStep(c.steps[k]) + ',';
    return key;
  }

  // The first `steps` steps of `c`, of which the last is `step` over `input`.
  std::optional<StepOutcome> Prefix(const ExploreCandidate& c, std::size_t steps, const MethodStep& step,
                                    const SharedBytes& input, const std::atomic<bool>& cancel) {
    const std::string key = Key(c, steps);
    std::unique_lock lock(mutex_);
    Entry& e = entries_[key];
    if (!e.started) {
      e.started = true;
      lock.unlock();
      std::optional<StepOutcome> r;
      try {
        r = EncodeShared(step, input, cancel);
      } catch (...) {
        lock.lock();
        e.outcome = StepOutcome{true, nullptr, 0, std::nullopt};
        ended_.notify_all();
        throw;
      }
      lock.lock();
      e.outcome = r ? *r : StepOutcome{true, nullptr, 0, std::nullopt};
      ended_.notify_all();
      return e.outcome;
    }
    while (!e.outcome) {
      if (cancel.load()) return std::nullopt;
      ended_.wait_for(lock, std::chrono::milliseconds(10));
    }
    return e.outcome;
  }

  void Release(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    if (--it->second.users <= 0 && it->second.outcome) it->second.outcome->output.reset();
  }

  std::mutex mutex_;
  std::condition_variable ended_;
  std::map<std::string, Entry> entries_;  // node-based: an entry stays where it is while others are added
};

bool WholeBufferBackend(const BackendSpec& choice) {
  return choice.kind == BackendKind::Libdeflate || choice.kind == BackendKind::Brotli;
}

// A back-end's size; whole-buffer libraries run where the caller can leave them.
BackendSize MeasureBackend(const BackendSpec& choice, const SharedBytes& input, const StopFlag& stop,
                           const std::atomic<bool>& cancel) {
  if (!WholeBufferBackend(choice)) return CompressedSize(choice, *input, &cancel);
  auto r = CallCancellable<BackendSize>([choice, input, stop] { return CompressedSize(choice, *input, stop.get()); }, cancel);
  if (!r) {
    BackendSize s;
    s.cancelled = true;
    return s;
  }
  return *r;
}

class SizesPhase {
 public:
  SizesPhase(SharedBytes source, const ExploreSettings& settings, const ExploreObserver& observer,
             const std::atomic<bool>& cancel, std::vector<ExploreRow>& rows, StopFlag stop)
      : source_(std::move(source)),
        settings_(settings),
        observer_(observer),
        cancel_(cancel),
        rows_(rows),
        stop_(std::move(stop)),
        outputs_(rows.size()),
        pending_(rows.size(), 0) {
    budget_ = settings.memoryBudget != 0 ? settings.memoryBudget : DefaultMemoryBudget();
    if (settings.sharePrefixes) prefixes_ = std::make_unique<PrefixOutputs>(settings.candidates);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      fresh_.push_back({Task::Encode, i, 0, 3 * source_->size(), 0});
      total_ += 1 + (Checked(rows_[i]) ? 1 : 0) + settings_.backends.size();
    }
  }

  void Run() {
    const int jobs = std::max(1, settings_.jobs > 0 ? settings_.jobs : ProcessorCount());
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(1, total_));
    std::vector<std::thread> threads;
    // A thread that cannot be started leaves the work to those that could.
    try {
      for (std::size_t i = 1; i < workers; ++i) threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    Work();
    for (auto& t : threads) t.join();
    // A task that failed (memory that could not be had) stopped every worker; the
    // caller hears of it as if it had run alone.
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Task {
    enum Kind { Encode, Check, Backend } kind;
    std::size_t row;
    std::size_t backend;
    std::size_t memory;
    std::size_t cost = 0;  // about how long it runs, to start long ones first
  };

  // Encodes come first while the encoded buffers waiting for their back-ends stay
  // within a quarter of the budget, so that every back-end run is known early;
  // then the longest runs (the largest inputs) go first, which keeps all workers
  // busy to the end. A task starts only when it fits the memory left (or when
  // nothing else runs).
  std::optional<Task> Take() {
    auto fits = [&](const Task& t) { return running_ == 0 || inUse_ + t.memory <= budget_; };
    if (!fresh_.empty() && held_ + fresh_.front().memory <= budget_ / 4 && fits(fresh_.front())) {
      Task t = fresh_.front();
      fresh_.pop_front();
      return t;
    }
    auto best = urgent_.end();
    for (auto it = urgent_.begin(); it != urgent_.end(); ++it)
      if (fits(*it) && (best == urgent_.end() || it->cost > best->cost)) best = it;
    if (best != urgent_.end()) {
      Task t = *best;
      urgent_.erase(best);
      return t;
    }
    if (!fresh_.empty() && fits(fresh_.front())) {
      Task t = fresh_.front();
      fresh_.pop_front();
      return t;
    }
    return std::nullopt;
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (cancel_.load() || failure_) {
        stop_->store(true);
        break;
      }
      std::optional<Task> task = Take();
      if (!task) {
        if (urgent_.empty() && fresh_.empty() && running_ == 0) break;
        wake_.wait_for(lock, std::chrono::milliseconds(20));
        continue;
      }
      ++running_;
      inUse_ += task->memory;
      lock.unlock();
      try {
        Execute(*task);
      } catch (...) {
        lock.lock();
        if (!failure_) failure_ = std::current_exception();
        lock.unlock();
      }
      lock.lock();
      --running_;
      inUse_ -= task->memory;
      wake_.notify_all();
    }
    wake_.notify_all();
  }

  void Execute(const Task& task) {
    ExploreRow& row = rows_[task.row];
    switch (task.kind) {
      case Task::Encode: {
        const auto start = Clock::now();
        ChainOutcome out = prefixes_ ? prefixes_->Encode(row.candidate, source_, cancel_)
                                     : EncodeChain(row.candidate, source_, cancel_);
        const double seconds = SecondsSince(start);
        std::lock_guard lock(mutex_);
        if (out.cancelled) return;
        row.sizesSeconds = seconds;
        if (out.refusal) {
          row.accepted = false;
          row.reason = *out.refusal;
          done_ += 1 + (Checked(row) ? 1 : 0) + settings_.backends.size();
          FinishRow(task.row);
          return;
        }
        row.accepted = true;
        row.tagged = out.output->size();
        if (!row.candidate.steps.empty()) row.payload = out.payload;
        outputs_[task.row] = out.output;
        if (out.output != source_) held_ += out.output->size();
        pending_[task.row] = settings_.backends.size();
        if (Checked(row)) {
          ++pending_[task.row];
          urgent_.push_back({Task::Check, task.row, 0, 2 * out.output->size() + source_->size(), out.output->size()});
        }
        for (std::size_t b = 0; b < settings_.backends.size(); ++b)
          urgent_.push_back({Task::Backend, task.row, b, BackendMemory(settings_.backends[b], out.output->size()),
                             8 * out.output->size()});
        ++done_;
        Progress();
        if (pending_[task.row] == 0) FinishRow(task.row);
        wake_.notify_all();
        return;
      }
      case Task::Check: {
        const SharedBytes output = OutputOf(task.row);
        auto result = CheckChain(row.candidate, output, source_, cancel_);
        std::lock_guard lock(mutex_);
        if (!result) return;
        row.roundTrip = result->first;
        if (!result->second.empty()) row.reason = result->second;
        TaskDone(task.row);
        return;
      }
      case Task::Backend: {
        const SharedBytes output = OutputOf(task.row);
        const auto start = Clock::now();
        const BackendSize size = MeasureBackend(settings_.backends[task.backend], output, stop_, cancel_);
        const double seconds = SecondsSince(start);
        std::lock_guard lock(mutex_);
        if (size.cancelled) return;
        BackendCell& cell = row.backends[task.backend];
        cell.seconds = seconds;
        if (size.ok) cell.size = size.size;
        else cell.error = size.error;
        TaskDone(task.row);
        return;
      }
    }
  }

  bool Checked(const ExploreRow& row) const { return settings_.checkRoundTrip && !row.candidate.steps.empty(); }

  SharedBytes OutputOf(std::size_t row) {
    std::lock_guard lock(mutex_);
    return outputs_[row];
  }

  void TaskDone(std::size_t row) {
    ++done_;
    Progress();
    if (--pending_[row] == 0) FinishRow(row);
  }

  // The row's sizes are complete: its buffer is no longer needed.
  void FinishRow(std::size_t row) {
    if (observer_.outputDone) observer_.outputDone(row, rows_[row], outputs_[row]);
    if (outputs_[row] && outputs_[row] != source_) held_ -= outputs_[row]->size();
    outputs_[row].reset();
    rows_[row].sizesDone = true;
    Progress();
    if (observer_.rowDone) observer_.rowDone(row, rows_[row]);
  }

  void Progress() {
    if (observer_.progress) observer_.progress({ExplorePhase::Sizes, std::min(done_, total_), total_});
  }

  SharedBytes source_;
  const ExploreSettings& settings_;
  const ExploreObserver& observer_;
  const std::atomic<bool>& cancel_;
  std::vector<ExploreRow>& rows_;
  StopFlag stop_;
  std::unique_ptr<PrefixOutputs> prefixes_;
  std::vector<SharedBytes> outputs_;
  std::vector<std::size_t> pending_;
  std::deque<Task> urgent_;
  std::deque<Task> fresh_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::exception_ptr failure_;  // the first exception of a task, under mutex_
  std::size_t budget_ = 0;
  std::size_t inUse_ = 0;  // memory of the running tasks
  std::size_t held_ = 0;   // encoded buffers waiting for their checks and back-ends
  int running_ = 0;
  std::size_t done_ = 0;
  std::size_t total_ = 0;
};

// One timed call; long ones run where a cancel can leave them.
template <typename F>
std::optional<double> TimedCall(F work, double expected, const std::atomic<bool>& cancel) {
  if (cancel.load()) return std::nullopt;
  if (expected < kLongCall) return work();
  return CallCancellable<double>(std::function<double()>(std::move(work)), cancel);
}

// Speeds are measured in rounds: every measurement gets a share of `minTime` in
// each of kSpeedRounds passes over the rows, so that a slow stretch of the
// machine (other work, a clock held down after the sizes phase on all cores)
// costs one round of each measurement rather than the whole of some.
constexpr int kSpeedRounds = 5;

struct Measurement {
  std::vector<double> runs;  // the seconds of each run counted
  double typical = 0;        // the first run's: whether a run is long
  bool warmed = false;
  bool complete = false;  // a first run that alone took `minTime` is the measurement
};

// One round of a measurement. On its first, warm-up runs for a fifth of
// `minTime` (one run of a fast method lasts a millisecond, too short to bring the
// processor's clock and the memory it touches to their steady state); then
// timed runs until `share` seconds are spent (at least one), and in the last
// round until `minRuns` are counted. False when cancelled.
template <typename F>
bool MeasureRound(Measurement& m, F work, double expected, double share, bool last, const ExploreSettings& s,
                  const std::atomic<bool>& cancel) {
  if (m.complete) return true;
  if (!m.warmed) {
    const auto warm = TimedCall(work, expected, cancel);
    if (!warm) return false;
    m.warmed = true;
    m.typical = *warm;
    if (*warm >= s.minTime && s.minRuns <= 1) {
      m.runs.push_back(*warm);
      m.complete = true;
      return true;
    }
    const int mostWarmUps = s.mostRuns > 0 ? std::max(1, s.mostRuns / 5) : 0;
    int warmUps = 1;
    for (double warmed = *warm; warmed < s.minTime / 5 && (mostWarmUps == 0 || warmUps < mostWarmUps); ++warmUps) {
      const auto t = TimedCall(work, m.typical, cancel);
      if (!t) return false;
      warmed += *t;
    }
  }
  // The round's share of the bound on runs, the last round taking what is left.
  const std::size_t mostNow =
      s.mostRuns <= 0 ? 0
                      : (last ? static_cast<std::size_t>(s.mostRuns)
                              : m.runs.size() + static_cast<std::size_t>(std::max(1, s.mostRuns / kSpeedRounds)));
  double spent = 0;
  do {
    const auto t = TimedCall(work, m.typical, cancel);
    if (!t) return false;
    m.runs.push_back(*t);
    spent += *t;
  } while ((spent < share && (mostNow == 0 || m.runs.size() < mostNow)) ||
           (last && static_cast<int>(m.runs.size()) < s.minRuns));
  return true;
}

Speed SpeedOf(std::vector<double> runs, std::size_t bytes) {
  std::sort(runs.begin(), runs.end());
  auto mbps = [&](double seconds) { return seconds > 0 ? static_cast<double>(bytes) / seconds / 1e6 : 0.0; };
  Speed speed;
  speed.runs = static_cast<int>(runs.size());
  speed.fastest = mbps(runs.front());
  const std::size_t n = runs.size();
  speed.median = n % 2 == 1 ? mbps(runs[n / 2]) : mbps((runs[n / 2 - 1] + runs[n / 2]) / 2);
  return speed;
}

// The chain's encoders timed alone (the tagging between steps is not counted);
// the final buffer is kept in `*last`.
struct EncodeRun {
  ExploreCandidate candidate;
  SharedBytes source;
  std::shared_ptr<SharedBytes> last;
  double operator()() const {
    double seconds = 0;
    SharedBytes current = source;
    for (const MethodStep& step : candidate.steps) {
      const auto start = Clock::now();
      Bytes payload = EncodePayload(step, *current);
      seconds += SecondsSince(start);
      current = std::make_shared<const Bytes>(Tagged(step->Tag(), std::move(payload)));
    }
    *last = current;
    return seconds;
  }
};

struct DecodeRun {
  ExploreCandidate candidate;
  SharedBytes output;
  double operator()() const {
    double seconds = 0;
    SharedBytes current = output;
    for (auto it = candidate.steps.rbegin(); it != candidate.steps.rend(); ++it) {
      const MethodRow* step = it->row;
      const auto start = Clock::now();
      DecodeResult r = step->decode(ByteSpan(*current).subspan(4), step->Tag());
      seconds += SecondsSince(start);
      current = std::make_shared<const Bytes>(std::move(r.bytes));
    }
    return seconds;
  }
};

struct BackendRun {
  BackendSpec choice;
  SharedBytes input;
  StopFlag stop;
  double operator()() const {
    const auto start = Clock::now();
    CompressedSize(choice, *input, stop.get());
    return SecondsSince(start);
  }
};

// Speeds, one measurement at a time, in rounds over the candidates in their
// order. False when cancelled.
bool SpeedsPhase(const SharedBytes& source, const ExploreSettings& s, const ExploreObserver& observer,
                 const std::atomic<bool>& cancel, std::vector<ExploreRow>& rows, const StopFlag& stop) {
  struct RowMeasurements {
    Measurement encode, decode;
    std::vector<Measurement> backends;
    SharedBytes kept;  // the output, kept from round to round once the encoder is no longer timed
  };
  std::vector<RowMeasurements> m(rows.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    m[i].backends.resize(s.backends.size());
    if (rows[i].accepted) total += (rows[i].candidate.steps.empty() ? 0 : 2) + s.backends.size();
  }
  total *= kSpeedRounds;
  std::size_t done = 0;
  auto progress = [&] {
    if (observer.progress) observer.progress({ExplorePhase::Speeds, done, total});
  };
  progress();
  const double share = s.minTime / kSpeedRounds;
  for (int round = 0; round < kSpeedRounds; ++round) {
    const bool last = round + 1 == kSpeedRounds;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      ExploreRow& row = rows[i];
      if (!row.accepted) continue;
      RowMeasurements& r = m[i];
      SharedBytes output = source;
      if (!row.candidate.steps.empty()) {
        auto out = std::make_shared<SharedBytes>();
        if (r.encode.complete && r.kept) {
          output = r.kept;
        } else {
          if (!MeasureRound(r.encode, EncodeRun{row.candidate, source, out}, row.sizesSeconds, share, last, s, cancel))
            return false;
          output = *out;
          if (r.encode.complete) r.kept = output;  // a long encoder runs once
        }
        ++done;
        progress();
        if (row.roundTrip == "ok" &&
            !MeasureRound(r.decode, DecodeRun{row.candidate, output}, row.sizesSeconds, share, last, s, cancel))
          return false;
        ++done;
        progress();
      }
      for (std::size_t b = 0; b < s.backends.size(); ++b) {
        // The sizes phase ran under load: its time only says whether a run is long.
        if (row.backends[b].size &&
            !MeasureRound(r.backends[b], BackendRun{s.backends[b], output, stop}, 1.0, share, last, s, cancel))
          return false;
        ++done;
        progress();
      }
      // The speeds of the runs so far after every round; final after the last.
      if (!row.candidate.steps.empty()) {
        if (!r.encode.runs.empty()) row.encode = SpeedOf(r.encode.runs, source->size());
        if (row.roundTrip == "ok" && !r.decode.runs.empty()) row.decode = SpeedOf(r.decode.runs, source->size());
      }
      for (std::size_t b = 0; b < s.backends.size(); ++b)
        if (row.backends[b].size && !r.backends[b].runs.empty())
          row.backends[b].speed = SpeedOf(r.backends[b].runs, output->size());
      if (!last) {
        if (observer.speedsSoFar) observer.speedsSoFar(i, row);
        continue;
      }
      r.kept.reset();
      row.timed = true;
      if (observer.rowDone) observer.rowDone(i, row);
    }
  }
  return true;
}

}  // namespace

std::vector<ExploreCandidate> DefaultCandidates() {
  std::vector<ExploreCandidate> all{{"none", {}}};
  for (const MethodRow& m : MethodTable())
    if (m.menu.enabled && m.encode != nullptr && m.encodeWithParams == nullptr)
      all.push_back({std::string(m.cliName), {StepOf(m)}});
  return all;
}

std::vector<ExploreCandidate> CandidatesFor(ByteSpan source) {
  std::vector<ExploreCandidate> all = DefaultCandidates();
  std::set<std::string> names;
  for (const auto& c : all) names.insert(c.name);
  auto add = [&](const RecipeStep& recipe) {
    const MethodRow* row = FindMethodByName(recipe.method);
    if (row == nullptr || !row->menu.enabled || row->encodeWithParams == nullptr) return;
    const std::optional<MethodStep> step = BindStep(*row, recipe.params, nullptr);
    if (!step) return;
    std::string name = PrintMethodStep(*step);
    if (names.insert(name).second) all.push_back({std::move(name), {*step}});
  };
  for (const MethodRow& m : MethodTable()) {
    if (!m.menu.enabled || m.encode == nullptr || m.encodeWithParams == nullptr) continue;
    const StepParams defaults = DefaultParams(m.cliName);
    if (defaults.level) continue;  // a back-end
    if (defaults.width == 0) {
      add({std::string(m.cliName), {}});
      continue;
    }
    for (const std::uint8_t width : {2, 4, 8}) {
      StepParams p;
      p.width = width;
      add({std::string(m.cliName), p});
    }
  }
  const DetectReport report = DetectLayout(source);
  for (std::size_t g = 0; g < std::min(kDetectedLayouts, report.guesses.size()); ++g) {
    const LayoutGuess& guess = report.guesses[g];
    const RecipeStep step = guess.Step();
    add(step);
    if (guess.width > 1) {
      StepParams grouped;
      grouped.width = guess.width;
      grouped.headerLength = guess.headerLength;
      add({"transpose", grouped});
    }
    if (step.method == "delta") {
      RecipeStep second = step;
      second.params.order = 2;
      add(second);
    }
  }
  return all;
}

std::optional<ExploreCandidate> ParseStack(std::string_view text, std::string* error) {
  auto steps = ParseSteps(text, error);
  if (!steps) return std::nullopt;
  ExploreCandidate c;
  c.name = PrintSteps(*steps);
  c.steps = std::move(*steps);
  return c;
}

ExploreResult RunSpeeds(std::shared_ptr<const Bytes> source, const ExploreSettings& settings,
                        std::vector<ExploreRow> rows, const ExploreObserver& observer,
                        const std::atomic<bool>& cancel) {
  ExploreResult result;
  result.rows = std::move(rows);
  for (ExploreRow& row : result.rows) {
    row.backends.resize(settings.backends.size());
    row.timed = false;
  }
  auto stop = std::make_shared<std::atomic<bool>>(false);
  if (!SpeedsPhase(source, settings, observer, cancel, result.rows, stop)) {
    stop->store(true);
    result.cancelled = true;
  }
  return result;
}

int ProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

std::string StepRefusalText(const MethodRow& row, const StepResult& result, bool decoding) {
  if (result.outcome == Outcome::OutOfMemory) throw std::bad_alloc();
  const auto message = decoding ? DecodeMessage(row, result) : EncodeMessage(row, result);
  return message ? message->text : std::string();
}

ExploreResult RunExplore(std::shared_ptr<const Bytes> source, const ExploreSettings& settings,
                         const ExploreObserver& observer, const std::atomic<bool>& cancel) {
  ExploreResult result;
  for (const auto& c : settings.candidates) {
    ExploreRow row;
    row.candidate = c;
    row.types = TypesOf(c);
    row.backends.resize(settings.backends.size());
    result.rows.push_back(std::move(row));
  }
  // Calls left running after a cancel look at this flag, which outlives the caller's.
  auto stop = std::make_shared<std::atomic<bool>>(false);
  SizesPhase(source, settings, observer, cancel, result.rows, stop).Run();
  if (cancel.load()) {
    stop->store(true);
    result.cancelled = true;
    return result;
  }
  if (!settings.sizesOnly && !SpeedsPhase(source, settings, observer, cancel, result.rows, stop)) {
    stop->store(true);
    result.cancelled = true;
  }
  return result;
}

}  // namespace zelvo
