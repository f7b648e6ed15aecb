// FUZZ_CHECK(cond): a property that every input must keep. When it does not
// hold, the file, the line and the condition go to standard error before the
// abort, so that a finding says which property it broke (libFuzzer then keeps
// the input under fuzz/findings/).
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zelvo::fuzz {

[[noreturn]] inline void CheckFailed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: FUZZ_CHECK failed: %s\n", file, line, condition);
  std::fflush(stderr);
  std::abort();
}

}  // namespace zelvo::fuzz

// Variadic, so that a condition may hold braces with commas (Bytes{0xAA, 0xBB}).
#define FUZZ_CHECK(...) \
  ((__VA_ARGS__) ? static_cast<void>(0) : ::zelvo::fuzz::CheckFailed(__FILE__, __LINE__, #__VA_ARGS__))
