// A silent user-interface port for the fuzz targets: every question is answered
// Yes, every message is counted and dropped.
#pragma once

#include <chrono>
#include <cstdlib>
#include <sys/resource.h>

#include "core/SizeLimit.h"
#include "workbench/UiPort.h"

namespace zelvo::fuzz {

// Fuzzing runs with a small size limit, so that inputs which state huge outputs
// are refused at once and every target gets through thousands of inputs a second.
inline constexpr std::size_t kFuzzSizeLimit = std::size_t{1} << 20;
inline const bool kFuzzLimitSet = (SetSizeLimit(kFuzzSizeLimit), true);

// What one input may cost at most: a slower input, or a process that grew past
// this many bytes of memory, is a finding. Sanitizer builds run several times slower
// than these bounds need.
inline constexpr double kMaxSecondsPerInput = 1.0;
inline constexpr long kMaxResidentBytes = 512L << 20;

// Aborts when the input it watched took too long or memory grew too far.
class CostBound {
 public:
  CostBound() : start_(std::chrono::steady_clock::now()) {}
  ~CostBound() {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    if (seconds > kMaxSecondsPerInput || usage.ru_maxrss * 1024L > kMaxResidentBytes) std::abort();
  }
  CostBound(const CostBound&) = delete;
  CostBound& operator=(const CostBound&) = delete;

 private:
  std::chrono::steady_clock::time_point start_;
};

class SilentPort final : public UiPort {
 public:
  int messages = 0;
  MessageAnswer ShowMessage(const Message& m) override {
    ++messages;
    return m.buttons == MessageButtons::Ok ? MessageAnswer::Ok
                                           : (m.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok);
  }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}
  void RefreshPane(int) override {}
  void ShowElapsed(const std::string&) override {}
  std::optional<std::string> AskFileName(FileDialogMode) override { return std::nullopt; }
  void SetCaption(const std::string&) override {}
  void SetLengthLabel(int, const std::string&) override {}
};

}  // namespace zelvo::fuzz
