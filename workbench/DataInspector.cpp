#include "workbench/DataInspector.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace zelvo {

namespace {

template <typename T>
std::string Decimal(T value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

std::string FloatText(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return Decimal(value);
}

std::string FloatText(float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return Decimal(value);
}

template <typename Signed>
Signed AsSigned(std::uint64_t bits) {
  using Unsigned = std::make_unsigned_t<Signed>;
  return static_cast<Signed>(static_cast<Unsigned>(bits));
}

}  // namespace

std::optional<std::uint64_t> ReadUnsigned(ByteSpan bytes, std::size_t offset, std::size_t width, ByteOrder order) {
  if (width == 0 || width > 8 || offset > bytes.size() || width > bytes.size() - offset) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) {
    const std::size_t at = order == ByteOrder::Little ? offset + width - 1 - i : offset + i;
    value = value << 8 | bytes[at];
  }
  return value;
}

double HalfToDouble(std::uint16_t bits) {
  const int sign = bits >> 15;
  const int exponent = (bits >> 10) & 0x1F;
  const int fraction = bits & 0x3FF;
  double magnitude;
  if (exponent == 0)
    magnitude = std::ldexp(fraction, -24);
  else if (exponent == 31)
    magnitude = fraction == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
  else
    magnitude = std::ldexp(fraction + 1024, exponent - 25);
  return sign ? -magnitude : magnitude;
}

std::vector<InspectorLine> InspectAt(ByteSpan bytes, std::size_t offset) {
  std::vector<InspectorLine> lines;
  const auto both = [&](const char* type, std::size_t width, auto format) {
    InspectorLine line{type, {}, {}};
    if (const auto v = ReadUnsigned(bytes, offset, width, ByteOrder::Little)) line.little = format(*v);
    if (const auto v = ReadUnsigned(bytes, offset, width, ByteOrder::Big)) line.big = format(*v);
    lines.push_back(std::move(line));
  };
  both("int8", 1, [](std::uint64_t v) { return Decimal(AsSigned<std::int8_t>(v) + 0); });
  both("uint8", 1, [](std::uint64_t v) { return Decimal(v); });
  both("int16", 2, [](std::uint64_t v) { return Decimal(AsSigned<std::int16_t>(v) + 0); });
  both("uint16", 2, [](std::uint64_t v) { return Decimal(v); });
  both("int32", 4, [](std::uint64_t v) { return Decimal(AsSigned<std::int32_t>(v)); });
  both("uint32", 4, [](std::uint64_t v) { return Decimal(v); });
  both("int64", 8, [](std::uint64_t v) { return Decimal(AsSigned<std::int64_t>(v)); });
  both("uint64", 8, [](std::uint64_t v) { return Decimal(v); });
  both("float16", 2, [](std::uint64_t v) { return FloatText(HalfToDouble(static_cast<std::uint16_t>(v))); });
  both("float32", 4, [](std::uint64_t v) { return FloatText(std::bit_cast<float>(static_cast<std::uint32_t>(v))); });
  both("float64", 8, [](std::uint64_t v) { return FloatText(std::bit_cast<double>(v)); });
  return lines;
}

std::optional<RecordPlace> RecordPlaceOf(std::size_t offset, std::size_t recordLength, std::size_t headerLength) {
  if (recordLength == 0 || offset < headerLength) return std::nullopt;
  return RecordPlace{(offset - headerLength) / recordLength, (offset - headerLength) % recordLength};
}

std::optional<ElementValue> ElementAt(ByteSpan bytes, std::size_t offset, std::size_t width, ByteOrder order,
                                      std::size_t headerLength) {
  const auto place = RecordPlaceOf(offset, width, headerLength);
  if (!place) return std::nullopt;
  const std::size_t start = offset - place->field;
  const auto value = ReadUnsigned(bytes, start, width, order);
  if (!value) return std::nullopt;
  return ElementValue{start, *value};
}

}  // namespace zelvo
