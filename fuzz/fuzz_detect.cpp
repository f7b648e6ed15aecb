// Layout detection on arbitrary bytes: the file headers it reads (.npy, WAV,
// PGM/PPM, BMP, TIFF, FITS) are untrusted, so every input ends in a report
// without a crash or a read outside the data, and every guess it gives is a
// step the recipe parser takes, with a header no longer than the data.
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/Detect.h"
#include "workbench/Recipe.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_detect", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  const fuzz::CostBound bound;
  const DetectReport report = DetectLayout(ByteSpan(data, size));
  FUZZ_CHECK(report.guesses.size() <= kMaxGuesses);
  for (const LayoutGuess& guess : report.guesses) {
    FUZZ_CHECK(guess.headerLength <= size);
    FUZZ_CHECK(!guess.reason.empty());
    std::string error;
    FUZZ_CHECK(ParseRecipe(PrintStep(guess.Step()), &error).has_value());
  }
  return 0;
}
