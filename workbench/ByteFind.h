// Finding a pattern of bytes in a buffer, as the Bytes view's Find does: the
// pattern is written as hex ("DE AD be ef", "0xDEADBEEF") or as text encoded
// as ASCII, UTF-8 or UTF-16 in either byte order. Matches are counted as a
// search that goes on after each match finds them (they do not overlap), so
// that "aa" is found twice in "aaaa", as grep -o counts it. The forward search
// is the C library's memmem; the backward one memrchr on the first byte.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "core/CodecTypes.h"

namespace zelvo {

enum class FindEncoding { Hex, Ascii, Utf8, Utf16Little, Utf16Big };

// The bytes of `text` in `encoding`. Hex takes pairs of hex digits, with
// blanks between bytes and an optional leading 0x. Nothing (and `error` says
// why) for an empty pattern, hex that is not whole bytes or has other
// characters, ASCII with a character past 127, or text that is not UTF-8.
std::optional<Bytes> FindPattern(const std::string& text, FindEncoding encoding, std::string* error = nullptr);

// The first match starting at or after `from`, or nothing.
std::optional<std::size_t> FindNext(ByteSpan haystack, ByteSpan pattern, std::size_t from);
// The last match starting before `before`, or nothing.
std::optional<std::size_t> FindPrevious(ByteSpan haystack, ByteSpan pattern, std::size_t before);
// The number of matches, each search going on after the match before.
std::size_t CountMatches(ByteSpan haystack, ByteSpan pattern);
// How many matches of that count start before `offset`: the 0-based number of
// the match at `offset`.
std::size_t MatchNumber(ByteSpan haystack, ByteSpan pattern, std::size_t offset);

}  // namespace zelvo
