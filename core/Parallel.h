// Work over a large buffer split into parts that run on threads at once. The
// number of parts scales with the processors there are (at most `maxParts`, each
// at least `minPart` long): one processor, or a buffer below two parts, runs on
// the calling thread alone.
#pragma once

#include <cstddef>
#include <functional>

namespace zelvo {

// The number of parts RunInParts makes of `n` items.
std::size_t PartsFor(std::size_t n, std::size_t minPart, std::size_t maxParts);

// Calls work(part, from, to) for each part [from, to) of [0, n), part 0 on the
// calling thread, and returns when all are done. When a thread cannot be
// started, its part runs on the calling thread.
void RunInParts(std::size_t n, std::size_t minPart, std::size_t maxParts,
                const std::function<void(std::size_t part, std::size_t from, std::size_t to)>& work);

}  // namespace zelvo
