/*
 * Builds label text by cutting decimal digits into threes from the right, which the length label
 * reuses before appending a percentage.
 */
#include "workbench/DigitGrouping.h"

#include <cstdio>

namespace zelvo {

std::string ShowDigitGroupingValue(std::int32_t value) {
  const std::string s = std::to_string(value);
  const std::size_t n = s.size();
  const std::size_t q = n / 3;
  const std::size_t r = n % 3;
  std::string result = s.substr(0, r);
  for (std::size_t k = 0; k < q; ++k) result += "," + s.substr(r + 3 * k, 3);
  // With 123456, r is 0 and the loop yields ",123,456", so the leading comma goes.
  if (r == 0 && q > 0) result.erase(0, 1);
  return result;
}

std::string FormatLengthLabel(std::int32_t length, std::int32_t originalSize) {
  const double percent = originalSize > 0 ? 100.0 * static_cast<double>(length) / static_cast<double>(originalSize) : 0.0;
  // The largest ratio, 2147483647 to 1, prints 16 characters.
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "%.3f", percent);
  return "[" + ShowDigitGroupingValue(length) + " = " + ratio + "%]";
}

}  // namespace zelvo
