// Numbers as the window's labels and caption show them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelvo {

// Decimal text with "," between groups of three digits: 1234567 -> "1,234,567".
std::string GroupDigits(std::size_t value);
// A measured number the same way, with `decimals` digits after the point:
// (1234.5, 1) -> "1,234.5", (-0.25, 2) -> "-0.25". Not a finite number: "-".
std::string GroupDecimal(double value, int decimals);

// "[1,500 = 50.000%]": a buffer's length and its ratio to the file as opened.
// While no file has been opened (originalSize 0) the ratio has no value and the
// label reads "[length = 0.000%]".
std::string FormatLengthLabel(std::int32_t length, std::int32_t originalSize);

}  // namespace zelvo
