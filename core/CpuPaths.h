// Which of the codecs' fast loops this process takes. Every fast loop gives the
// same bytes as its plain loop; only the speed differs, and that depends on the
// processor: pext/pdep take one cycle on some and a hundred on others. So a loop
// that relies on them is chosen by timing it against the plain loop once, on a
// small sample, the first time it is needed; the vector loops whose instructions
// are fast wherever they exist are chosen by the instruction set.
//
// ZELVO_CPU_PATHS in the environment sets the mode at start-up:
//   portable  the plain loops everywhere
//   vector    the vector loops (SSSE3, AVX2), none with pext/pdep
//   every     every fast loop the instruction set allows, untimed
//   (unset or anything else: chosen by speed)
// Tests switch the mode with SetCpuPathMode to run every loop in one process.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace zelvo {

enum class CpuPathMode { Chosen, Portable, Vector, Every };

// The mode ZELVO_CPU_PATHS names (nullptr: not set).
CpuPathMode CpuPathModeFromText(const char* text);
CpuPathMode CurrentCpuPathMode();
void SetCpuPathMode(CpuPathMode mode);

// The instruction sets the vector loops use, present and allowed by the mode.
bool CpuUsesSsse3();
bool CpuUsesAvx2();

// Instruction-set present on this processor, whatever the mode.
bool CpuHasSsse3();
bool CpuHasAvx2();
bool CpuHasBmi2();

// One choice between a fast loop and its plain loop. `available` says whether the
// processor can run the fast loop at all; `run(fast)` runs one of the two over a
// sample that the codec keeps (a few tens of kilobytes). Define one per choice as
// a static object in the codec's unit; it registers itself for the report.
class CpuPathChoice {
 public:
  using Available = bool (*)();
  using Run = void (*)(bool fast);
  CpuPathChoice(const char* name, const char* fastName, Available available, Run run);
  CpuPathChoice(const CpuPathChoice&) = delete;
  CpuPathChoice& operator=(const CpuPathChoice&) = delete;

  // True when the fast loop is to be taken now (by the mode and, when chosen by
  // speed, by the timing made on the first call).
  bool Fast();
  // "Variable Bit decode: avx2+pext (0.21 ms against plain 0.55 ms)", timing it first if need be.
  std::string Describe();

 private:
  void Time();

  const char* name_;
  const char* fastName_;
  Available available_;
  Run run_;
  std::once_flag timed_;
  std::atomic<bool> fastWins_{false};
  double fastSeconds_ = 0;
  double plainSeconds_ = 0;
};

// The sample a codec's choice times its loops on: 32 KiB of text, of binary-like
// bytes (many zeros and small values), of random bytes and of runs, the same in
// every process.
std::span<const std::uint8_t> CpuTimingSample();

// Takes a byte of a timed run's result, so that the run cannot be left out.
void KeepTimedResult(std::uint8_t byte);

// Every choice of the codecs linked into this program, described (timed if they
// were not yet), plus the vector instruction sets in use; one line each.
std::vector<std::string> DescribeCpuPaths();

}  // namespace zelvo
