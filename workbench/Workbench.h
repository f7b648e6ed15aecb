// The workbench state that every command reads and writes: the two buffers and
// the identity of the file last opened.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/ByteString.h"

namespace zelvo {

struct WorkbenchState {
  ByteString Source;
  ByteString Target;
  std::int32_t OriginalSize = 0;
  std::string OriginalFileName;
};

// Elapsed seconds on a monotonic clock, shown as "0.000".
class Stopwatch {
 public:
  Stopwatch() : start_(std::chrono::steady_clock::now()) {}
  void Restart() { start_ = std::chrono::steady_clock::now(); }
  double Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  }

 private:
  std::chrono::steady_clock::time_point start_;
};

std::string FormatSeconds(double seconds);

}  // namespace zelvo
