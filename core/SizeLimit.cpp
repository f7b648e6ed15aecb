#include "core/SizeLimit.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace zelvo {

namespace {

std::atomic<std::size_t> gSizeLimit{kDefaultSizeLimit};
// The largest std::size_t, so the minimum in DecodeLimit falls to the limit.
constexpr std::size_t kNoRoom = static_cast<std::size_t>(-1);
thread_local std::size_t tDecodeRoom = kNoRoom;

}  // namespace

std::size_t SizeLimit() { return gSizeLimit.load(std::memory_order_relaxed); }

std::size_t DecodeLimit() { return std::min(SizeLimit(), tDecodeRoom); }

bool DecodeRoomInForce() { return tDecodeRoom < SizeLimit(); }

// Replaces an outer room, even with a larger one.
ScopedDecodeRoom::ScopedDecodeRoom(std::size_t bytes) : saved_(tDecodeRoom) { tDecodeRoom = bytes; }

ScopedDecodeRoom::~ScopedDecodeRoom() { tDecodeRoom = saved_; }

void SetSizeLimit(std::size_t bytes) {
  gSizeLimit.store(std::clamp<std::size_t>(bytes, 1, kLargestSizeLimit), std::memory_order_relaxed);
}

std::optional<std::size_t> ParseSize(std::string_view text) {
  std::size_t i = 0;
  std::size_t value = 0;
  constexpr std::size_t kCap = std::size_t{1} << 62;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + static_cast<std::size_t>(text[i] - '0');
    if (value > kCap) return std::nullopt;
    ++i;
  }
  if (i == 0) return std::nullopt;
  std::string suffix;
  for (; i < text.size(); ++i) suffix += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  std::size_t scale = 1;
  if (!suffix.empty() && suffix != "b") {
    const char unit = suffix[0];
    const std::string_view rest = std::string_view(suffix).substr(1);
    if (rest != "" && rest != "b" && rest != "ib") return std::nullopt;
    if (unit == 'k') scale = std::size_t{1} << 10;
    else if (unit == 'm') scale = std::size_t{1} << 20;
    else if (unit == 'g') scale = std::size_t{1} << 30;
    else return std::nullopt;
  }
  // Dividing first keeps the product from wrapping: with G, up to 2^32 passes.
  if (value > kCap / scale) return std::nullopt;
  return value * scale;
}

}  // namespace zelvo
