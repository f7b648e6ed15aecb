// The one limit on the size of any decoded or encoded buffer. The programs set it
// once at start (`--max-size`, the window's setting); every decoder reads it
// before it allocates the output a payload states, and the pipelines refuse a
// result past it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelvo {

inline constexpr std::size_t kDefaultSizeLimit = 268'435'456;  // 256 MiB
// A buffer's length is a 32-bit signed number: the limit can be raised to that.
inline constexpr std::size_t kLargestSizeLimit = 0x7FFFFFFF;

std::size_t SizeLimit();
// Sets the limit, kept within 1 ... kLargestSizeLimit.
void SetSizeLimit(std::size_t bytes);

// What a decode on this thread may make: the limit, or less while a
// ScopedDecodeRoom is in force. Automatic decoding holds a step's input beside
// its output, so below the largest limit a step whose input an earlier step made
// has the limit less that input; decoders check a stated size against this.
std::size_t DecodeLimit();
// True while a ScopedDecodeRoom smaller than the limit is in force on this thread.
bool DecodeRoomInForce();

class ScopedDecodeRoom {
 public:
  explicit ScopedDecodeRoom(std::size_t bytes);
  ~ScopedDecodeRoom();
  ScopedDecodeRoom(const ScopedDecodeRoom&) = delete;
  ScopedDecodeRoom& operator=(const ScopedDecodeRoom&) = delete;

 private:
  std::size_t saved_;
};

// A size as a user writes it: digits with an optional binary suffix, K, M or G
// (also KiB, MB ...; case does not matter): "1G" is 1,073,741,824. Nothing for
// text that is not such a size.
std::optional<std::size_t> ParseSize(std::string_view text);

}  // namespace zelvo
