#include "core/LargePages.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zelvo {

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)
constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
constexpr std::uintptr_t kSmallPage = 4096;

// The room to ask for so that the allocator maps a whole number of large pages:
// the system places such a mapping on a large-page boundary, so that every page
// of the buffer can be a large one. Without this the first and last megabytes of
// a buffer stay in 4 KiB pages, about 800 faults for a 16 MB buffer, and on a
// virtual machine each of them costs about as much as one large page.
std::size_t WholeLargePages(std::size_t n) {
#if defined(__GLIBC__)
  // The allocator's own words in front of a mapped block, rounded up.
  constexpr std::size_t kOverhead = 32;
  if (n > SIZE_MAX - kOverhead - kLargePage) return n;
  return ((n + kOverhead + kLargePage - 1) & ~(kLargePage - 1)) - kOverhead;
#else
  return n;
#endif
}
#endif

}  // namespace

void ReserveLarge(Bytes& bytes, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Where the rounded room cannot be had, the room asked for is asked for alone,
  // so that it fits where it would have, and a failure names its own size.
  if (bytes.empty() && bytes.capacity() < n && n >= 2 * kLargePage) {
    try {
      bytes.reserve(WholeLargePages(n));
    } catch (const std::bad_alloc&) {
    }
  }
#endif
  bytes.reserve(n);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes.capacity() < 2 * kLargePage || !bytes.empty()) return;
  // The large pages over the room. A large page that the room begins in a few
  // bytes from its edge is taken too: the small page there holds part of the
  // room, so the whole large page lies in the same mapping. The large page the
  // `n` bytes end in is taken when they fill at least half of it and the room
  // reaches its end, so that no buffer holds more than a megabyte it does not
  // use. A refusal changes nothing.
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const auto roomEnd = (start + bytes.capacity() + kSmallPage - 1) & ~(kSmallPage - 1);
  const auto used = start + n;
  std::uintptr_t first = start & ~(kLargePage - 1);
  if (start - first >= kSmallPage) first += kLargePage;
  std::uintptr_t last = used & ~(kLargePage - 1);
  if (used - last >= kLargePage / 2 && last + kLargePage <= roomEnd) last += kLargePage;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace zelvo
