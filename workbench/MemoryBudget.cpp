#include "workbench/MemoryBudget.h"

#include <algorithm>
#include <utility>

#include "core/SizeLimit.h"

namespace zelvo {

MemoryBudget::MemoryBudget(std::size_t bytes) : total_(std::max<std::size_t>(bytes, 1)) {}

MemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryBudget::Reservation& MemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
  if (this != &other) {
    Release();
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

void MemoryBudget::Reservation::Release() {
  if (budget_ != nullptr) budget_->Give(bytes_);
  budget_ = nullptr;
  bytes_ = 0;
}

MemoryBudget::Reservation MemoryBudget::Reserve(std::size_t bytes) {
  bytes = std::min(bytes, total_);
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = nextTicket_++;
  // First come, first served: a large request is not passed by small ones
  // that would keep the budget from ever having its room.
  changed_.wait(lock, [&] { return serving_ == ticket && held_ + bytes <= total_; });
  ++serving_;
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  lock.unlock();
  changed_.notify_all();
  return Reservation(this, bytes);
}

void MemoryBudget::Give(std::size_t bytes) {
  {
    const std::lock_guard lock(mutex_);
    held_ -= bytes;
  }
  changed_.notify_all();
}

std::size_t MemoryBudget::Held() const {
  const std::lock_guard lock(mutex_);
  return held_;
}

std::size_t MemoryBudget::PeakHeld() const {
  const std::lock_guard lock(mutex_);
  return peak_;
}

std::size_t MemoryBudget::Waiting() const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(nextTicket_ - serving_);
}

std::size_t BatchMemoryBudget() { return 2 * SizeLimit(); }

std::size_t DecodeJobNeed() { return SizeLimit(); }

std::size_t EncodeJobNeed(std::size_t inputBytes) {
  constexpr std::size_t kSlack = std::size_t{1} << 20;
  const std::size_t limit = SizeLimit();
  if (inputBytes >= limit / 2) return limit;
  return std::min(limit, 2 * inputBytes + kSlack);
}

}  // namespace zelvo
