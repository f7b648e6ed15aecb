#include "codecs/transform/TransformSimd.h"

#include "core/CpuPaths.h"

namespace zelvo::transform::simd {

#if ZELVO_X86_INTRINSICS
bool VectorLoops() { return CpuUsesSsse3(); }
bool WideVectorLoops() { return CpuUsesAvx2(); }
#else
bool VectorLoops() { return false; }
bool WideVectorLoops() { return false; }
#endif

}  // namespace zelvo::transform::simd
