// The Python module's calls as plain C++ over the workbench layer: no Python
// object here, so that every rule stays the workbench's and the bindings only
// convert. Each call reads its input in place (a span over the caller's
// buffer), looks at `cancel` between steps and hands the engines the same flag,
// and reports a refusal by throwing a Failure that names the outcome.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ByteSink.h"
#include "core/CodecTypes.h"
#include "workbench/Detect.h"
#include "workbench/Explore.h"
#include "workbench/ExploreTable.h"
#include "workbench/StackSearch.h"

namespace zelvo::python {

// The exception classes of the module, one per kind of outcome.
enum class FailureKind { Refused, BadPayload, TooLarge, OutOfMemory, Cancelled };

struct Failure : std::runtime_error {
  Failure(FailureKind k, const std::string& text) : std::runtime_error(text), kind(k) {}
  FailureKind kind;
};

// The size limit and step bound one call runs under. The workbench keeps both
// process-wide, so calls with different limits take turns (LimitScope) while
// calls with the same limits run side by side.
struct Limits {
  std::size_t maxSize = 0;  // 0: the programs' default, 256 MiB
  int maxSteps = 0;         // 0: the programs' default
};

class LimitScope {
 public:
  LimitScope(const Limits& limits, const std::atomic<bool>& cancel);
  ~LimitScope();
  LimitScope(const LimitScope&) = delete;
  LimitScope& operator=(const LimitScope&) = delete;
};

// A recipe applied step after step, as the encode pipeline does; the last
// step's result is written into `out` (which starts empty).
void EncodeRecipe(const std::string& recipe, ByteSpan data, ByteSink& out, const std::atomic<bool>& cancel);
// The steps of a recipe (or one method by name or type byte) undone, the last
// step first, into `out` as above; each payload carries its own parameters.
void DecodeRecipe(const std::string& recipe, ByteSpan data, ByteSink& out, const std::atomic<bool>& cancel);

// How many steps `recipe` (or the method it names) has when every one of them
// passes over its data at about the speed of memory: a transform or Shuffle,
// whose codec writes into given storage and whose payload has no size rule.
// 0 when any step is another method, or the recipe does not parse.
std::size_t MemorySpeedSteps(const std::string& recipe);

struct Layer {
  std::uint8_t typeByte = 0;
  std::string method;
  std::size_t sizeBefore = 0;
  std::size_t sizeAfter = 0;
  bool failed = false;
  std::string error;  // why the layer failed
};

struct Peeled {
  Bytes bytes;  // the last step's result
  std::vector<Layer> layers;
  bool checksumRemoved = false;
};

// Automatic decoding: tags peeled while the data begins with a decodable one.
// `strict` throws for a chain that did not end well; otherwise the layers tell
// how far it went.
Peeled AutoDecode(ByteSpan data, bool removeChecksum, bool strict, const std::atomic<bool>& cancel);

// The experiment engine over one buffer, its rows in `zelvo bench`'s order.
struct ExploreCall {
  std::vector<std::string> backends;
  std::vector<std::string> stacks;
  int jobs = 0;
  bool sizesOnly = true;
  double minTime = 0.5;
  int runs = 1;
  std::string sort;  // a CSV column; empty: the default
  std::string file;  // the table's file column
};

struct ExploreOutput {
  std::vector<ExploreColumn> columns;
  std::vector<std::vector<std::string>> cells;  // per row, the CSV's texts
  std::string csv;                              // the rows as `zelvo bench --csv` writes them, no header
  std::string header;
};

ExploreOutput Explore(ByteSpan data, const ExploreCall& call, const std::atomic<bool>& cancel);

// The table's column names for these back-ends.
std::vector<std::string> ExploreColumns(const std::vector<std::string>& backends);

struct SearchCall {
  std::string backend = "zlib:9";
  int depth = 3;
  int beam = 4;
  std::size_t sample = 1 << 20;
  int jobs = 0;
};

SearchResult Search(ByteSpan data, const SearchCall& call, const std::atomic<bool>& cancel);

// The method that ends a chain for a back-end: its full name where the recipe
// grammar takes it ("zstd:19"), else its kind alone ("zlib").
std::string BackendMethod(const std::string& backend);

// The recipe that compress("auto") writes: the searched stack, then the
// back-end's method (the method the back-end's name or kind names).
std::string AutoRecipe(ByteSpan data, const SearchCall& call, const std::atomic<bool>& cancel);

DetectReport Detect(ByteSpan data);

// "none" for a stack without steps, else its canonical recipe.
std::string RecipeOf(const ExploreCandidate& stack);

}  // namespace zelvo::python
