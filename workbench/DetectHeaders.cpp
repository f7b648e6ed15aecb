// The headers of common formats, read for the layout they state. Every field
// is read through Fields, which answers nothing for a read past the end; every
// count and offset is checked against the bytes there are before it is used.
#include "workbench/DetectHeaders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/Detect.h"

namespace zelvo {
namespace {

class Fields {
 public:
  Fields(ByteSpan data, bool bigEndian) : data_(data), bigEndian_(bigEndian) {}

  std::size_t size() const { return data_.size(); }

  std::optional<std::uint64_t> Unsigned(std::size_t pos, std::size_t length) const {
    if (pos > data_.size() || length > data_.size() - pos) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t k = bigEndian_ ? i : length - 1 - i;
      value = (value << 8) | data_[pos + k];
    }
    return value;
  }
  std::optional<std::uint32_t> U16(std::size_t pos) const { return Narrow(Unsigned(pos, 2)); }
  std::optional<std::uint32_t> U32(std::size_t pos) const { return Narrow(Unsigned(pos, 4)); }

  bool Matches(std::size_t pos, std::string_view text) const {
    return pos <= data_.size() && text.size() <= data_.size() - pos &&
           std::memcmp(data_.data() + pos, text.data(), text.size()) == 0;
  }

 private:
  static std::optional<std::uint32_t> Narrow(std::optional<std::uint64_t> v) {
    if (!v) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
  }
  ByteSpan data_;
  bool bigEndian_;
};

bool IsWidth(std::uint64_t w) { return w == 1 || w == 2 || w == 4 || w == 8; }

HeaderLayout Layout(std::uint64_t width, bool bigEndian, std::uint64_t distance, std::uint64_t row,
                    std::uint64_t header, std::string_view format) {
  LayoutGuess g;
  g.width = static_cast<std::uint8_t>(width);
  g.bigEndian = width > 1 && bigEndian;
  g.distance = static_cast<std::uint32_t>(distance);
  g.rowLength = static_cast<std::uint32_t>(row);
  g.headerLength = static_cast<std::uint32_t>(header);
  g.fromHeader = true;
  g.reason = DescribeLayout(g, "from the " + std::string(format) + " header");
  return {g, std::string(format)};
}

// Row lengths and distances a guess may state: what a recipe step can hold.
constexpr std::uint64_t kMaxCount = 0xFFFFFFFFu;

// .npy: magic, version, header length, then a Python dict with 'descr',
// 'fortran_order' and 'shape'.
std::optional<HeaderLayout> ReadNpy(ByteSpan data) {
  const Fields le(data, false);
  if (!le.Matches(0, "\x93NUMPY")) return std::nullopt;
  const auto major = le.Unsigned(6, 1);
  if (!major) return std::nullopt;
  const std::size_t lengthBytes = *major == 1 ? 2 : 4;
  if (*major < 1 || *major > 3) return std::nullopt;
  const auto length = le.Unsigned(8, lengthBytes);
  if (!length) return std::nullopt;
  const std::size_t start = 8 + lengthBytes;
  if (*length > data.size() - start) return std::nullopt;
  const std::string_view dict(reinterpret_cast<const char*>(data.data()) + start, *length);
  const std::size_t header = start + *length;

  auto valueOf = [&](std::string_view key) -> std::string_view {
    const std::size_t at = dict.find(key);
    if (at == std::string_view::npos) return {};
    std::size_t p = dict.find(':', at + key.size());
    if (p == std::string_view::npos) return {};
    ++p;
    while (p < dict.size() && dict[p] == ' ') ++p;
    return dict.substr(p);
  };
  const std::string_view descr = valueOf("'descr'");
  if (descr.size() < 5 || (descr[0] != '\'' && descr[0] != '"')) return std::nullopt;
  const char order = descr[1];
  const char kind = descr[2];
  if (order != '<' && order != '>' && order != '|' && order != '=') return std::nullopt;
  if (kind != 'i' && kind != 'u' && kind != 'f' && kind != 'b') return std::nullopt;
  std::uint64_t width = 0;
  std::size_t p = 3;
  for (; p < descr.size() && descr[p] >= '0' && descr[p] <= '9' && width < 100; ++p)
    width = width * 10 + (descr[p] - '0');
  if (p >= descr.size() || descr[p] != descr[0] || !IsWidth(width)) return std::nullopt;
  if (valueOf("'fortran_order'").starts_with("True")) return std::nullopt;

  const std::string_view shapeText = valueOf("'shape'");
  if (shapeText.empty() || shapeText[0] != '(') return std::nullopt;
  std::vector<std::uint64_t> shape;
  std::uint64_t n = 0;
  bool inNumber = false;
  for (std::size_t i = 1; i < shapeText.size(); ++i) {
    const char c = shapeText[i];
    if (c >= '0' && c <= '9') {
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      if (n > kMaxCount) return std::nullopt;
      inNumber = true;
    } else if (c == ',' || c == ')' || c == ' ') {
      if (inNumber) shape.push_back(n);
      n = 0;
      inNumber = false;
      if (c == ')') break;
      if (shape.size() > 32) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  std::uint64_t distance = 1;
  std::uint64_t row = 0;
  if (shape.size() >= 2) {
    const std::uint64_t last = shape.back();
    if (last >= 1 && last <= 16) {
      distance = last;
      if (shape.size() >= 3 && shape[shape.size() - 2] * last <= kMaxCount) row = shape[shape.size() - 2] * last;
    } else if (last > 16) {
      row = last;
    }
  }
  return Layout(width, order == '>', distance, row, header, ".npy");
}

// WAV: a RIFF file of chunks; "fmt " gives channels and bits, "data" the samples.
std::optional<HeaderLayout> ReadWav(ByteSpan data) {
  const Fields le(data, false);
  if (!le.Matches(0, "RIFF") || !le.Matches(8, "WAVE")) return std::nullopt;
  std::optional<std::uint32_t> channels, bits;
  std::size_t pos = 12;
  for (int chunk = 0; chunk < 64; ++chunk) {
    const auto size = le.U32(pos + 4);
    if (!size) return std::nullopt;
    const std::size_t body = pos + 8;
    if (le.Matches(pos, "fmt ")) {
      if (*size < 16) return std::nullopt;
      channels = le.U16(body + 2);
      bits = le.U16(body + 14);
      if (!channels || !bits) return std::nullopt;
    } else if (le.Matches(pos, "data")) {
      if (!channels || !bits || *channels == 0 || *channels > 256 || *bits == 0 || *bits % 8 != 0) return std::nullopt;
      const std::uint32_t sampleBytes = *bits / 8;
      if (IsWidth(sampleBytes)) return Layout(sampleBytes, false, *channels, 0, body, "WAV");
      return Layout(1, false, std::uint64_t{sampleBytes} * *channels, 0, body, "WAV");
    }
    if (*size > data.size() - std::min(data.size(), body)) return std::nullopt;
    pos = body + *size + (*size & 1);
  }
  return std::nullopt;
}

// PGM / PPM (P5, P6): width, height and maxval in text, then one white space.
std::optional<HeaderLayout> ReadNetpbm(ByteSpan data) {
  const Fields f(data, true);
  if (!f.Matches(0, "P5") && !f.Matches(0, "P6")) return std::nullopt;
  const bool colour = data[1] == '6';
  std::size_t pos = 2;
  std::array<std::uint64_t, 3> values{};
  for (std::uint64_t& value : values) {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else if (data[pos] == ' ' || data[pos] == '\t' || data[pos] == '\n' || data[pos] == '\r') {
        ++pos;
      } else {
        break;
      }
    }
    std::size_t digits = 0;
    for (; pos < data.size() && data[pos] >= '0' && data[pos] <= '9'; ++pos, ++digits) {
      value = value * 10 + (data[pos] - '0');
      if (value > kMaxCount) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
  }
  if (pos >= data.size()) return std::nullopt;
  ++pos;  // the one white space before the samples
  const auto [width, height, maxval] = values;
  if (width == 0 || height == 0 || maxval == 0 || maxval > 65535) return std::nullopt;
  const std::uint64_t channels = colour ? 3 : 1;
  if (width * channels > kMaxCount) return std::nullopt;
  return Layout(maxval > 255 ? 2 : 1, true, channels, width * channels, pos, colour ? "PPM" : "PGM");
}

// BMP with a BITMAPINFOHEADER (or a longer one), uncompressed; rows are padded
// to 4 bytes.
std::optional<HeaderLayout> ReadBmp(ByteSpan data) {
  const Fields le(data, false);
  if (!le.Matches(0, "BM")) return std::nullopt;
  const auto offset = le.U32(10), infoSize = le.U32(14), width = le.U32(18), planes = le.U16(26), bitCount = le.U16(28),
             compression = le.U32(30);
  if (!offset || !infoSize || !width || !planes || !bitCount || !compression) return std::nullopt;
  const std::int32_t signedWidth = static_cast<std::int32_t>(*width);
  if (*infoSize < 40 || *planes != 1 || signedWidth <= 0 || *offset < std::uint64_t{14} + *infoSize ||
      *offset > data.size())
    return std::nullopt;
  const bool bitFields = *compression == 3 && (*bitCount == 16 || *bitCount == 32);
  if (*compression != 0 && !bitFields) return std::nullopt;
  const std::uint64_t stride = (std::uint64_t{*width} * *bitCount + 31) / 32 * 4;
  if (stride > kMaxCount) return std::nullopt;
  switch (*bitCount) {
    case 8:
      return Layout(1, false, 1, stride, *offset, "BMP");
    case 16:
      return Layout(2, false, 1, stride / 2, *offset, "BMP");
    case 24:
      return Layout(1, false, 3, stride, *offset, "BMP");
    case 32:
      return Layout(1, false, 4, stride, *offset, "BMP");
    default:
      return std::nullopt;
  }
}

// TIFF: the first IFD of an uncompressed image in chunky order whose strips
// stand one after the other; the first strip's offset is the header.
std::optional<HeaderLayout> ReadTiff(ByteSpan data) {
  const Fields raw(data, false);
  const bool big = raw.Matches(0, std::string_view("MM\0*", 4));
  if (!big && !raw.Matches(0, std::string_view("II*\0", 4))) return std::nullopt;
  const Fields f(data, big);
  const auto ifd = f.U32(4);
  if (!ifd) return std::nullopt;
  const auto count = f.U16(*ifd);
  if (!count) return std::nullopt;

  struct Entry {
    std::uint32_t type = 0, count = 0;
    std::size_t at = 0;  // where the values stand
  };
  std::array<std::optional<Entry>, 7> entries;  // width, length, bits, compression, spp, offsets, counts
  constexpr std::array<std::uint32_t, 7> kTags{256, 257, 258, 259, 277, 273, 279};
  std::uint32_t planar = 1;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const std::size_t e = static_cast<std::size_t>(*ifd) + 2 + std::size_t{i} * 12;
    const auto tag = f.U16(e), type = f.U16(e + 2), n = f.U32(e + 4), inline_ = f.U32(e + 8);
    if (!tag || !type || !n || !inline_) return std::nullopt;
    const std::uint32_t typeSize = *type == 3 ? 2 : (*type == 4 ? 4 : 0);
    if (typeSize == 0) continue;
    Entry entry{*type, *n, std::uint64_t{*n} * typeSize <= 4 ? e + 8 : *inline_};
    if (entry.at > data.size() || std::uint64_t{*n} * typeSize > data.size() - entry.at) return std::nullopt;
    if (*tag == 284) planar = *f.Unsigned(entry.at, typeSize);
    for (std::size_t k = 0; k < kTags.size(); ++k)
      if (kTags[k] == *tag) entries[k] = entry;
  }
  auto value = [&](std::size_t k, std::uint32_t index) -> std::optional<std::uint64_t> {
    if (!entries[k] || index >= entries[k]->count) return std::nullopt;
    const std::uint32_t size = entries[k]->type == 3 ? 2 : 4;
    return f.Unsigned(entries[k]->at + std::size_t{index} * size, size);
  };
  const auto width = value(0, 0), bits = value(2, 0), compression = value(3, 0);
  const std::uint64_t spp = entries[4] ? value(4, 0).value_or(0) : 1;
  if (!width || !bits || !compression || *compression != 1 || planar != 1 || *width == 0 || spp == 0 || spp > 16)
    return std::nullopt;
  if (*bits % 8 != 0 || !IsWidth(*bits / 8) || !entries[5] || !entries[6] || entries[5]->count != entries[6]->count)
    return std::nullopt;
  for (std::uint32_t s = 1; s < spp; ++s)
    if (value(2, s) != bits) return std::nullopt;
  const auto first = value(5, 0);
  if (!first || *first > data.size()) return std::nullopt;
  std::uint64_t end = *first;
  for (std::uint32_t s = 0; s < entries[5]->count; ++s) {
    const auto offset = value(5, s), length = value(6, s);
    if (!offset || !length || *offset != end) return std::nullopt;
    end += *length;
  }
  if (end > data.size()) return std::nullopt;
  if (*width * spp > kMaxCount) return std::nullopt;
  return Layout(*bits / 8, big, spp, *width * spp, *first, "TIFF");
}

// FITS: cards of 80 characters in blocks of 2880 bytes, up to END; big-endian data.
std::optional<HeaderLayout> ReadFits(ByteSpan data) {
  const Fields f(data, true);
  if (!f.Matches(0, "SIMPLE  =")) return std::nullopt;
  constexpr std::size_t kCard = 80, kBlock = 2880;
  std::optional<std::int64_t> bitpix, naxis, naxis1;
  auto integer = [&](std::size_t card) -> std::optional<std::int64_t> {
    std::int64_t v = 0;
    bool negative = false, digits = false;
    for (std::size_t i = card + 10; i < card + 30; ++i) {
      const char c = static_cast<char>(data[i]);
      if (c == ' ' && !digits && !negative) continue;
      if (c == '-' && !digits && !negative) {
        negative = true;
      } else if (c >= '0' && c <= '9') {
        digits = true;
        v = v * 10 + (c - '0');
        if (v > 0xFFFFFFFFll) return std::nullopt;
      } else if (c == ' ' || c == '/') {
        break;
      } else {
        return std::nullopt;
      }
    }
    if (!digits) return std::nullopt;
    return negative ? -v : v;
  };
  for (std::size_t card = 0; kCard <= data.size() - card && card < 1000 * kBlock; card += kCard) {
    if (f.Matches(card, "END     ")) {
      const std::size_t header = (card / kBlock + 1) * kBlock;
      if (!bitpix || !naxis || *naxis < 1 || !naxis1 || *naxis1 < 1 || header > data.size()) return std::nullopt;
      const std::int64_t bytes = (*bitpix < 0 ? -*bitpix : *bitpix) / 8;
      if (*bitpix % 8 != 0 || !IsWidth(static_cast<std::uint64_t>(bytes))) return std::nullopt;
      return Layout(static_cast<std::uint64_t>(bytes), true, 1, *naxis >= 2 ? static_cast<std::uint64_t>(*naxis1) : 0,
                    header, "FITS");
    }
    if (f.Matches(card, "BITPIX  =")) bitpix = integer(card);
    if (f.Matches(card, "NAXIS   =")) naxis = integer(card);
    if (f.Matches(card, "NAXIS1  =")) naxis1 = integer(card);
  }
  return std::nullopt;
}

}  // namespace

std::string DescribeLayout(const LayoutGuess& g, std::string_view source) {
  std::string text = std::to_string(g.width) + "-byte ";
  if (g.width > 1) text += g.bigEndian ? "big-endian " : "little-endian ";
  text += "samples";
  if (g.distance > 1) text += ", " + std::to_string(g.distance) + " channels";
  if (g.rowLength > 0) text += ", rows of " + std::to_string(g.rowLength);
  if (g.distance == 0) text += ", bytes grouped by position";
  return text + " (" + std::string(source) + ")";
}

bool IsExecutable(ByteSpan data) {
  const auto starts = [data](std::size_t at, std::string_view magic) {
    return at <= data.size() && magic.size() <= data.size() - at &&
           std::memcmp(data.data() + at, magic.data(), magic.size()) == 0;
  };
  using namespace std::string_view_literals;
  if (starts(0, "\x7F" "ELF"sv)) return true;
  for (const std::string_view magic : {"\xFE\xED\xFA\xCE"sv, "\xFE\xED\xFA\xCF"sv, "\xCE\xFA\xED\xFE"sv, "\xCF\xFA\xED\xFE"sv})
    if (starts(0, magic)) return true;
  if (!starts(0, "MZ") || data.size() < 0x40) return false;
  std::size_t pe = 0;
  for (int b = 3; b >= 0; --b) pe = pe << 8 | data[0x3C + static_cast<std::size_t>(b)];
  return starts(pe, "PE\0\0"sv);
}

std::optional<HeaderLayout> ReadHeader(ByteSpan data) {
  for (auto* read : {ReadNpy, ReadWav, ReadNetpbm, ReadBmp, ReadTiff, ReadFits})
    if (auto header = read(data)) return header;
  return std::nullopt;
}

std::optional<LayoutGuess> ReadHeaderLayout(ByteSpan data) {
  if (auto header = ReadHeader(data)) return std::move(header->layout);
  return std::nullopt;
}

}  // namespace zelvo
