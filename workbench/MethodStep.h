// A method bound to its parameters: one step of a chain as the pipelines run
// it. A recipe's text becomes steps here, so that every front end resolves a
// method's row once and hands the step down.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/MethodTable.h"
#include "workbench/Recipe.h"

namespace zelvo {

struct MethodStep {
  const MethodRow* row = nullptr;
  // Complete (CompleteStep): every parameter the method takes, defaults filled in;
  // all zero for a method without parameters.
  StepParams params;

  const MethodRow* operator->() const { return row; }
  const MethodRow& operator*() const { return *row; }
  bool operator==(const MethodStep& other) const { return row == other.row && params == other.params; }
};

// The row at its default parameters.
MethodStep StepOf(const MethodRow& row);

// The step of a row with the parameters given (zero: the default), or nothing
// with the reason in *error when a value is out of range.
std::optional<MethodStep> BindStep(const MethodRow& row, const StepParams& params, std::string* error);

// The steps of a recipe's text. Refused, with one line in *error: a parse
// error (the parser's own message), a method whose submenu is disabled, a
// method without an encoder in this build.
std::optional<std::vector<MethodStep>> ParseSteps(std::string_view recipe, std::string* error);

// The step's encoder alone, its payload without the tag (no size rule, no
// limit: for timing runs whose inputs already passed EncodeStep).
Bytes EncodePayload(const MethodStep& step, ByteSpan input);

// The canonical recipe of one step or of a chain ("delta:2:order=2,zlib").
std::string PrintMethodStep(const MethodStep& step);
std::string PrintSteps(std::span<const MethodStep> steps);

}  // namespace zelvo
