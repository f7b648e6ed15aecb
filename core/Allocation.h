// What a failed allocation asked for. The programs' operator new
// (core/ProgramAllocator.cpp, linked into zelvo and zelvo-workbench only)
// records the size of a request it could not serve before it throws
// std::bad_alloc, so that a command can say how much memory it lacked.
#pragma once

#include <cstddef>

namespace zelvo {

// The size of the last allocation that failed on this thread, or else on any
// thread (a worker of the command); 0 when none has.
std::size_t FailedAllocationSize();
void RecordFailedAllocation(std::size_t size);

}  // namespace zelvo
