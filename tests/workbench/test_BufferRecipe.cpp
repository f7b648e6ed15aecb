// The recipe read back from a tagged buffer: printed, parsed and applied to the
// data it was made from, it gives the same bytes, for every method and for
// transforms across their parameters; and the reading stops, saying why, where
// a chain cannot be followed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/BufferRecipe.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

namespace zelvo {
namespace {

// Runs of a few letters: every classic method finds something to take.
Bytes Sample() {
  Bytes out;
  for (int i = 0; i < 12000; ++i) out.push_back(static_cast<std::uint8_t>('A' + (i / 6) * 7 % 26));
  return out;
}

// The steps of `recipe` over `data`, each through the encode step.
Bytes Apply(const std::string& recipe, ByteSpan data) {
  std::string error;
  const auto steps = ParseSteps(recipe, &error);
  EXPECT_TRUE(steps.has_value()) << recipe << ": " << error;
  if (!steps) return {};
  Bytes current(data.begin(), data.end());
  for (const MethodStep& step : *steps) {
    StepResult result = EncodeStep(step, current);
    EXPECT_TRUE(result.Ok()) << recipe << " at " << PrintMethodStep(step) << ": " << result.text;
    if (!result.Ok()) return {};
    current = std::move(result.bytes);
  }
  return current;
}

void ExpectReadBack(const std::string& recipe, const std::string& printed, ByteSpan data) {
  const Bytes encoded = Apply(recipe, data);
  ASSERT_FALSE(encoded.empty()) << recipe;
  const BufferRecipe read = RecipeOfTagged(encoded);
  EXPECT_TRUE(read.complete) << recipe << ": " << read.why;
  const std::string text = PrintBufferRecipe(read.recipe);
  EXPECT_EQ(text, printed) << recipe;
  EXPECT_EQ(Apply(text, data), encoded) << recipe << " read back as " << text;
}

TEST(BufferRecipe, EveryMethodAtItsDefaultsReadsBackAndReproducesTheBuffer) {
  const Bytes data = Sample();
  int methods = 0;
  for (const MethodRow& row : MethodTable()) {
    if (!row.menu.enabled || row.encode == nullptr || row.decode == nullptr) continue;
    const std::string step = PrintMethodStep(StepOf(row));
    // A back-end's level is not in its payload: it reads back as the bare name.
    const bool hasLevel = DefaultParams(row.cliName).level.has_value();
    ExpectReadBack(step, hasLevel ? std::string(row.cliName) : step, data);
    ++methods;
  }
  EXPECT_GE(methods, 26);
}

TEST(BufferRecipe, TransformParametersAndStacksReadBackCanonically) {
  const Bytes data = Sample();
  struct Case {
    std::string recipe;
    std::string printed;
  };
  const std::vector<Case> cases{
      {"delta:2:order=2,zlib", "delta:2:order=2,zlib"},
      {"grid:2:row=403:pred=gradient,transpose:2,zlib", "grid:2:row=403:pred=gradient,transpose:2,zlib"},
      {"delta:4:order=3:dist=3:be:head=7", "delta:4:order=3:dist=3:be:head=7"},
      {"DELTA:1:order=4", "delta:1:order=4"},
      {"delta:8:dist=5:le", "delta:8:dist=5"},
      {"xor:8:dist=2:head=5", "xor:8:dist=2:head=5"},
      {"xor:1", "xor:1"},
      {"bit-planes:4:head=3", "bit-planes:4:head=3"},
      {"bit-planes:8", "bit-planes:8"},
      {"transpose:3:head=10", "transpose:3:head=10"},
      {"transpose:255", "transpose:255"},
      {"grid:1:row=16:pred=paeth", "grid:1:row=16:pred=paeth"},
      {"grid:4:row=5:pred=left:be:head=2", "grid:4:row=5:pred=left:be:head=2"},
      {"grid:2:pred=up", "grid:2:row=1:pred=up"},
      {"grid:2:row=100:pred=average", "grid:2:row=100:pred=average"},
      // A header longer than the input is stated as the input's length.
      {"transpose:2:head=100000", "transpose:2:head=" + std::to_string(data.size())},
      {"branch-x86,rle", "branch-x86,rle"},
      {"rle,branch-arm64,zlib,delta:2", "rle,branch-arm64,zlib,delta:2"},
      {"0x61:4,50,50", "delta:4,zlib,zlib"},
  };
  for (const Case& c : cases) ExpectReadBack(c.recipe, c.printed, data);
}

TEST(BufferRecipe, ReadingStopsWhereTheChainCannotBeFollowed) {
  const BufferRecipe untagged = RecipeOfTagged(Sample());
  EXPECT_FALSE(untagged.complete);
  EXPECT_TRUE(untagged.recipe.empty());
  EXPECT_EQ(untagged.why, "no format tag");

  // A delta layer whose header states a width of 3, inside ZLib: the outer step
  // is kept, the one it cannot read is left out.
  Bytes badDelta = Tagged(MakeFormatType(0x61), Bytes(40, 0));
  badDelta[4] = 3;
  const Bytes wrapped = Apply("zlib", badDelta);
  const BufferRecipe outer = RecipeOfTagged(wrapped);
  EXPECT_FALSE(outer.complete);
  EXPECT_EQ(PrintBufferRecipe(outer.recipe), "zlib");
  EXPECT_EQ(outer.why, "Delta layer has a damaged parameter header");

  // A damaged layer still gives its own step.
  Bytes damaged = Apply("rle", Sample());
  damaged.resize(damaged.size() / 2);
  const BufferRecipe rle = RecipeOfTagged(damaged);
  EXPECT_EQ(PrintBufferRecipe(rle.recipe), "rle");
}

TEST(BufferRecipe, BackEndStepsWithoutTheirLevelPrintBare) {
  Recipe recipe{{"delta", DefaultParams("delta")}, {"zstd", {}}, {"xz", DefaultParams("xz")}};
  EXPECT_EQ(PrintBufferRecipe(recipe), "delta:2,zstd,xz:6");
}

}  // namespace
}  // namespace zelvo
