#include "workbench/MethodStep.h"

namespace zelvo {

MethodStep StepOf(const MethodRow& row) { return {&row, DefaultParams(row.cliName)}; }

std::optional<MethodStep> BindStep(const MethodRow& row, const StepParams& params, std::string* error) {
  const auto complete = CompleteStep({std::string(row.cliName), params}, error);
  if (!complete) return std::nullopt;
  return MethodStep{&row, complete->params};
}

std::optional<std::vector<MethodStep>> ParseSteps(std::string_view recipe, std::string* error) {
  const auto parsed = ParseRecipe(recipe, error);
  if (!parsed) return std::nullopt;
  std::vector<MethodStep> steps;
  steps.reserve(parsed->size());
  for (std::size_t i = 0; i < parsed->size(); ++i) {
    const RecipeStep& step = (*parsed)[i];
    const MethodRow* row = FindMethodByName(step.method);
    std::string why;
    if (row == nullptr)
      why = "this build has no method \"" + step.method + "\"";
    else if (!row->menu.enabled)
      why = DisabledMethodText(*row);
    else if (row->encode == nullptr)
      why = std::string(row->methodName) + " is not available in this version";
    if (!why.empty()) {
      if (error != nullptr) *error = "step " + std::to_string(i + 1) + " \"" + PrintStep(step) + "\": " + why;
      return std::nullopt;
    }
    steps.push_back({row, step.params});
  }
  return steps;
}

Bytes EncodePayload(const MethodStep& step, ByteSpan input) {
  if (step.row->encodeWithParams != nullptr) return step.row->encodeWithParams(input, step.params);
  return step.row->encode(input, step.row->Tag());
}

std::string PrintMethodStep(const MethodStep& step) {
  return step.row == nullptr ? std::string() : PrintStep({std::string(step.row->cliName), step.params});
}

std::string PrintSteps(std::span<const MethodStep> steps) {
  std::string out;
  for (const MethodStep& step : steps) {
    if (!out.empty()) out += ',';
    out += PrintMethodStep(step);
  }
  return out;
}

}  // namespace zelvo
