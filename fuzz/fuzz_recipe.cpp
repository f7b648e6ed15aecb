// The recipe parser on arbitrary text: it refuses or accepts without a crash,
// every refusal has its message, and an accepted recipe printed and parsed
// again gives the same steps and the same spelling.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/Recipe.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_recipe", nullptr};


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto recipe = ParseRecipe(text, &error);
  if (!recipe) {
    FUZZ_CHECK(error.starts_with("step "));
    return 0;
  }
  FUZZ_CHECK(!recipe->empty());
  const std::string printed = PrintRecipe(*recipe);
  std::string again_error;
  const auto again = ParseRecipe(printed, &again_error);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(*again == *recipe);
  FUZZ_CHECK(PrintRecipe(*again) == printed);
  return 0;
}
