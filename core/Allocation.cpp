#include "core/Allocation.h"

#include <atomic>

namespace zelvo {

namespace {

thread_local std::size_t tFailedSize = 0;
// The last failure of any thread, for a command whose work failed on a worker.
std::atomic<std::size_t> gFailedSize{0};

}  // namespace

std::size_t FailedAllocationSize() { return tFailedSize != 0 ? tFailedSize : gFailedSize.load(); }

void RecordFailedAllocation(std::size_t size) {
  tFailedSize = size;
  gFailedSize.store(size);
}

}  // namespace zelvo
