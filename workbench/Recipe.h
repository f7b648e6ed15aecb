// Recipes: chains of method steps written as text, with one parser and one
// printer that every front end and report uses.
//
// Grammar (docs/recipes.md has the same, with examples):
//   recipe   = step { "," step }
//   step     = method { ":" argument }
//   method   = a method's command-line name (lower or upper case: "rle",
//              "zlib", "delta", "xz") or its type byte in hexadecimal
//              ("50", "0x50")
//   argument = number        the width in bytes of a transform
//                            ("transpose:4"), the level of a back-end
//                            ("zstd:19"); "xz:9e" is level 9, extreme
//            | key "=" value a named option: order=, dist=, row=, pred=, head=
//            | "be" | "le"   the byte order of the elements
// Which method takes which argument, their ranges and defaults, is the table
// in Recipe.cpp; a classic method takes no argument. Numbers are decimal, at
// most 4294967295. There is no space anywhere in a recipe.
//
// Canonical form, as PrintRecipe writes it: the method's command-line name,
// the width or level always, then the options that differ from their defaults
// in a fixed order (order, dist, row, pred, byte order, head):
//   "delta:2:order=2:dist=2:be:head=44", "grid:2:row=403", "xz:9e", "zlib".
// ParseRecipe(PrintRecipe(r)) == r for every parsed r, and
// PrintRecipe(ParseRecipe(t)) is the canonical spelling of t.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvo {

// The arguments of one step. A parsed step holds every argument its method
// takes with the default filled in, and zero (or nothing) in the others; in a
// step built by code, zero (or nothing) stands for the method's default.
struct StepParams {
  std::optional<int> level;        // back-ends: zstd 1..22, xz 0..9, brotli 0..11
  bool extreme = false;            // xz only: "xz:9e"
  std::uint8_t width = 0;          // bytes per element of a transform
  std::uint8_t order = 0;          // delta: 1..4, the number of differences taken
  std::uint8_t bigEndian = 0;      // 1: elements are read most significant byte first
  std::uint32_t distance = 0;      // delta, xor: the earlier element used, in elements
  std::uint32_t headerLength = 0;  // bytes at the start left as they are
  std::uint32_t rowLength = 0;     // grid: elements per row (required)
  // grid: 0 left, 1 up, 2 average, 3 paeth, 4 gradient
  std::optional<std::uint8_t> predictor;

  bool operator==(const StepParams&) const = default;
};

struct RecipeStep {
  std::string method;  // the method's command-line name, lower case
  StepParams params;

  bool operator==(const RecipeStep&) const = default;
};

using Recipe = std::vector<RecipeStep>;

// The steps of `text`, or nothing with one line in *error (when given) that
// names the step, its number and what was expected:
//   step 2 "delta:3": width must be 1, 2, 4 or 8
// Never throws for any input text other than on memory exhaustion.
std::optional<Recipe> ParseRecipe(std::string_view text, std::string* error);

// The canonical spelling of a step or a recipe (see above). A step whose
// method the parser does not know is written as its method name alone.
std::string PrintStep(const RecipeStep& step);
std::string PrintRecipe(const Recipe& recipe);

// The parameters of `method` at its defaults; a method that takes none gives
// all zero.
StepParams DefaultParams(std::string_view method);

// A step built by code made complete: zero (or nothing) replaced by the
// method's default, every value checked as the parser checks it. Nothing, with
// the parser's message in *error, when a value is out of range.
std::optional<RecipeStep> CompleteStep(const RecipeStep& step, std::string* error);

// What a method's arguments are, as `zelvo methods` lists them: `syntax` the
// form of a step ("delta:W order=1..4 dist>=1 be|le head=", "xz:L[e]"),
// `defaults` the range of its number and every default ("W 1, 2, 4 or 8;
// defaults W=2 order=1 dist=1 le head=0"). Both empty for a method that takes
// no argument or that the parser does not know.
struct ArgumentText {
  std::string syntax;
  std::string defaults;
};
ArgumentText DescribeArguments(std::string_view method);

// The names of the grid predictors, by their number: "left" .. "gradient".
std::string_view PredictorName(std::uint8_t predictor);
inline constexpr std::uint8_t kPredictorCount = 5;

// What a step's bare number is: nothing, a transform's width, a back-end's level.
enum class PositionalKind { None, Width, Level };

// What one parameterised method takes, as the parser checks it, for a front end
// that asks for the values (the window's dialog): the bare number's allowed
// values and default, which named options it takes and their defaults. The
// ranges of the options are the parser's: order 1..kMaxOrder, dist and row at
// least 1, head any number; every value at most 4294967295.
struct MethodArgumentsInfo {
  std::string_view method;  // the command-line name, "delta"
  PositionalKind positional = PositionalKind::None;
  std::vector<int> allowed;  // every allowed width or level, ascending; empty for None
  int byDefault = 0;         // the width or level a step without one gets
  bool extreme = false;      // the level may be followed by "e" (xz)
  bool order = false;
  bool distance = false;
  bool row = false;
  bool predictor = false;
  bool byteOrder = false;
  bool header = false;
  std::uint8_t defaultOrder = 0;
  std::uint32_t defaultDistance = 0;
  std::uint8_t defaultPredictor = 0;

  // True when a step of the method can differ from its defaults at all.
  bool TakesAny() const {
    return positional != PositionalKind::None || order || distance || row || predictor || byteOrder || header;
  }
};
inline constexpr std::uint8_t kMaxOrder = 4;

// The arguments of `method` (its command-line name in any case, or its type
// byte in hexadecimal), or nothing for a method outside the parser's table of
// arguments (every classic method). The branch filters are in that table and
// take nothing: TakesAny() is false for them.
std::optional<MethodArgumentsInfo> ArgumentsOf(std::string_view method);

}  // namespace zelvo
