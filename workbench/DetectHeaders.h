// What the two halves of layout detection share: the reader of headers
// (DetectHeaders.cpp) and the measurement (Detect.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "workbench/Detect.h"

namespace zelvo {

// The layout a header states and the format's name ("WAV"), or nothing.
struct HeaderLayout {
  LayoutGuess layout;
  std::string format;
};
std::optional<HeaderLayout> ReadHeader(ByteSpan data);

// "2-byte big-endian samples, rows of 403 (from the PGM header)": the layout,
// then where it comes from in brackets.
std::string DescribeLayout(const LayoutGuess& guess, std::string_view source);

}  // namespace zelvo
