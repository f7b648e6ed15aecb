// Stack search: which chain of transforms, applied in order as Replace Source
// With Target stacks them, helps one back-end most on a buffer. A beam search
// over stacks of the buffer's candidate steps (CandidatesFor: the classic
// methods and the parameterised transforms at their defaults and at the
// layouts detected in the buffer), judged by a proxy: the back-end at the level
// asked, on a sample of the buffer taken from several places. A fast level
// would misrank: the strong levels find much of what a transform gives.
//
//   depth 1   "none" and every single step, by the proxy and on the whole
//             buffer (all of them, from the start);
//   depth 2   every single step extended by every step (a step poor alone may
//             be what makes the next one work), screened at the back-end's fast
//             level on a sample an eighth of the proxy's (beside depth 1's
//             proxy, which it does not need); the 6K best judged by the proxy;
//             a step the encode pipeline refuses ends that branch; the K best
//             go on;
//   depth d   each stack of the beam extended by every step, screened and
//             judged the same way; the K best go on;
//   confirm   the 2K best by the proxy of every depth and the 2K best of every
//             screen on the whole buffer at the requested level. These runs go
//             beside the proxy's work: a screen's best start as soon as the
//             screen ends.
//
// Stacks that begin alike encode those steps once. Every stack tried keeps its
// proxy and confirmed sizes and seconds. All phases run on the experiment
// engine, on all cores, cancellable.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbench/Explore.h"

namespace zelvo {

struct SearchSettings {
  BackendSpec backend;
  int depth = 3;                   // 1..6
  int beam = 4;                    // K
  std::size_t sample = 1 << 20;    // proxy sample bytes
  int jobs = 0;                    // 0: one per processor
  std::size_t memoryBudget = 0;    // as ExploreSettings
  int proxyLevel = -1;             // the proxy's level; -1: the level asked of `backend`
};

struct SearchCandidate {
  ExploreCandidate stack;  // no steps: "none"
  int depth = 0;
  std::optional<std::size_t> screenSize;  // depth 2: the fast level on the screen's smaller sample
  std::optional<std::size_t> proxySize;   // the fast level on the sample (depth 2 on, and "none")
  std::optional<std::size_t> finalSize;  // the requested level on the whole buffer
  double proxySeconds = 0;
  double finalSeconds = 0;
  std::string refusal;  // why the chain was refused, when it was
};

struct SearchResult {
  std::vector<SearchCandidate> tried;  // every stack, in the order tried
  std::vector<std::size_t> ranked;     // the confirmed ones, smallest final size first
  bool cancelled = false;
  std::size_t sampleLength = 0;
  std::size_t proxyNone = 0;  // the proxy size of the sample itself
  std::string proxyBackend;   // the back-end and level the proxy judged with
  // The best stack's chain over the whole buffer, as its confirming run made it
  // (the buffer itself when "none" wins; empty when cancelled).
  std::shared_ptr<const Bytes> bestOutput;
  // The stacks measured; more than `tried` holds when the exhaustive search
  // dropped the results of stacks that no report shows.
  std::uint64_t measured = 0;

  const SearchCandidate* Best() const { return ranked.empty() ? nullptr : &tried[ranked.front()]; }
  const SearchCandidate* None() const;
  // The smallest confirmed single transform (a stack of one step).
  const SearchCandidate* BestSingle() const;
};

struct SearchProgress {
  std::string stage;  // "depth 1 (whole buffer)", "depth 2 (proxy)", "confirm"
  std::size_t done = 0;
  std::size_t total = 0;
};

struct SearchObserver {
  std::function<void(const SearchProgress&)> progress;
  // Each stack as soon as it is measured on the whole buffer (one call at a
  // time, from the search's threads); a stack refused there is not reported.
  std::function<void(const SearchCandidate&)> confirmed;
};

// The sample the proxy compresses: the whole buffer when it is at most `bytes`
// long, else eight equal pieces from evenly spaced places; pieces of 4,800 bytes
// or more begin and end at multiples of 4,800, so that the sample keeps the
// buffer's alignment to the methods' blocks and to records of common sizes.
Bytes SearchSample(ByteSpan source, std::size_t bytes);

SearchResult RunStackSearch(std::shared_ptr<const Bytes> source, const SearchSettings& settings,
                            const SearchObserver& observer, const std::atomic<bool>& cancel);

// Every stack of exactly 1..`depth` of the buffer's candidate steps
// (CandidatesFor) and "none", on the whole
// buffer at the requested level, each stack encoded from the start as `zelvo
// bench --stack` does: what the search is measured against.
//
// Its results are held within a sixteenth of the sizes phase's `memoryBudget`
// (0: DefaultMemoryBudget()): past that, only "none" and the best
// kExhaustiveKeptPerDepth confirmed stacks of each depth (or more, as the share
// allows) are kept, ranked as before; `measured` counts every stack.
inline constexpr std::size_t kExhaustiveKeptPerDepth = 64;
SearchResult RunExhaustiveSearch(std::shared_ptr<const Bytes> source, const BackendSpec& backend, int depth, int jobs,
                                 const std::atomic<bool>& cancel, std::size_t memoryBudget = 0);

// The stacks of the exhaustive search, one at a time: "none", then every stack of
// one method, of two, ... of `depth`, each depth in the order of the methods with
// the last step turning fastest (an odometer over the methods' indices), so that
// no more than one stack is held whatever their number.
class ExhaustiveChains {
 public:
  ExhaustiveChains(std::vector<ExploreCandidate> methods, int depth);
  // "none" and every stack of 1..depth methods: 1 + m + m^2 + ... + m^depth
  // (saturated at the largest number a std::uint64_t holds).
  std::uint64_t Count() const { return count_; }
  // The next stack into `stack`; false once every stack was given.
  bool Next(ExploreCandidate& stack);

 private:
  std::vector<ExploreCandidate> methods_;
  int depth_;
  std::uint64_t count_ = 1;
  std::vector<std::size_t> digits_;  // the method of each step; empty before "none" was given
  bool started_ = false;
};

// The single steps the search extends stacks with over `source`: its
// candidates (CandidatesFor) without "none".
std::vector<ExploreCandidate> SearchMethods(ByteSpan source);

// Above this many stacks `zelvo search --exhaustive` asks for --yes.
inline constexpr std::uint64_t kExhaustiveChainsWithoutAsking = 100'000;

// The whole chain applied to `source` as the encode pipeline does: the final
// Target, or the refusal of the step that refused.
struct ChainOutput {
  Bytes bytes;
  std::optional<std::string> refusal;
};
ChainOutput ApplyChain(const ExploreCandidate& stack, ByteSpan source);

}  // namespace zelvo
