// A silent user-interface port for the fuzz targets: every question is answered
// Yes, every message is counted and dropped.
#pragma once

#include <ctime>

#include "core/SizeLimit.h"
#include "fuzz/FuzzCheck.h"
#include "workbench/UiPort.h"

namespace zelvo::fuzz {

// Fuzzing runs with a small size limit, so that inputs which state huge outputs
// are refused at once and every target gets through thousands of inputs a second.
inline constexpr std::size_t kFuzzSizeLimit = std::size_t{1} << 20;
inline const bool kFuzzLimitSet = (SetSizeLimit(kFuzzSizeLimit), true);

// What one input may cost at most: more processor time is a finding. (Memory is
// bounded by libFuzzer's -malloc_limit_mb and -rss_limit_mb, see scripts/fuzz.sh;
// the process's own high-water mark also holds the sanitizer's quarantine.)
inline constexpr double kMaxSecondsPerInput = 1.0;

// Fails when the input it watched took more processor time than the bound.
class CostBound {
 public:
  CostBound() : start_(std::clock()) {}
  ~CostBound() {
    const double seconds = static_cast<double>(std::clock() - start_) / CLOCKS_PER_SEC;
    FUZZ_CHECK(seconds <= kMaxSecondsPerInput);
  }
  CostBound(const CostBound&) = delete;
  CostBound& operator=(const CostBound&) = delete;

 private:
  std::clock_t start_;
};

class SilentPort final : public HeadlessPort {
 public:
  int messages = 0;
  MessageAnswer ShowMessage(const Message& m) override {
    ++messages;
    return m.buttons == MessageButtons::Ok
               ? MessageAnswer::Ok
               : (m.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok);
  }
};

}  // namespace zelvo::fuzz
