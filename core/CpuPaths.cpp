#include "core/CpuPaths.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/X86Intrinsics.h"

namespace zelvo {

namespace {

// The environment is read on the first call, so a static object in another unit may ask for the
// mode before this unit's own statics are set up.
std::atomic<CpuPathMode>& ModeSlot() {
  static std::atomic<CpuPathMode> mode{CpuPathModeFromText(std::getenv("ZELVO_CPU_PATHS"))};
  return mode;
}

struct Registry {
  std::mutex lock;
  std::vector<CpuPathChoice*> choices;
};

Registry& Choices() {
  static Registry registry;
  return registry;
}

#if ZELVO_X86_INTRINSICS
bool Supports(const char* what) {
  __builtin_cpu_init();
  if (std::strcmp(what, "ssse3") == 0) return __builtin_cpu_supports("ssse3") != 0;
  if (std::strcmp(what, "avx2") == 0) return __builtin_cpu_supports("avx2") != 0;
  if (std::strcmp(what, "bmi2") == 0) return __builtin_cpu_supports("bmi2") != 0 && __builtin_cpu_supports("popcnt");
  return false;
}
#else
bool Supports(const char*) { return false; }
#endif

std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  return text;
}

}  // namespace

// The match is exact and case-sensitive: "Vector" gives Chosen, not Vector.
CpuPathMode CpuPathModeFromText(const char* text) {
  if (text == nullptr) return CpuPathMode::Chosen;
  if (std::strcmp(text, "portable") == 0) return CpuPathMode::Portable;
  if (std::strcmp(text, "vector") == 0) return CpuPathMode::Vector;
  if (std::strcmp(text, "every") == 0) return CpuPathMode::Every;
  return CpuPathMode::Chosen;
}

CpuPathMode CurrentCpuPathMode() { return ModeSlot().load(std::memory_order_relaxed); }
void SetCpuPathMode(CpuPathMode mode) { ModeSlot().store(mode, std::memory_order_relaxed); }

bool CpuHasSsse3() {
  static const bool has = Supports("ssse3");
  return has;
}
bool CpuHasAvx2() {
  static const bool has = Supports("avx2");
  return has;
}
bool CpuHasBmi2() {
  static const bool has = Supports("bmi2");
  return has;
}

// Only Portable turns the vector loops off; Chosen allows them without timing.
bool CpuUsesSsse3() { return CurrentCpuPathMode() != CpuPathMode::Portable && CpuHasSsse3(); }
bool CpuUsesAvx2() { return CurrentCpuPathMode() != CpuPathMode::Portable && CpuHasAvx2(); }

CpuPathChoice::CpuPathChoice(const char* name, const char* fastName, Available available, Run run)
    : name_(name), fastName_(fastName), available_(available), run_(run) {
  // The registry keeps a bare pointer and nothing removes it, so the object must outlive every
  // later report.
  Registry& registry = Choices();
  const std::lock_guard<std::mutex> guard(registry.lock);
  registry.choices.push_back(this);
}

// Each loop runs once to warm up, then both in turn; the best of several rounds
// counts, so that a moment of a busy machine does not decide.
void CpuPathChoice::Time() {
  using Clock = std::chrono::steady_clock;
  run_(false);
  run_(true);
  constexpr int kRounds = 7;
  double best[2] = {1e9, 1e9};
  for (int round = 0; round < kRounds; ++round) {
    for (int fast = 0; fast < 2; ++fast) {
      const auto start = Clock::now();
      run_(fast != 0);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      best[fast] = std::min(best[fast], seconds);
    }
  }
  plainSeconds_ = best[0];
  fastSeconds_ = best[1];
  // A tie goes to the fast loop. The release store comes after both times are written and pairs
  // with the acquire load in Fast().
  fastWins_.store(best[1] <= best[0], std::memory_order_release);
}

bool CpuPathChoice::Fast() {
  switch (CurrentCpuPathMode()) {
    case CpuPathMode::Portable:
    case CpuPathMode::Vector:
      return false;
    case CpuPathMode::Every:
      return available_();
    case CpuPathMode::Chosen:
      break;
  }
  if (!available_()) return false;
  // Threads that arrive during the race wait here for its result. The run function must go by its
  // argument: calling Fast() on the same choice would re-enter this flag.
  std::call_once(timed_, [this] { Time(); });
  return fastWins_.load(std::memory_order_acquire);
}

std::string CpuPathChoice::Describe() {
  std::string line = std::string(name_) + ": ";
  if (!available_()) return line + "plain (the processor has no " + fastName_ + ")";
  // Races even in a mode that ignores the result, so that the line has both times to print.
  std::call_once(timed_, [this] { Time(); });
  const bool fast = Fast();
  line += fast ? fastName_ : "plain";
  line += " (" + std::string(fastName_) + " " + Milliseconds(fastSeconds_) + ", plain " + Milliseconds(plainSeconds_);
  line += " on the sample)";
  if (CurrentCpuPathMode() != CpuPathMode::Chosen) line += ", set by ZELVO_CPU_PATHS";
  return line;
}

namespace {
// Volatile obliges the compiler to make the store, and so to compute the byte stored.
volatile std::uint8_t timedResult = 0;
}  // namespace

void KeepTimedResult(std::uint8_t byte) { timedResult = byte; }

std::span<const std::uint8_t> CpuTimingSample() {
  static const std::vector<std::uint8_t> sample = [] {
    constexpr std::size_t kPart = 8192;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(4 * kPart);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    auto next = [&state] {
      // The seed is fixed, so the sequence repeats; the shift drops the low bits, which have short
      // periods in such a generator.
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return static_cast<std::uint32_t>(state >> 33);
    };
    static constexpr char kText[] = "the quick brown fox jumps over the lazy dog, 0123456789.\n";
    for (std::size_t i = 0; i < kPart; ++i)
      bytes.push_back(static_cast<std::uint8_t>(kText[next() % (sizeof kText - 1)]));
    for (std::size_t i = 0; i < kPart; ++i) {
      const std::uint32_t r = next();
      // A third zeros, a third values below 16, a third full bytes: r = 0x1234 leaves remainder 1,
      // and 0x12 % 16 pushes 2.
      bytes.push_back(r % 3 == 0   ? 0
                      : r % 3 == 1 ? static_cast<std::uint8_t>(r >> 8) % 16
                                   : static_cast<std::uint8_t>(r >> 8));
    }
    for (std::size_t i = 0; i < kPart; ++i) bytes.push_back(static_cast<std::uint8_t>(next() >> 8));
    while (bytes.size() < 4 * kPart) bytes.insert(bytes.end(), 1 + next() % 24, static_cast<std::uint8_t>(next() >> 8));
    // Runs are 1 to 24 bytes long, so the last may overshoot by up to 23; this cuts it back to
    // 32768.
    bytes.resize(4 * kPart);
    return bytes;
  }();
  return sample;
}

std::vector<std::string> DescribeCpuPaths() {
  std::vector<std::string> lines;
  const CpuPathMode current = CurrentCpuPathMode();
  const char* mode = current == CpuPathMode::Portable ? "portable"
                     : current == CpuPathMode::Vector ? "vector"
                     : current == CpuPathMode::Every  ? "every"
                                                      : "chosen by speed";
  lines.push_back(std::string("mode: ") + mode);
  lines.push_back(std::string("ssse3: ") + (CpuHasSsse3() ? "present" : "absent") +
                  (CpuUsesSsse3() ? ", used" : ", not used"));
  lines.push_back(std::string("avx2: ") + (CpuHasAvx2() ? "present" : "absent") +
                  (CpuUsesAvx2() ? ", used" : ", not used"));
  lines.push_back(std::string("bmi2 (pext/pdep): ") + (CpuHasBmi2() ? "present" : "absent"));
  std::vector<CpuPathChoice*> choices;
  {
    // The list is copied so that the lock is not held while Describe() runs its timings.
    Registry& registry = Choices();
    const std::lock_guard<std::mutex> guard(registry.lock);
    choices = registry.choices;
  }
  for (CpuPathChoice* choice : choices) lines.push_back(choice->Describe());
  return lines;
}

}  // namespace zelvo
