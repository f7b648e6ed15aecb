#include "workbench/DigitGrouping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvo {

std::string GroupDigits(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string GroupDecimal(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  char text[400];
  std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9), std::fabs(value));
  std::string digits = text;
  const std::size_t point = digits.find('.');
  const std::string whole = digits.substr(0, point);
  std::string out;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) out += ',';
    out += whole[i];
  }
  if (point != std::string::npos) out += digits.substr(point);
  // A value that rounds to zero shows no sign.
  const bool negative = std::signbit(value) && out.find_first_not_of("0.,") != std::string::npos;
  return negative ? "-" + out : out;
}

std::string FormatLengthLabel(std::int32_t length, std::int32_t originalSize) {
  const double percent = originalSize > 0 ? 100.0 * static_cast<double>(length) / static_cast<double>(originalSize) : 0.0;
  char ratio[64];
  std::snprintf(ratio, sizeof ratio, "%.3f", percent);
  return "[" + GroupDigits(static_cast<std::size_t>(length)) + " = " + ratio + "%]";
}

}  // namespace zelvo
