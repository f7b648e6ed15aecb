// The undo and redo of Replace Source With Target: the buffers as they stood
// before each Replace, newest last, and the buffers an undo set aside for its
// redo. The history is bounded in bytes and in states, so that undo never holds
// more memory than it says; a state pushed out to stay within the bounds is
// dropped oldest first, and the caller is told how many were.
//
// Not thread-safe: the window keeps it on its own thread, beside the buffers it
// restores only while no command runs.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "core/ByteString.h"

namespace zelvo {

// Both buffers and the words the window shows of where each came from.
struct BufferPair {
  ByteString source;
  ByteString target;
  std::string sourceOrigin;
  std::string targetOrigin;

  std::size_t Bytes() const {
    return static_cast<std::size_t>(source.Length()) + static_cast<std::size_t>(target.Length());
  }
};

// What keeping a state cost the history.
struct HistoryTrim {
  std::size_t dropped = 0;  // older states let go to stay within the bounds
  bool notKept = false;     // the state alone is larger than the whole budget and was not kept
};

class ReplaceHistory {
 public:
  static constexpr std::size_t kDefaultBudget = std::size_t{512} << 20;
  static constexpr std::size_t kDefaultDepth = 16;

  // At most `maxStates` undo and redo states together, holding at most
  // `byteBudget` bytes of buffers together.
  explicit ReplaceHistory(std::size_t byteBudget = kDefaultBudget, std::size_t maxStates = kDefaultDepth);

  // Keeps `before`, the buffers as a Replace found them; a new Replace ends
  // every redo. Oldest undo states are dropped first to stay within the bounds.
  HistoryTrim Record(BufferPair before);

  // Undo: `buffers` holds the buffers as they are now and is given the state
  // before the last Replace; what it held is kept for Redo. False (and `buffers`
  // untouched) when there is nothing to undo. Redo is the same the other way.
  // A redo state that does not fit the budget is dropped (the trim says so).
  bool Undo(BufferPair& buffers, HistoryTrim* trim = nullptr);
  bool Redo(BufferPair& buffers, HistoryTrim* trim = nullptr);

  void Clear();

  std::size_t UndoCount() const { return undo_.size(); }
  std::size_t RedoCount() const { return redo_.size(); }
  std::size_t HeldBytes() const { return held_; }
  std::size_t ByteBudget() const { return budget_; }
  std::size_t MaxStates() const { return maxStates_; }

 private:
  // Moves `buffers` onto `to` after taking the newest of `from` into them.
  bool Step(std::deque<BufferPair>& from, std::deque<BufferPair>& to, BufferPair& buffers, HistoryTrim* trim);
  // Drops states, the oldest undo first, then the farthest redo, until the bounds hold.
  HistoryTrim Trim();

  std::size_t budget_;
  std::size_t maxStates_;
  std::size_t held_ = 0;
  std::deque<BufferPair> undo_;  // oldest first
  std::deque<BufferPair> redo_;  // the next redo last
};

// One line on a trim for the status bar, or "" when nothing was dropped:
// "Undo history full: the 2 oldest states were dropped to stay within 512 MiB".
std::string TrimNotice(const HistoryTrim& trim, std::size_t byteBudget);

}  // namespace zelvo
