#include "workbench/ReplaceHistory.h"

#include <utility>

#include "workbench/DigitGrouping.h"

namespace zelvo {

ReplaceHistory::ReplaceHistory(std::size_t byteBudget, std::size_t maxStates)
    : budget_(byteBudget), maxStates_(maxStates) {}

HistoryTrim ReplaceHistory::Record(BufferPair before) {
  for (const BufferPair& state : redo_) held_ -= state.Bytes();
  redo_.clear();
  if (before.Bytes() > budget_ || maxStates_ == 0) {
    HistoryTrim trim = Trim();
    trim.notKept = true;
    return trim;
  }
  held_ += before.Bytes();
  undo_.push_back(std::move(before));
  return Trim();
}

bool ReplaceHistory::Undo(BufferPair& buffers, HistoryTrim* trim) { return Step(undo_, redo_, buffers, trim); }

bool ReplaceHistory::Redo(BufferPair& buffers, HistoryTrim* trim) { return Step(redo_, undo_, buffers, trim); }

bool ReplaceHistory::Step(std::deque<BufferPair>& from, std::deque<BufferPair>& to, BufferPair& buffers,
                          HistoryTrim* trim) {
  if (from.empty()) return false;
  BufferPair restored = std::move(from.back());
  from.pop_back();
  held_ -= restored.Bytes();
  HistoryTrim made;
  if (buffers.Bytes() <= budget_) {
    held_ += buffers.Bytes();
    to.push_back(std::move(buffers));
    made = Trim();
  } else {
    made.notKept = true;
  }
  buffers = std::move(restored);
  if (trim != nullptr) *trim = made;
  return true;
}

HistoryTrim ReplaceHistory::Trim() {
  HistoryTrim trim;
  auto over = [this] { return held_ > budget_ || undo_.size() + redo_.size() > maxStates_; };
  while (over() && !undo_.empty()) {
    held_ -= undo_.front().Bytes();
    undo_.pop_front();
    ++trim.dropped;
  }
  while (over() && !redo_.empty()) {
    held_ -= redo_.front().Bytes();
    redo_.pop_front();
    ++trim.dropped;
  }
  return trim;
}

void ReplaceHistory::Clear() {
  undo_.clear();
  redo_.clear();
  held_ = 0;
}

namespace {

std::string Budget(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0)
    return GroupDigits(bytes >> 20) + " MiB";
  return GroupDigits(bytes) + " bytes";
}

}  // namespace

std::string TrimNotice(const HistoryTrim& trim, std::size_t byteBudget) {
  if (trim.notKept)
    return "Undo history: the buffers are larger than " + Budget(byteBudget) + " and cannot be undone";
  if (trim.dropped == 0) return {};
  const std::string states = trim.dropped == 1 ? "the oldest state was" : "the " + GroupDigits(trim.dropped) + " oldest states were";
  return "Undo history full: " + states + " dropped to stay within " + Budget(byteBudget);
}

}  // namespace zelvo
