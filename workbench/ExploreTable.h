// The rows of an experiment as a table: the columns that `zelvo bench --csv`,
// its JSON and the Explore window's export share, each cell's value (or none
// where a value does not exist, such as the ratio of a refused row), the sort
// order and the CSV and JSON text.
//
//   file,candidate,types,payload,tagged,ratio,accepted,reason,encode_mb_s,
//   decode_mb_s,round_trip, then per back-end B: B_size,B_ratio,B_vs_none_pct,B_mb_s
//
// Speeds are the fastest runs, which noise from other work on the machine can
// only slow down (as benchmark tools report them); JSON also carries the medians.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "workbench/Explore.h"

namespace zelvo {

// What a cell holds: text, a whole number or a measured number.
using CellValue = std::variant<std::string, long long, double, bool>;

struct ExploreColumn {
  std::string name;       // CSV header
  bool numeric = false;
  bool higherIsBetter = false;  // speeds: sorted fastest first
};

class ExploreTable {
 public:
  ExploreTable(std::string fileName, std::size_t fileSize, std::vector<BackendSpec> backends);

  const std::vector<ExploreColumn>& Columns() const { return columns_; }
  // The index of a column by its CSV name, or nothing.
  std::optional<std::size_t> ColumnIndex(const std::string& name) const;
  // The column the rows are sorted by unless asked otherwise: the first
  // back-end's size when there is one, else the tagged size.
  std::size_t DefaultSortColumn() const;

  // `none` is the row without a transform, for the differences (may be null).
  std::optional<CellValue> Cell(const ExploreRow& row, const ExploreRow* none, std::size_t column) const;
  // The cell as the CSV writes it (empty where there is no value).
  std::string CellText(const ExploreRow& row, const ExploreRow* none, std::size_t column) const;

  // Sorted by `column`: smaller first (faster first for speeds), rows without a
  // value last, ties in candidate order.
  std::vector<std::size_t> SortedOrder(const std::vector<ExploreRow>& rows, std::size_t column) const;

  std::string CsvHeader() const;
  std::string CsvLine(const ExploreRow& row, const ExploreRow* none) const;
  // One JSON object with the CSV's fields (numbers as numbers, empty as null)
  // and the median speeds.
  std::string JsonObject(const ExploreRow& row, const ExploreRow* none) const;

 private:
  std::string fileName_;
  std::size_t fileSize_;
  std::vector<BackendSpec> backends_;
  std::vector<ExploreColumn> columns_;
};

// The row of the "none" candidate, or null.
const ExploreRow* NoneRow(const std::vector<ExploreRow>& rows);

// A field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line break.
std::string CsvField(const std::string& text);
std::string JsonString(const std::string& text);

}  // namespace zelvo
