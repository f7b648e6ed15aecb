#include "core/Parallel.h"

#include <algorithm>
#include <system_error>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace zelvo {

namespace {

// The processors this process may run on: those of its affinity mask where the
// system tells them (a process pinned to two of fifteen gets two), else all.
std::size_t UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
#endif
  return std::max<std::size_t>(1, std::thread::hardware_concurrency());
}

}  // namespace

std::size_t PartsFor(std::size_t n, std::size_t minPart, std::size_t maxParts) {
  const std::size_t processors = UsableProcessors();
  return std::max<std::size_t>(1, std::min({minPart == 0 ? n : n / minPart, processors, maxParts}));
}

void RunInParts(std::size_t n, std::size_t minPart, std::size_t maxParts,
                const std::function<void(std::size_t, std::size_t, std::size_t)>& work) {
  const std::size_t parts = PartsFor(n, minPart, maxParts);
  const std::size_t step = n / parts;
  auto bounds = [&](std::size_t k) { return std::make_pair(k * step, k + 1 == parts ? n : (k + 1) * step); };
  // The first exception of any part (memory that could not be had) is given to
  // the caller once every part has ended, as if the parts had run here.
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto guarded = [&](std::size_t k, std::size_t from, std::size_t to) {
    try {
      work(k, from, to);
    } catch (...) {
      const std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> workers;
  workers.reserve(parts - 1);
  std::size_t started = 1;
  try {
    for (; started < parts; ++started) {
      const auto range = bounds(started);
      workers.emplace_back([&guarded, k = started, range] { guarded(k, range.first, range.second); });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the parts not started run here.
  }
  for (std::size_t k = started; k < parts; ++k) {
    const auto [from, to] = bounds(k);
    guarded(k, from, to);
  }
  const auto [from, to] = bounds(0);
  guarded(0, from, to);
  for (auto& worker : workers) worker.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace zelvo
