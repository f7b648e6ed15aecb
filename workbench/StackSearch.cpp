#include "workbench/StackSearch.h"

#include <cstdint>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

constexpr std::size_t kPieces = 8;
// The screen of a depth's stacks when there are many: a sample an eighth of the
// proxy's (at least 64 KiB), keeping six times the beam for the proxy proper.
constexpr std::size_t kScreenShare = 8;
constexpr std::size_t kScreenMin = 64 * 1024;
constexpr std::size_t kScreenKeep = 6;
constexpr std::size_t kSampleMin = 64 * 1024;
// A multiple of every block the methods work in (8, 16 and 25 bytes: 64, 128
// and 200 bits, 100-bit values in pairs) and of the records data is commonly
// made of (1 to 6, 8, 10, 12, 16, 20, 24, 32, 48 and 64 bytes).
constexpr std::size_t kSamplePhase = 4800;
// The best single steps on the whole buffer whose every pair is measured there too.
constexpr std::size_t kPairedSingles = 2;

// Every single step the search extends stacks with: the candidates of `source`.
std::vector<ExploreCandidate> Methods(ByteSpan source) {
  std::vector<ExploreCandidate> all = CandidatesFor(source);
  all.erase(all.begin());  // "none"
  return all;
}

ExploreCandidate Extend(const ExploreCandidate& stack, const ExploreCandidate& method) {
  ExploreCandidate longer = stack;
  longer.steps.push_back(method.steps.front());
  longer.name = stack.steps.empty() ? method.name : stack.name + "," + method.name;
  return longer;
}

// The engine's sizes phase over `candidates` with one back-end.
// The proxy's runs skip the round trip: their outputs are only measured.
// Stacks that begin alike share their first steps' outputs unless told not to.
// `kept` (when given) hears of every row's output, to keep the best.
using OutputHook = std::function<void(std::size_t, const ExploreRow&, const std::shared_ptr<const Bytes>&)>;
ExploreResult Sizes(const std::shared_ptr<const Bytes>& buffer, const std::vector<ExploreCandidate>& candidates,
                    const BackendSpec& backend, const SearchSettings& s, const std::string& stage,
                    const SearchObserver& observer, const std::atomic<bool>& cancel, bool checked = true,
                    OutputHook kept = {}, bool sharePrefixes = true) {
  ExploreSettings settings;
  settings.checkRoundTrip = checked;
  settings.sharePrefixes = sharePrefixes;
  settings.candidates = candidates;
  settings.backends = {backend};
  settings.sizesOnly = true;
  settings.jobs = s.jobs;
  settings.memoryBudget = s.memoryBudget;
  ExploreObserver o;
  o.outputDone = std::move(kept);
  if (observer.progress) o.progress = [&](const ExploreProgress& p) { observer.progress({stage, p.done, p.total}); };
  return RunExplore(buffer, settings, o, cancel);
}

std::string Refusal(const ExploreRow& row) {
  if (!row.accepted) return row.reason.empty() ? "refused" : row.reason;
  if (!row.backends[0].size) return row.backends[0].error.empty() ? "not measured" : row.backends[0].error;
  return "";
}

void Rank(SearchResult& result) {
  result.ranked.clear();
  for (std::size_t i = 0; i < result.tried.size(); ++i)
    if (result.tried[i].finalSize) result.ranked.push_back(i);
  // Smallest first; on a tie the shorter stack, then the one tried first.
  std::stable_sort(result.ranked.begin(), result.ranked.end(), [&](std::size_t a, std::size_t b) {
    const auto& x = result.tried[a];
    const auto& y = result.tried[b];
    if (*x.finalSize != *y.finalSize) return *x.finalSize < *y.finalSize;
    return x.stack.steps.size() < y.stack.steps.size();
  });
}

// The smallest output of a run on the whole buffer, ranked as Rank ranks: the
// final size, then the shorter stack, then the one tried first.
class BestOutput {
 public:
  void Offer(std::size_t tried, const ExploreRow& row, const std::shared_ptr<const Bytes>& output) {
    if (!output || !Refusal(row).empty() || row.roundTrip == "FAILED") return;
    const std::tuple<std::size_t, std::size_t, std::size_t> key{*row.backends[0].size, row.candidate.steps.size(),
                                                                tried};
    std::lock_guard lock(mutex_);
    if (output_ && key >= key_) return;
    key_ = key;
    output_ = output;
  }
  // The output when it is that of the stack tried at `tried`.
  std::shared_ptr<const Bytes> Of(std::size_t tried) const {
    return output_ && std::get<2>(key_) == tried ? output_ : nullptr;
  }

 private:
  std::mutex mutex_;
  std::tuple<std::size_t, std::size_t, std::size_t> key_{};
  std::shared_ptr<const Bytes> output_;
};

}  // namespace

const SearchCandidate* SearchResult::None() const {
  for (const auto& c : tried)
    if (c.stack.steps.empty()) return &c;
  return nullptr;
}

const SearchCandidate* SearchResult::BestSingle() const {
  for (std::size_t i : ranked)
    if (tried[i].stack.steps.size() == 1) return &tried[i];
  return nullptr;
}

Bytes SearchSample(ByteSpan source, std::size_t bytes) {
  if (source.size() <= bytes) return Bytes(source.begin(), source.end());
  std::size_t piece = bytes / kPieces;
  // Pieces begin and end at multiples of kSamplePhase, so that every byte of the
  // sample stands at the same place within the methods' blocks and the data's
  // records as in the buffer.
  const std::size_t phase = piece >= kSamplePhase ? kSamplePhase : 1;
  piece -= piece % phase;
  Bytes sample;
  sample.reserve(piece * kPieces);
  for (std::size_t i = 0; i < kPieces; ++i) {
    std::size_t at = i * (source.size() - piece) / (kPieces - 1);
    at -= at % phase;
    sample.insert(sample.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                  source.begin() + static_cast<std::ptrdiff_t>(at + piece));
  }
  return sample;
}

namespace {

// Starts `work` on a thread of its own in `slot`; where the system cannot start
// one (no room for its stack), runs it here instead, so that a search under a
// tight memory limit is slower but the same.
template <typename Work>
void StartOrRun(std::thread& slot, Work&& work) {
  try {
    slot = std::thread(work);
  } catch (const std::system_error&) {
    work();
  }
}

// The level the proxy judges with: the one asked for the whole buffer unless
// told otherwise. A fast level ranks transforms differently from a strong one
// (a step may look 0.05 % better at zstd:3 and be 1.1 % better at zstd:19), so
// only the screen, which keeps many, runs at the fast level.
BackendSpec LevelOf(const BackendSpec& backend, int level) {
  BackendSpec at = backend;
  at.level = level;
  at.name = at.name.substr(0, at.name.find(':')) + ":" + std::to_string(level) + (at.extreme ? "e" : "");
  return at;
}

BackendSpec ProxyBackend(const SearchSettings& settings) {
  return settings.proxyLevel >= 0 ? LevelOf(settings.backend, settings.proxyLevel) : settings.backend;
}

// One search over one buffer: its phases share the stacks tried, the runs on the
// whole buffer that go beside the proxy's work, and the pairs' screen.
class StackSearchRun {
 public:
  StackSearchRun(std::shared_ptr<const Bytes> source, const SearchSettings& settings, const SearchObserver& observer,
                 const std::atomic<bool>& cancel)
      : source_(std::move(source)),
        settings_(settings),
        observer_(observer),
        cancel_(cancel),
        depth_(std::clamp(settings.depth, 1, 6)),
        beam_(static_cast<std::size_t>(std::max(1, settings.beam))),
        fast_(FastLevelOf(settings.backend)),
        proxy_(ProxyBackend(settings)),
        methods_(Methods(*source_)) {
    serialized_ = observer;
    if (observer.progress)
      serialized_.progress = [this](const SearchProgress& p) {
        std::lock_guard lock(progressMutex_);
        observer_.progress(p);
      };
  }

  // However the search ends, every run beside it is waited for.
  ~StackSearchRun() {
    if (pairScreenRun_.joinable()) pairScreenRun_.join();
    for (auto& r : runs_)
      if (r.thread.joinable()) r.thread.join();
  }

  SearchResult Run() {
    TakeSamples();
    SeedFirstDepth();
    StartPairScreen();
    if (!JudgeSingles()) return Stopped();
    std::vector<std::size_t> beamNow;
    std::vector<std::size_t> finalists;
    for (int d = 2; d <= depth_; ++d) {
      const std::optional<bool> judged = JudgeDepth(d, beamNow, finalists);
      if (!judged) break;
      if (!*judged) return Stopped();
    }
    // The finalists on the whole buffer at the requested level (those the screen
    // did not already put there).
    Confirm(finalists, "confirm");
    if (!ConfirmPairsOfBestSingles()) return Stopped();
    JoinRuns();
    for (const auto& run : runs_)
      if (run.rows.cancelled) return Stopped();
    CollectConfirmed();
    Rank(result_);
    if (!result_.ranked.empty()) result_.bestOutput = best_.Of(result_.ranked.front());
    result_.measured = result_.tried.size();
    return std::move(result_);
  }

 private:
  // Runs on the whole buffer at the requested level go beside everything the
  // proxy does, which does not wait for them: depth 1 at once, and at each depth
  // the best of the screen as soon as it is known (most of them are the proxy's
  // finalists too, which are then not run again). Each run's workers and the
  // proxy's share the processors, so that the long runs of one leave the others
  // something to do.
  struct WholeRun {
    std::vector<std::size_t> tried;  // the stacks of `result_.tried` it confirms, in its order
    ExploreResult rows;
    std::exception_ptr failure;  // what the run threw (memory), given to the caller
    std::thread thread;
  };

  // The sample is at most a quarter of a buffer (but 64 KiB at least), so that
  // the proxy stays cheap beside the whole-buffer runs also for short files.
  void TakeSamples() {
    const std::size_t sampleBytes =
        std::max<std::size_t>(kPieces, std::min(settings_.sample, std::max(kSampleMin, source_->size() / 4)));
    sample_ = std::make_shared<const Bytes>(SearchSample(*source_, sampleBytes));
    small_ =
        std::make_shared<const Bytes>(SearchSample(*sample_, std::max(kScreenMin, sample_->size() / kScreenShare)));
    result_.sampleLength = sample_->size();
    result_.proxyBackend = proxy_.name;
  }

  // "none" and every single transform, the stacks of depth 1.
  void SeedFirstDepth() {
    first_ = {{"none", {}}};
    first_.insert(first_.end(), methods_.begin(), methods_.end());
    for (const auto& stack : first_) {
      SearchCandidate c;
      c.stack = stack;
      c.depth = static_cast<int>(stack.steps.size());
      result_.tried.push_back(c);
    }
    confirming_.assign(result_.tried.size(), false);
    // "none" and every single step on the whole buffer, whatever the proxy
    // says: the best single is what a chain must beat, so it is measured, not
    // guessed.
    std::vector<std::size_t> all(first_.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    Confirm(all, "depth 1 (whole buffer)");
  }

  // Every single transform goes on to depth 2: a step that is poor alone may be
  // the one that makes the next one work (Shuffle before Flatter 64 Fix on
  // 16-bit samples). The pairs' screen needs nothing of depth 1, so it runs
  // beside depth 1's proxy.
  void StartPairScreen() {
    if (depth_ >= 2)
      for (std::size_t i = 1; i < first_.size(); ++i)
        for (const auto& m : methods_) pairs_.push_back(Extend(first_[i], m));
    screenPairs_ = pairs_.size() > kScreenKeep * beam_;
    if (!screenPairs_) return;
    StartOrRun(pairScreenRun_, [this] {
      try {
        pairScreen_ = Sizes(small_, pairs_, fast_, settings_, "depth 2 (screen)", serialized_, cancel_, false);
      } catch (...) {
        pairScreenFailure_ = std::current_exception();
      }
    });
  }

  // Depth 1 by the proxy: "none" (the measure of every other proxy's error) and
  // every single transform, whose runs on the whole buffer have already
  // started. False when cancelled.
  bool JudgeSingles() {
    const ExploreResult proxy =
        Sizes(sample_, first_, proxy_, settings_, "depth 1 (proxy)", serialized_, cancel_, false);
    if (proxy.cancelled) return false;
    for (std::size_t i = 0; i < first_.size(); ++i) {
      SearchCandidate& c = result_.tried[i];
      const ExploreRow& row = proxy.rows[i];
      c.refusal = Refusal(row);
      if (!c.refusal.empty()) continue;
      c.proxySize = row.backends[0].size;
      c.proxySeconds = row.sizesSeconds + row.backends[0].seconds;
    }
    if (result_.tried[0].proxySize) result_.proxyNone = *result_.tried[0].proxySize;
    return true;
  }

  // Depth `d`: the beam extended by every method (at depth 2 the pairs), screened
  // when there are many, judged by the proxy; the K best become the beam and the
  // 2K best join the finalists. Nothing when there was nothing to extend, false
  // when cancelled.
  std::optional<bool> JudgeDepth(int d, std::vector<std::size_t>& beamNow, std::vector<std::size_t>& finalists) {
    std::vector<ExploreCandidate> next;
    if (d == 2) {
      next = pairs_;
    } else {
      for (std::size_t b : beamNow)
        for (const auto& m : methods_) next.push_back(Extend(result_.tried[b].stack, m));
    }
    if (next.empty()) return std::nullopt;
    const std::string stage = "depth " + std::to_string(d);
    const std::size_t base = result_.tried.size();  // where this depth's stacks go in `result_.tried`
    if (d == 2) pairsBase_ = base;
    for (const auto& stack : next) {
      SearchCandidate c;
      c.stack = stack;
      c.depth = d;
      result_.tried.push_back(c);
    }
    std::vector<const ExploreRow*> rowOf(next.size(), nullptr);
    ExploreResult screen;
    ExploreResult proxy;
    if (next.size() > kScreenKeep * beam_) {
      if (d == 2 && screenPairs_) {
        pairScreenRun_.join();
        if (pairScreenFailure_) std::rethrow_exception(pairScreenFailure_);
        screen = std::move(pairScreen_);
      } else {
        screen = Sizes(small_, next, fast_, settings_, stage + " (screen)", serialized_, cancel_, false);
      }
      if (screen.cancelled) return false;
      const std::vector<std::size_t> kept = Screened(screen, next.size(), base, stage);
      std::vector<ExploreCandidate> stacks;
      for (std::size_t i : kept) stacks.push_back(next[i]);
      proxy = Sizes(sample_, stacks, proxy_, settings_, stage + " (proxy)", serialized_, cancel_, false);
      if (proxy.cancelled) return false;
      for (std::size_t k = 0; k < kept.size(); ++k) rowOf[kept[k]] = &proxy.rows[k];
    } else {
      proxy = Sizes(sample_, next, proxy_, settings_, stage + " (proxy)", serialized_, cancel_, false);
      if (proxy.cancelled) return false;
      for (std::size_t i = 0; i < next.size(); ++i) rowOf[i] = &proxy.rows[i];
    }
    std::vector<std::size_t> level = Judged(screen, rowOf, base);
    SortByProxy(level);
    // The K best go on; twice as many are confirmed, as the proxy errs by a few
    // points of percent.
    finalists.insert(finalists.end(), level.begin(),
                     level.begin() + static_cast<std::ptrdiff_t>(std::min(level.size(), 2 * beam_)));
    if (level.size() > beam_) level.resize(beam_);
    beamNow = level;
    return true;
  }

  // Every pair that begins with one of the kPairedSingles best single steps on
  // the whole buffer. The proxy misjudges steps whose work spans more than a
  // sample's piece (a grid whose rows are longer than a piece, a step after
  // one): the pairs of the steps measured best are certain to be measured as
  // well. False when the singles' run was cancelled.
  bool ConfirmPairsOfBestSingles() {
    if (!pairsBase_ || runs_.empty()) return true;
    WholeRun& singles = runs_.front();
    if (singles.thread.joinable()) singles.thread.join();
    if (singles.failure) std::rethrow_exception(singles.failure);
    if (singles.rows.cancelled) return false;
    std::vector<std::pair<std::size_t, std::size_t>> measured;  // size, index in `result_.tried`
    for (std::size_t k = 0; k < singles.tried.size(); ++k) {
      const ExploreRow& row = singles.rows.rows[k];
      if (singles.tried[k] == 0 || !Refusal(row).empty() || row.roundTrip == "FAILED") continue;
      measured.emplace_back(*row.backends[0].size, singles.tried[k]);
    }
    std::sort(measured.begin(), measured.end());
    if (measured.size() > kPairedSingles) measured.resize(kPairedSingles);
    std::vector<std::size_t> pairs;
    for (const auto& [size, single] : measured)
      for (std::size_t m = 0; m < methods_.size(); ++m)
        pairs.push_back(*pairsBase_ + (single - 1) * methods_.size() + m);
    Confirm(pairs, "depth 2 (whole buffer)");
    return true;
  }

  // The screen's 2K best go to the whole buffer at once; its 6K best (in the
  // order of the stacks) go on to the proxy.
  std::vector<std::size_t> Screened(const ExploreResult& screen, std::size_t count, std::size_t base,
                                    const std::string& stage) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < count; ++i)
      if (Refusal(screen.rows[i]).empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
      return *screen.rows[x].backends[0].size < *screen.rows[y].backends[0].size;
    });
    std::vector<std::size_t> early;
    for (std::size_t k = 0; k < std::min(order.size(), 2 * beam_); ++k) early.push_back(base + order[k]);
    Confirm(early, stage + " (whole buffer)");
    if (order.size() > kScreenKeep * beam_) order.resize(kScreenKeep * beam_);
    std::sort(order.begin(), order.end());
    return order;
  }

  // The sizes of a depth's stacks noted in `result_.tried`: the ones the proxy
  // accepted, in the order of the stacks.
  std::vector<std::size_t> Judged(const ExploreResult& screen, const std::vector<const ExploreRow*>& rowOf,
                                  std::size_t base) {
    std::vector<std::size_t> level;
    for (std::size_t i = 0; i < rowOf.size(); ++i) {
      SearchCandidate& c = result_.tried[base + i];
      if (!screen.rows.empty() && Refusal(screen.rows[i]).empty()) c.screenSize = screen.rows[i].backends[0].size;
      if (rowOf[i] == nullptr) {
        // Refused on the small sample, or left behind by the screen.
        c.refusal = screen.rows.empty() ? "" : Refusal(screen.rows[i]);
        continue;
      }
      c.refusal = Refusal(*rowOf[i]);  // a refused step ends the branch
      if (!c.refusal.empty()) continue;
      c.proxySize = rowOf[i]->backends[0].size;
      c.proxySeconds = rowOf[i]->sizesSeconds + rowOf[i]->backends[0].seconds;
      level.push_back(base + i);
    }
    return level;
  }

  void SortByProxy(std::vector<std::size_t>& tried) const {
    std::stable_sort(tried.begin(), tried.end(), [&](std::size_t x, std::size_t y) {
      return *result_.tried[x].proxySize < *result_.tried[y].proxySize;
    });
  }

  // Starts a run on the whole buffer of the stacks not yet confirmed.
  void Confirm(const std::vector<std::size_t>& tried, const std::string& stage) {
    WholeRun& run = runs_.emplace_back();
    std::vector<ExploreCandidate> stacks;
    for (std::size_t i : tried) {
      if (i >= confirming_.size()) confirming_.resize(i + 1, false);
      if (confirming_[i]) continue;
      confirming_[i] = true;
      run.tried.push_back(i);
      stacks.push_back(result_.tried[i].stack);
    }
    if (stacks.empty()) return;
    // What the observer hears of each stack as its run confirms it, taken now:
    // the search goes on adding to `result_.tried` meanwhile.
    std::vector<SearchCandidate> heard;
    for (std::size_t i : run.tried) heard.push_back(result_.tried[i]);
    StartOrRun(run.thread, [this, &run, stage, stacks = std::move(stacks), heard = std::move(heard)] {
      try {
        run.rows = Sizes(source_, stacks, settings_.backend, settings_, stage, serialized_, cancel_, true,
                         [&](std::size_t k, const ExploreRow& row, const std::shared_ptr<const Bytes>& output) {
                           best_.Offer(run.tried[k], row, output);
                           if (!observer_.confirmed || !Refusal(row).empty()) return;
                           SearchCandidate c = heard[k];
                           c.refusal.clear();
                           c.finalSize = row.backends[0].size;
                           c.finalSeconds = row.sizesSeconds + row.backends[0].seconds;
                           std::lock_guard lock(progressMutex_);
                           observer_.confirmed(c);
                         });
      } catch (...) {
        run.failure = std::current_exception();
      }
    });
  }

  void JoinRuns() {
    for (auto& r : runs_)
      if (r.thread.joinable()) r.thread.join();
    for (auto& r : runs_)
      if (r.failure) std::rethrow_exception(r.failure);
  }

  // The whole-buffer sizes of every confirmed stack. A chain whose first step the
  // whole buffer refused is refused as well.
  void CollectConfirmed() {
    for (const auto& run : runs_) {
      for (std::size_t k = 0; k < run.tried.size(); ++k) {
        SearchCandidate& c = result_.tried[run.tried[k]];
        const ExploreRow& row = run.rows.rows[k];
        const std::string why = Refusal(row);
        if (!why.empty()) {
          c.refusal = why;
          continue;
        }
        c.refusal.clear();
        c.finalSize = row.backends[0].size;
        c.finalSeconds = row.sizesSeconds + row.backends[0].seconds;
      }
    }
  }

  SearchResult Stopped() {
    JoinRuns();
    result_.cancelled = true;
    Rank(result_);
    result_.measured = result_.tried.size();
    return std::move(result_);
  }

  std::shared_ptr<const Bytes> source_;
  const SearchSettings& settings_;
  const SearchObserver& observer_;
  const std::atomic<bool>& cancel_;
  const int depth_;
  const std::size_t beam_;
  const BackendSpec fast_;   // the screen's
  const BackendSpec proxy_;  // the proxy's
  const std::vector<ExploreCandidate> methods_;
  std::shared_ptr<const Bytes> sample_;
  std::shared_ptr<const Bytes> small_;
  std::vector<ExploreCandidate> first_;
  std::vector<ExploreCandidate> pairs_;
  SearchResult result_;
  std::mutex progressMutex_;
  SearchObserver serialized_;
  std::deque<WholeRun> runs_;  // a deque: a run stays where it is while its thread works and others are added
  std::vector<bool> confirming_;
  BestOutput best_;
  bool screenPairs_ = false;
  // Where the pairs begin in `result_.tried`: the pairs of first_[i] (i from 1)
  // and methods_[m] at (i - 1) * methods_.size() + m.
  std::optional<std::size_t> pairsBase_;
  ExploreResult pairScreen_;
  std::exception_ptr pairScreenFailure_;
  std::thread pairScreenRun_;
};

}  // namespace

std::vector<ExploreCandidate> SearchMethods(ByteSpan source) { return Methods(source); }

SearchResult RunStackSearch(std::shared_ptr<const Bytes> source, const SearchSettings& settings,
                            const SearchObserver& observer, const std::atomic<bool>& cancel) {
  return StackSearchRun(std::move(source), settings, observer, cancel).Run();
}

ExhaustiveChains::ExhaustiveChains(std::vector<ExploreCandidate> methods, int depth)
    : methods_(std::move(methods)), depth_(depth) {
  std::uint64_t power = 1;
  for (int d = 1; d <= depth_; ++d) {
    power = power > UINT64_MAX / std::max<std::size_t>(methods_.size(), 1) ? UINT64_MAX : power * methods_.size();
    count_ = count_ > UINT64_MAX - power ? UINT64_MAX : count_ + power;
  }
}

bool ExhaustiveChains::Next(ExploreCandidate& stack) {
  if (!started_) {
    started_ = true;
    stack = {"none", {}};
    return true;
  }
  if (methods_.empty()) return false;
  // Turn the odometer: the last step first; past its last method a wheel goes
  // back to the first and carries, and once every wheel has carried the stacks
  // grow by one step.
  std::size_t at = digits_.size();
  while (at > 0 && digits_[at - 1] + 1 == methods_.size()) digits_[--at] = 0;
  if (at > 0) {
    ++digits_[at - 1];
  } else {
    if (static_cast<int>(digits_.size()) == depth_) return false;
    digits_.assign(digits_.size() + 1, 0);
  }
  stack = {"", {}};
  for (const std::size_t d : digits_) stack = Extend(stack, methods_[d]);
  return true;
}

namespace {

// What one result holds, its strings and steps with it.
std::size_t Footprint(const SearchCandidate& c) {
  return sizeof(SearchCandidate) + sizeof(std::uint64_t) + c.stack.name.capacity() +
         c.stack.steps.capacity() * sizeof(MethodStep) + c.refusal.capacity();
}

// The exhaustive search's results within `share` bytes. Past it the results no
// report shows are dropped: refused stacks, and beyond "none" the stacks of each
// depth after its `perDepth` best, ranked as Rank ranks (the order of the stacks
// is kept, so ties still go to the one tried first).
class KeptResults {
 public:
  KeptResults(SearchResult& result, std::size_t share, int depth) : result_(result), share_(share), depth_(depth) {}

  void Add(SearchCandidate&& c) {
    held_ += Footprint(c);
    result_.tried.push_back(std::move(c));
    ordinal_.push_back(result_.measured++);
    if (held_ > share_) Drop();
  }

  // Once results were dropped, each depth is cut to its best once more, so
  // that what is kept is the head of the full ranking.
  void Finish() {
    if (perDepth_ != 0) Drop();
  }

  // The ordinal of the stack kept at `i`: its place among all stacks measured.
  std::uint64_t OrdinalOf(std::size_t i) const { return ordinal_[i]; }

 private:
  void Drop() {
    std::vector<SearchCandidate>& tried = result_.tried;
    // Half the share after the first drop, so that drops stay rare; the same
    // number at every later one, so that none keeps a stack an earlier one dropped.
    if (perDepth_ == 0) {
      const std::size_t average = std::max<std::size_t>(1, held_ / tried.size());
      perDepth_ = std::max(kExhaustiveKeptPerDepth, share_ / 2 / average / static_cast<std::size_t>(depth_ + 1));
    }
    const std::size_t perDepth = perDepth_;
    std::vector<std::vector<std::size_t>> byDepth(static_cast<std::size_t>(depth_) + 1);
    std::vector<bool> keep(tried.size(), false);
    for (std::size_t i = 0; i < tried.size(); ++i) {
      if (tried[i].stack.steps.empty()) keep[i] = true;
      else if (tried[i].finalSize)
        byDepth[std::min<std::size_t>(tried[i].stack.steps.size(), static_cast<std::size_t>(depth_))].push_back(i);
    }
    for (auto& level : byDepth) {
      std::stable_sort(level.begin(), level.end(),
                       [&](std::size_t a, std::size_t b) { return *tried[a].finalSize < *tried[b].finalSize; });
      for (std::size_t k = 0; k < std::min(level.size(), perDepth); ++k) keep[level[k]] = true;
    }
    std::size_t to = 0;
    held_ = 0;
    for (std::size_t i = 0; i < tried.size(); ++i) {
      if (!keep[i]) continue;
      if (to != i) {
        tried[to] = std::move(tried[i]);
        ordinal_[to] = ordinal_[i];
      }
      held_ += Footprint(tried[to]);
      ++to;
    }
    tried.resize(to);
    ordinal_.resize(to);
    tried.shrink_to_fit();
    ordinal_.shrink_to_fit();
  }

  SearchResult& result_;
  const std::size_t share_;
  const int depth_;
  std::size_t held_ = 0;
  std::size_t perDepth_ = 0;  // set by the first drop
  std::vector<std::uint64_t> ordinal_;
};

}  // namespace

SearchResult RunExhaustiveSearch(std::shared_ptr<const Bytes> source, const BackendSpec& backend, int depth, int jobs,
                                 const std::atomic<bool>& cancel, std::size_t memoryBudget) {
  SearchSettings s;
  s.backend = backend;
  s.jobs = jobs;
  s.memoryBudget = memoryBudget;
  BestOutput best;
  SearchResult result;
  constexpr std::size_t kResultsShare = 16;
  KeptResults kept(result, (memoryBudget != 0 ? memoryBudget : DefaultMemoryBudget()) / kResultsShare, depth);
  // The stacks are measured a batch at a time, so that only one batch's
  // candidates and rows are held beside the results.
  constexpr std::size_t kBatch = 4096;
  ExhaustiveChains chains(Methods(*source), depth);
  std::vector<ExploreCandidate> batch;
  ExploreCandidate stack;
  bool more = true;
  while (more && !result.cancelled) {
    batch.clear();
    while (batch.size() < kBatch && (more = chains.Next(stack))) batch.push_back(std::move(stack));
    if (batch.empty()) break;
    const std::uint64_t first = result.measured;
    const ExploreResult sized = Sizes(
        source, batch, backend, s, "exhaustive", {}, cancel, true,
        [&](std::size_t i, const ExploreRow& row, const std::shared_ptr<const Bytes>& output) {
          best.Offer(static_cast<std::size_t>(first + i), row, output);
        },
        /*sharePrefixes=*/false);
    result.cancelled = sized.cancelled;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      SearchCandidate c;
      c.stack = std::move(batch[i]);
      c.depth = static_cast<int>(c.stack.steps.size());
      c.refusal = Refusal(sized.rows[i]);
      if (c.refusal.empty()) {
        c.finalSize = sized.rows[i].backends[0].size;
        c.finalSeconds = sized.rows[i].sizesSeconds + sized.rows[i].backends[0].seconds;
      }
      kept.Add(std::move(c));
    }
  }
  kept.Finish();
  Rank(result);
  if (!result.ranked.empty())
    result.bestOutput = best.Of(static_cast<std::size_t>(kept.OrdinalOf(result.ranked.front())));
  return result;
}

ChainOutput ApplyChain(const ExploreCandidate& stack, ByteSpan source) {
  ChainOutput out;
  out.bytes.assign(source.begin(), source.end());
  for (const MethodStep& step : stack.steps) {
    StepResult r = EncodeStep(step, out.bytes);
    if (!r.Ok()) {
      out.refusal = PrintMethodStep(step) + ": " + StepRefusalText(*step, r, false);
      out.bytes.clear();
      return out;
    }
    out.bytes = std::move(r.bytes);
  }
  return out;
}

}  // namespace zelvo
