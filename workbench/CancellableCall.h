// A call that can be walked away from: some library calls (a whole-buffer
// compressor, a method's encoder) cannot be interrupted, but a caller that is
// asked to stop must answer at once. The call runs on a thread of its own while
// the caller waits and looks at the cancel flag every few milliseconds; when the
// flag is set the caller returns and the thread finishes alone, so `work` must
// own what it touches (copies and shared pointers, never references).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace zelvo {

template <typename R>
std::optional<R> CallCancellable(std::function<R()> work, const std::atomic<bool>& cancel) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> result;
    std::exception_ptr failure;  // what `work` threw, given to the caller
  };
  if (cancel.load()) return std::nullopt;
  auto shared = std::make_shared<Shared>();
  try {
    std::thread([shared, work] {
      std::optional<R> r;
      std::exception_ptr failure;
      try {
        r.emplace(work());
      } catch (...) {
        failure = std::current_exception();
      }
      std::lock_guard lock(shared->mutex);
      shared->result = std::move(r);
      shared->failure = failure;
      shared->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return work();  // no thread to be had: the call is made here, to its end
  }
  std::unique_lock lock(shared->mutex);
  while (!shared->result && !shared->failure) {
    if (cancel.load()) return std::nullopt;
    shared->done.wait_for(lock, std::chrono::milliseconds(10));
  }
  if (shared->failure) std::rethrow_exception(shared->failure);
  return std::move(shared->result);
}

}  // namespace zelvo
