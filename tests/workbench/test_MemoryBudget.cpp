#include "workbench/MemoryBudget.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "core/SizeLimit.h"

namespace zelvo {
namespace {

// Jobs of several sizes on more threads than fit at once: the budget is never
// passed, a request larger than the whole runs alone, and every job ran.
TEST(MemoryBudget, JobsSideBySideNeverPassTheBudget) {
  MemoryBudget budget(100);
  const std::vector<std::size_t> needs{60, 30, 250, 10, 50, 50, 40, 100, 5, 70, 60, 30};
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> inUse{0};
  std::atomic<std::size_t> peak{0};
  std::atomic<int> ran{0};
  std::atomic<bool> aloneBroken{false};
  auto worker = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < needs.size();) {
      MemoryBudget::Reservation held = budget.Reserve(needs[i]);
      EXPECT_EQ(held.Bytes(), std::min<std::size_t>(needs[i], 100));
      const std::size_t now = inUse.fetch_add(held.Bytes()) + held.Bytes();
      std::size_t seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      if (needs[i] >= 100 && now != held.Bytes()) aloneBroken = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      inUse.fetch_sub(held.Bytes());
      ++ran;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  EXPECT_EQ(ran.load(), static_cast<int>(needs.size()));
  EXPECT_LE(peak.load(), 100u);
  EXPECT_LE(budget.PeakHeld(), 100u);
  EXPECT_GT(budget.PeakHeld(), 60u);  // jobs did run side by side
  EXPECT_FALSE(aloneBroken.load());
  EXPECT_EQ(budget.Held(), 0u);
}

// A request waits for its turn: a small one asked after a large one that does
// not fit yet is not served before it. The small one fits beside the first
// reservation but not beside the large one, so that it is served only once the
// large one has said it ran.
TEST(MemoryBudget, RequestsAreServedInTheOrderAsked) {
  MemoryBudget budget(100);
  MemoryBudget::Reservation first = budget.Reserve(70);
  std::mutex m;
  std::vector<int> order;
  std::thread large([&] {
    auto r = budget.Reserve(80);
    const std::lock_guard lock(m);
    order.push_back(80);
  });
  while (budget.Waiting() != 1) std::this_thread::yield();
  std::thread small([&] {
    auto r = budget.Reserve(25);
    const std::lock_guard lock(m);
    order.push_back(25);
  });
  while (budget.Waiting() != 2) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  {
    const std::lock_guard lock(m);
    EXPECT_TRUE(order.empty());  // 25 would fit beside 70, but 80 asked first
  }
  first.Release();
  large.join();
  small.join();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], 80);
  EXPECT_EQ(budget.Held(), 0u);
}

TEST(MemoryBudget, NeedsFollowTheSizeLimit) {
  const std::size_t saved = SizeLimit();
  SetSizeLimit(64u << 20);
  EXPECT_EQ(BatchMemoryBudget(), 128u << 20);
  EXPECT_EQ(DecodeJobNeed(), 64u << 20);
  EXPECT_EQ(EncodeJobNeed(1000), 2000u + (1u << 20));
  EXPECT_EQ(EncodeJobNeed(40u << 20), 64u << 20);
  SetSizeLimit(saved);
}

}  // namespace
}  // namespace zelvo
