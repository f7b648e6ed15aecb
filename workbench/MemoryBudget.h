// The memory of a batch: files decoded or encoded side by side share one budget,
// so that running them at once needs no more memory than the size limit allows
// two buffers. A job reserves what it may hold before it starts and waits, in
// the order the jobs asked, until the budget has room; a job that needs more
// than the whole budget runs alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace zelvo {

class MemoryBudget {
 public:
  explicit MemoryBudget(std::size_t bytes);
  MemoryBudget(const MemoryBudget&) = delete;
  MemoryBudget& operator=(const MemoryBudget&) = delete;

  // Bytes held for one job until it ends (or Release is called).
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation() { Release(); }
    void Release();
    std::size_t Bytes() const { return bytes_; }

   private:
    friend class MemoryBudget;
    Reservation(MemoryBudget* budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    MemoryBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
  };

  // Waits until `bytes` (at most the whole budget) are free and every earlier
  // request was served, then holds them.
  Reservation Reserve(std::size_t bytes);

  std::size_t Total() const { return total_; }
  std::size_t Held() const;
  // The most that was ever held at once.
  std::size_t PeakHeld() const;
  // The requests not yet served.
  std::size_t Waiting() const;

 private:
  void Give(std::size_t bytes);

  const std::size_t total_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  std::uint64_t nextTicket_ = 0;  // the next request's place in the queue
  std::uint64_t serving_ = 0;     // the request whose turn it is
};

// The budget of a batch: two buffers of the size limit (the two-buffer bound of
// one step), beside the inputs the jobs have read.
std::size_t BatchMemoryBudget();

// What one job may hold beside its input of `inputBytes`. A decode (one
// method, a chain of automatic decoding, decompress) may make a buffer of the
// size limit whatever its input: automatic decoding holds a step's input and its
// output within the limit from its second step on. An encode makes results near
// the length of its input: the recipe's current step and the next, the best
// candidate of a compress beside the one measured; never more than the limit.
std::size_t DecodeJobNeed();
std::size_t EncodeJobNeed(std::size_t inputBytes);

}  // namespace zelvo
