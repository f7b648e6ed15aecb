#include "workbench/StackSearch.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

constexpr std::size_t kPieces = 8;
// The screen of the depth-2 pairs: a sample an eighth of the proxy's (at least
// 64 KiB), keeping six times the beam for the proxy proper.
constexpr std::size_t kScreenShare = 8;
constexpr std::size_t kScreenMin = 64 * 1024;
constexpr std::size_t kScreenKeep = 6;

std::vector<ExploreCandidate> Methods() {
  std::vector<ExploreCandidate> all = DefaultCandidates();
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
ExploreResult Sizes(const std::shared_ptr<const Bytes>& buffer, const std::vector<ExploreCandidate>& candidates,
                    const BackendSpec& backend, const SearchSettings& s, const std::string& stage,
                    const SearchObserver& observer, const std::atomic<bool>& cancel, bool checked = true) {
  ExploreSettings settings;
  settings.checkRoundTrip = checked;
  settings.candidates = candidates;
  settings.backends = {backend};
  settings.sizesOnly = true;
  settings.jobs = s.jobs;
  settings.memoryBudget = s.memoryBudget;
  ExploreObserver o;
  if (observer.progress)
    o.progress = [&](const ExploreProgress& p) { observer.progress({stage, p.done, p.total}); };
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
  const std::size_t piece = bytes / kPieces;
  Bytes sample;
  sample.reserve(piece * kPieces);
  for (std::size_t i = 0; i < kPieces; ++i) {
    const std::size_t at = i * (source.size() - piece) / (kPieces - 1);
    sample.insert(sample.end(), source.begin() + static_cast<std::ptrdiff_t>(at),
                  source.begin() + static_cast<std::ptrdiff_t>(at + piece));
  }
  return sample;
}

SearchResult RunStackSearch(std::shared_ptr<const Bytes> source, const SearchSettings& settings,
                            const SearchObserver& observer, const std::atomic<bool>& cancel) {
  SearchResult result;
  const int depth = std::clamp(settings.depth, 1, 6);
  const std::size_t beam = static_cast<std::size_t>(std::max(1, settings.beam));
  BackendSpec fast = FastLevelOf(settings.backend);
  if (settings.proxyLevel >= 0) {
    fast.level = settings.proxyLevel;
    fast.name = fast.name.substr(0, fast.name.find(':')) + ":" + std::to_string(fast.level);
  }
  auto sample = std::make_shared<const Bytes>(SearchSample(*source, std::max<std::size_t>(settings.sample, kPieces)));
  result.sampleLength = sample->size();
  const std::vector<ExploreCandidate> methods = Methods();

  // Depth 1: "none" and every single transform, whole buffer and proxy both.
  std::vector<ExploreCandidate> first{{"none", {}}};
  first.insert(first.end(), methods.begin(), methods.end());
  // The whole buffer at depth 1 runs beside the proxy's runs of depths 1 and 2,
  // which do not wait for it: each phase's last long run leaves the other's
  // workers something to do.
  std::vector<ExploreCandidate> second;
  for (const auto& a : methods)
    for (const auto& b : methods) second.push_back(Extend(a, b));
  std::mutex progressMutex;
  SearchObserver serialized = observer;
  if (observer.progress)
    serialized.progress = [&](const SearchProgress& p) {
      std::lock_guard lock(progressMutex);
      observer.progress(p);
    };
  ExploreResult whole;
  std::thread wholeRun([&] {
    whole = Sizes(source, first, settings.backend, settings, "depth 1 (whole buffer)", serialized, cancel);
  });
  const ExploreResult firstProxy = Sizes(sample, first, fast, settings, "depth 1 (proxy)", serialized, cancel, false);
  // The 361 pairs are screened on a smaller sample first; the best of them
  // are judged on the whole sample.
  ExploreResult screen;
  std::vector<ExploreCandidate> screened;  // the pairs that passed, in `second` order
  std::vector<std::size_t> screenedIndex;
  ExploreResult secondProxy;
  if (depth >= 2) {
    auto small = std::make_shared<const Bytes>(SearchSample(*sample, std::max<std::size_t>(kScreenMin, sample->size() / kScreenShare)));
    screen = Sizes(small, second, fast, settings, "depth 2 (screen)", serialized, cancel, false);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < second.size(); ++i)
      if (Refusal(screen.rows[i]).empty()) order.push_back(i);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return *screen.rows[a].backends[0].size < *screen.rows[b].backends[0].size;
    });
    if (order.size() > kScreenKeep * beam) order.resize(kScreenKeep * beam);
    std::sort(order.begin(), order.end());
    for (std::size_t i : order) {
      screened.push_back(second[i]);
      screenedIndex.push_back(i);
    }
    secondProxy = Sizes(sample, screened, fast, settings, "depth 2 (proxy)", serialized, cancel, false);
  }
  wholeRun.join();
  if (whole.cancelled || firstProxy.cancelled || screen.cancelled || secondProxy.cancelled) {
    result.cancelled = true;
    return result;
  }
  std::vector<std::size_t> beamNow;  // indexes into result.tried
  for (std::size_t i = 0; i < first.size(); ++i) {
    SearchCandidate c;
    c.stack = first[i];
    c.depth = static_cast<int>(first[i].steps.size());
    const ExploreRow& row = whole.rows[i];
    c.refusal = Refusal(row);
    if (c.refusal.empty()) {
      c.finalSize = row.backends[0].size;
      c.finalSeconds = row.sizesSeconds + row.backends[0].seconds;
    }
    const ExploreRow& proxy = firstProxy.rows[i];
    if (Refusal(proxy).empty()) {
      c.proxySize = proxy.backends[0].size;
      c.proxySeconds = proxy.sizesSeconds + proxy.backends[0].seconds;
    }
    if (first[i].steps.empty() && c.proxySize) result.proxyNone = *c.proxySize;
    result.tried.push_back(c);
    if (observer.confirmed && c.finalSize) observer.confirmed(result.tried.back());
  }
  // Every single transform goes on to depth 2 unless the whole buffer refused
  // it: a step that is poor alone may be the one that makes the next one work
  // (Shuffle before Flatter 64 Fix on 16-bit samples).
  std::map<std::string, std::string> refusedFirst;
  for (const auto& c : result.tried)
    if (c.stack.steps.size() == 1 && !c.refusal.empty()) refusedFirst[c.stack.name] = c.refusal;

  // Deeper: extensions of the beam judged by the proxy.
  std::vector<std::size_t> finalists;
  for (int d = 2; d <= depth; ++d) {
    std::vector<ExploreCandidate> next;
    if (d == 2) {
      next = second;
    } else {
      if (beamNow.empty()) break;
      for (std::size_t b : beamNow)
        for (const auto& m : methods) next.push_back(Extend(result.tried[b].stack, m));
    }
    const ExploreResult proxy =
        d == 2 ? secondProxy
               : Sizes(sample, next, fast, settings, "depth " + std::to_string(d) + " (proxy)", observer, cancel, false);
    if (proxy.cancelled) {
      result.cancelled = true;
      Rank(result);
      return result;
    }
    // Where each stack's proxy row is: at depth 2 only the screened pairs have one.
    std::vector<const ExploreRow*> rowOf(next.size(), nullptr);
    if (d == 2) {
      for (std::size_t k = 0; k < screenedIndex.size(); ++k) rowOf[screenedIndex[k]] = &proxy.rows[k];
    } else {
      for (std::size_t i = 0; i < next.size(); ++i) rowOf[i] = &proxy.rows[i];
    }
    std::vector<std::size_t> level;
    for (std::size_t i = 0; i < next.size(); ++i) {
      SearchCandidate c;
      c.stack = next[i];
      c.depth = d;
      if (d == 2) {
        const ExploreRow& first = screen.rows[i];
        if (Refusal(first).empty()) c.screenSize = first.backends[0].size;
        if (rowOf[i] == nullptr) {
          c.refusal = Refusal(first);  // refused on the small sample, or left behind by the screen
          result.tried.push_back(c);
          continue;
        }
      }
      const ExploreRow& row = *rowOf[i];
      c.refusal = Refusal(row);  // a refused step ends the branch
      if (const auto it = refusedFirst.find(std::string(c.stack.steps.front()->cliName)); it != refusedFirst.end())
        c.refusal = std::string(c.stack.steps.front()->cliName) + ": " + it->second;
      if (c.refusal.empty()) {
        c.proxySize = row.backends[0].size;
        c.proxySeconds = row.sizesSeconds + row.backends[0].seconds;
        level.push_back(result.tried.size());
      }
      result.tried.push_back(c);
    }
    std::stable_sort(level.begin(), level.end(),
                     [&](std::size_t a, std::size_t b) { return *result.tried[a].proxySize < *result.tried[b].proxySize; });
    // The K best go on; twice as many are confirmed, as the proxy errs by a few
    // points of percent.
    finalists.insert(finalists.end(), level.begin(), level.begin() + static_cast<std::ptrdiff_t>(std::min(level.size(), 2 * beam)));
    if (level.size() > beam) level.resize(beam);
    beamNow = level;
  }

  // Confirmation of the finalists on the whole buffer at the requested level.
  if (!finalists.empty()) {
    std::vector<ExploreCandidate> confirm;
    for (std::size_t i : finalists) confirm.push_back(result.tried[i].stack);
    const ExploreResult full = Sizes(source, confirm, settings.backend, settings, "confirm", observer, cancel);
    if (full.cancelled) result.cancelled = true;
    for (std::size_t k = 0; k < finalists.size() && !full.cancelled; ++k) {
      SearchCandidate& c = result.tried[finalists[k]];
      const ExploreRow& row = full.rows[k];
      const std::string why = Refusal(row);
      if (!why.empty()) {
        c.refusal = why;  // refused on the whole buffer though not on the sample
        continue;
      }
      c.finalSize = row.backends[0].size;
      c.finalSeconds = row.sizesSeconds + row.backends[0].seconds;
      if (observer.confirmed) observer.confirmed(c);
    }
  }
  Rank(result);
  return result;
}

SearchResult RunExhaustiveSearch(std::shared_ptr<const Bytes> source, const BackendSpec& backend, int depth, int jobs,
                                 const std::atomic<bool>& cancel) {
  const std::vector<ExploreCandidate> methods = Methods();
  std::vector<ExploreCandidate> all{{"none", {}}};
  std::vector<ExploreCandidate> level{{"none", {}}};
  for (int d = 1; d <= depth; ++d) {
    std::vector<ExploreCandidate> next;
    for (const auto& s : level)
      for (const auto& m : methods) next.push_back(Extend(s, m));
    all.insert(all.end(), next.begin(), next.end());
    level = std::move(next);
  }
  SearchSettings s;
  s.backend = backend;
  s.jobs = jobs;
  const ExploreResult full = Sizes(source, all, backend, s, "exhaustive", {}, cancel);
  SearchResult result;
  result.cancelled = full.cancelled;
  for (std::size_t i = 0; i < all.size(); ++i) {
    SearchCandidate c;
    c.stack = all[i];
    c.depth = static_cast<int>(all[i].steps.size());
    c.refusal = Refusal(full.rows[i]);
    if (c.refusal.empty()) {
      c.finalSize = full.rows[i].backends[0].size;
      c.finalSeconds = full.rows[i].sizesSeconds + full.rows[i].backends[0].seconds;
    }
    result.tried.push_back(c);
  }
  Rank(result);
  return result;
}

ChainOutput ApplyChain(const ExploreCandidate& stack, ByteSpan source) {
  ChainOutput out;
  out.bytes.assign(source.begin(), source.end());
  for (const MethodRow* step : stack.steps) {
    StepResult r = EncodeStep(*step, out.bytes);
    if (r.refusal) {
      out.refusal = std::string(step->cliName) + ": " + *r.refusal;
      out.bytes.clear();
      return out;
    }
    out.bytes = std::move(r.tagged);
  }
  return out;
}

}  // namespace zelvo
