#include "core/Interrupts.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace zelvo {

namespace {

// Enough for the parallel writers of one process; a write that finds no free
// slot still works, it is only not cleaned up by an interrupt.
constexpr int kSlots = 64;
constexpr std::size_t kPathBytes = 4096;

enum SlotState : int { kFree = 0, kFilling = 1, kReady = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[kPathBytes]{};
};

// Constant-initialized (all zero), so that start-up writes none of its pages.
constinit Slot gSlots[kSlots];
std::atomic<int> gStoppable{0};
std::atomic<int> gStoppableByTerm{0};
std::atomic<bool> gStop{false};

void OnSignal(int sig) {
  const bool stoppable = (sig == SIGINT && gStoppable.load() > 0) || (sig == SIGTERM && gStoppableByTerm.load() > 0);
  if (stoppable && !gStop.exchange(true)) return;
  RemovePendingFiles();
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

int RegisterPendingFile(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(gSlots[i].path, path, n + 1);
    gSlots[i].state.store(kReady);
    return i;
  }
  return -1;
}

void ForgetPendingFile(int slot) {
  if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree);
}

void RemovePendingFiles() {
  for (auto& slot : gSlots)
    if (slot.state.load() == kReady) ::unlink(slot.path);
}

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

bool StopRequested() { return gStop.load(std::memory_order_relaxed); }
void RequestStop() { gStop.store(true); }
void ClearStopRequest() { gStop.store(false); }

StoppableWork::StoppableWork(bool alsoTerm) : alsoTerm_(alsoTerm) {
  gStoppable.fetch_add(1);
  if (alsoTerm_) gStoppableByTerm.fetch_add(1);
}
StoppableWork::~StoppableWork() {
  if (alsoTerm_) gStoppableByTerm.fetch_sub(1);
  gStoppable.fetch_sub(1);
}

}  // namespace zelvo
