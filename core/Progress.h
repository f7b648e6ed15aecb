// How long work reports its progress and learns that it is to stop: the worker
// calls the function now and then with how much of the total it has done.
#pragma once

#include <cstdint>
#include <functional>

namespace zelvo {

// `done` of `total` units so far (total 0: the work cannot measure itself).
// Returns false when the work is to stop: the caller then gives up and leaves
// its inputs as they were.
using ProgressFn = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Calls `progress` when it is set; work without a progress function never stops.
inline bool Continue(const ProgressFn& progress, std::uint64_t done, std::uint64_t total) {
  return !progress || progress(done, total);
}

}  // namespace zelvo
