/*
 * Turns the rows of an experiment into typed cells and writes those as CSV, JSON or a sort order.
 * The constructor fixes the column list, the fixed columns first and then one group per back-end,
 * and the other methods address a column by its index in that list. Cell is the one place where a
 * column's value is worked out; CellText, SortedOrder and JsonObject go through it, so they agree
 * on which values are absent. The row without steps, found by NoneRow, is handed along as the
 * baseline of the percentage columns.
 */
#include "workbench/ExploreTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace zelvo {

namespace {

// The fixed columns, then four per back-end.
constexpr std::size_t kFile = 0, kCandidate = 1, kTypes = 2, kPayload = 3, kTagged = 4, kRatio = 5, kAccepted = 6,
                      kReason = 7, kEncode = 8, kDecode = 9, kRoundTrip = 10, kFixedCount = 11;
// Offsets inside one back-end's group, in the order in which the constructor appends the four
// columns. With two back-ends the second one's size is column 11 + 4 + 0 = 15.
constexpr std::size_t kSize = 0, kBackendRatio = 1, kVsNone = 2, kBackendSpeed = 3, kPerBackend = 4;

std::string Number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

ExploreTable::ExploreTable(std::string fileName, std::size_t fileSize, std::vector<BackendSpec> backends)
    : fileName_(std::move(fileName)), fileSize_(fileSize), backends_(std::move(backends)) {
  // Each name has to stand at the position of its index constant above, because Cell goes by the
  // index while the header goes by the name.
  columns_ = {{"file"},          {"candidate"},          {"types"},          {"payload", true},
              {"tagged", true},  {"ratio", true},        {"accepted"},       {"reason"},
              {"encode_mb_s", true, true}, {"decode_mb_s", true, true}, {"round_trip"}};
  // Reads the member, since the parameter of the same purpose has been moved from.
  for (const auto& b : backends_) {
    columns_.push_back({b.name + "_size", true});
    columns_.push_back({b.name + "_ratio", true});
    columns_.push_back({b.name + "_vs_none_pct", true});
    columns_.push_back({b.name + "_mb_s", true, true});
  }
}

std::optional<std::size_t> ExploreTable::ColumnIndex(const std::string& name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].name == name) return i;
  return std::nullopt;
}

std::size_t ExploreTable::DefaultSortColumn() const { return backends_.empty() ? kTagged : kFixedCount + kSize; }

std::optional<CellValue> ExploreTable::Cell(const ExploreRow& row, const ExploreRow* none, std::size_t column) const {
  auto ratio = [&](std::optional<std::size_t> size) -> std::optional<CellValue> {
    // An empty file has no ratio; the test also keeps zero out of the divisor.
    if (!size || fileSize_ == 0) return std::nullopt;
    return static_cast<double>(*size) / static_cast<double>(fileSize_);
  };
  auto count = [](std::optional<std::size_t> n) -> std::optional<CellValue> {
    if (!n) return std::nullopt;
    return static_cast<long long>(*n);
  };
  auto text = [](const std::string& s) -> std::optional<CellValue> {
    if (s.empty()) return std::nullopt;
    return s;
  };
  auto speed = [](const std::optional<Speed>& s) -> std::optional<CellValue> {
    if (!s) return std::nullopt;
    return s->fastest;
  };
  if (column < kFixedCount) {
    switch (column) {
      case kFile:
        return fileName_;
      case kCandidate:
        return row.candidate.name;
      case kTypes:
        return text(row.types);
      case kPayload:
        return count(row.payload);
      case kTagged:
        return count(row.tagged);
      case kRatio:
        return ratio(row.tagged);
      case kAccepted:
        // Until the sizes are done the verdict is absent rather than "no".
        if (!row.sizesDone) return std::nullopt;
        return row.accepted;
      case kReason:
        return text(row.reason);
      case kEncode:
        return speed(row.encode);
      case kDecode:
        return speed(row.decode);
      case kRoundTrip:
        return text(row.roundTrip);
    }
    return std::nullopt;
  }
  // Column 16 gives (16 - 11) / 4 = 1 with remainder 1, which is the ratio of the second back-end.
  const std::size_t b = (column - kFixedCount) / kPerBackend;
  // A row may hold fewer back-end results than the table has columns for; those cells are absent.
  if (b >= row.backends.size()) return std::nullopt;
  const BackendCell& cell = row.backends[b];
  switch ((column - kFixedCount) % kPerBackend) {
    case kSize:
      return count(cell.size);
    case kBackendRatio:
      return ratio(cell.size);
    case kVsNone: {
      // The order of the tests matters: pointer, index and optional are checked before the
      // baseline size is read, and a baseline of 0 would end up as the divisor.
      if (!cell.size || none == nullptr || b >= none->backends.size() || !none->backends[b].size ||
          *none->backends[b].size == 0)
        return std::nullopt;
      const double base = static_cast<double>(*none->backends[b].size);
      // Negative means smaller than the baseline: 900 bytes against 1000 give 100 * (900 - 1000) /
      // 1000 = -10.
      return 100.0 * (static_cast<double>(*cell.size) - base) / base;
    }
    case kBackendSpeed:
      return speed(cell.speed);
  }
  return std::nullopt;
}

std::string ExploreTable::CellText(const ExploreRow& row, const ExploreRow* none, std::size_t column) const {
  const auto value = Cell(row, none, column);
  if (!value) return "";
  if (const auto* s = std::get_if<std::string>(&*value)) return *s;
  if (const auto* n = std::get_if<long long>(&*value)) return std::to_string(*n);
  if (const auto* yes = std::get_if<bool>(&*value)) return *yes ? "yes" : "no";
  const double d = std::get<double>(*value);
  const std::string& name = columns_[column].name;
  // The suffixes set in the constructor choose the precision, so renaming a column there can
  // change its digits here. What is left for the last format are the ratios.
  if (name.ends_with("_mb_s")) return Number(d, "%.1f");
  if (name.ends_with("_pct")) return Number(d, "%.3f");
  return Number(d, "%.6f");
}

// Returns indices into `rows` and leaves the rows where they are: sizes 30, absent and 10 give the
// order 2, 0, 1.
std::vector<std::size_t> ExploreTable::SortedOrder(const std::vector<ExploreRow>& rows, std::size_t column) const {
  const ExploreRow* none = NoneRow(rows);
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), 0);
  const bool descending = column < columns_.size() && columns_[column].higherIsBetter;
  auto key = [&](std::size_t i) { return Cell(rows[i], none, column); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const auto ka = key(a);
    const auto kb = key(b);
    // Tested before the direction is looked at, so absent values go last in descending columns
    // too. Two absent values compare as equal, which the sort needs for a consistent order.
    if (!ka || !kb) return ka.has_value() && !kb.has_value();
    auto asDouble = [](const CellValue& v) -> std::optional<double> {
      if (const auto* n = std::get_if<long long>(&v)) return static_cast<double>(*n);
      if (const auto* d = std::get_if<double>(&v)) return *d;
      if (const auto* yes = std::get_if<bool>(&v)) return *yes ? 0.0 : 1.0;  // accepted rows first
      return std::nullopt;
    };
    const auto da = asDouble(*ka);
    const auto db = asDouble(*kb);
    if (da && db) return descending ? *da > *db : *da < *db;
    // A column yields the same type for each row, so keys that are not numeric are both text here.
    return std::get<std::string>(*ka) < std::get<std::string>(*kb);
  });
  return order;
}

std::string ExploreTable::CsvHeader() const {
  std::string line;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(columns_[i].name);
  }
  return line + "\n";
}

std::string ExploreTable::CsvLine(const ExploreRow& row, const ExploreRow* none) const {
  std::string line;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(CellText(row, none, i));
  }
  return line + "\n";
}

std::string ExploreTable::JsonObject(const ExploreRow& row, const ExploreRow* none) const {
  std::string json = "{";
  auto add = [&](const std::string& name, const std::string& value) {
    // More than the opening brace means that a member has been written already.
    if (json.size() > 1) json += ", ";
    json += JsonString(name) + ": " + value;
  };
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const auto value = Cell(row, none, i);
    // Numbers reach the last branch and go through CellText, so they carry the same digits as in
    // the CSV.
    if (!value) add(columns_[i].name, "null");
    else if (const auto* s = std::get_if<std::string>(&*value)) add(columns_[i].name, JsonString(*s));
    else if (const auto* yes = std::get_if<bool>(&*value)) add(columns_[i].name, *yes ? "true" : "false");
    else add(columns_[i].name, CellText(row, none, i));
  }
  auto median = [&](const std::string& name, const std::optional<Speed>& s) {
    add(name, s ? Number(s->median, "%.1f") : "null");
  };
  median("encode_median_mb_s", row.encode);
  median("decode_median_mb_s", row.decode);
  // A back-end the row has no result for shows null in its columns above but gets no median
  // member.
  for (std::size_t b = 0; b < backends_.size() && b < row.backends.size(); ++b)
    median(backends_[b].name + "_median_mb_s", row.backends[b].speed);
  return json + "}";
}

const ExploreRow* NoneRow(const std::vector<ExploreRow>& rows) {
  // The row is recognised by its empty steps, not by its name. The pointer leads into `rows` and
  // holds only while that vector is unchanged.
  for (const auto& r : rows)
    if (r.candidate.steps.empty()) return &r;
  return nullptr;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside the field is doubled: a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  // As unsigned values, bytes from 0x80 up stay clear of the control character test below and are
  // copied unchanged; as negative chars they would be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace zelvo
