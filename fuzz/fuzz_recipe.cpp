// The recipe parser on arbitrary text: it refuses or accepts without a crash,
// every refusal has its message, and an accepted recipe printed and parsed
// again gives the same steps and the same spelling. The same holds for the
// steps the pipelines run (ParseSteps, PrintSteps), which accept no more than
// the parser: every step they give is a complete step of an enabled row.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/MethodStep.h"
#include "workbench/Recipe.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_recipe", nullptr};


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto recipe = ParseRecipe(text, &error);
  std::string stepsError;
  const auto steps = ParseSteps(text, &stepsError);
  if (!recipe) {
    FUZZ_CHECK(error.starts_with("step "));
    FUZZ_CHECK(!steps.has_value());
    FUZZ_CHECK(!stepsError.empty());
    return 0;
  }
  if (!steps) {
    FUZZ_CHECK(!stepsError.empty());
  } else {
    FUZZ_CHECK(steps->size() == recipe->size());
    const std::string printedSteps = PrintSteps(*steps);
    std::string againError;
    const auto again = ParseSteps(printedSteps, &againError);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *steps);
    FUZZ_CHECK(PrintSteps(*again) == printedSteps);
  }
  FUZZ_CHECK(!recipe->empty());
  const std::string printed = PrintRecipe(*recipe);
  std::string againError;
  const auto again = ParseRecipe(printed, &againError);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *recipe);
  FUZZ_CHECK(PrintRecipe(*again) == printed);
  return 0;
}
