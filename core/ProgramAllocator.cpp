// The global allocation functions of the two programs: malloc and free, as the
// library's own, with the size of a request that fails recorded for "Not enough
// memory for N bytes". Linked into the programs only (an object library), never
// into libzelvo, which leaves the allocator of the program using it alone.
// Every form that pairs with free is replaced, so that no memory of ours is
// released by another allocator's delete; the aligned forms stay the library's,
// in pairs.
#include <cstdlib>
#include <new>

#include "core/Allocation.h"

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = std::malloc(size)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) {
      zelvo::RecordFailedAllocation(size);
      throw std::bad_alloc();
    }
    handler();
  }
}

void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
