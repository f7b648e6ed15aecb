#include "codecs/transform/TransformSimd.h"

#include <atomic>

#include "core/CpuPaths.h"

namespace zelvo::transform::simd {

namespace {
std::atomic<bool> wideAllowed{true};
}  // namespace

void AllowWideVectorLoops(bool allowed) { wideAllowed.store(allowed, std::memory_order_relaxed); }

#if ZELVO_X86_INTRINSICS
bool VectorLoops() { return CpuUsesSsse3(); }
bool WideVectorLoops() { return CpuUsesAvx2() && wideAllowed.load(std::memory_order_relaxed); }
#else
bool VectorLoops() { return false; }
bool WideVectorLoops() { return false; }
#endif

}  // namespace zelvo::transform::simd
