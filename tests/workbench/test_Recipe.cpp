// The recipe grammar: canonical spellings of good recipes, the exact message of
// each refusal, and parse(print(r)) == r.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbench/Recipe.h"

namespace zelvo {
namespace {

struct Canonical {
  const char* text;
  const char* printed;
};

TEST(Recipe, GoodRecipesPrintCanonically) {
  const std::vector<Canonical> cases{
      {"grid:2:row=403:pred=gradient,transpose:2,zlib", "grid:2:row=403:pred=gradient,transpose:2,zlib"},
      {"grid:2", "grid:2:row=1:pred=gradient"},
      {"delta:2:order=2:dist=2:be:head=44", "delta:2:order=2:dist=2:be:head=44"},
      {"delta:head=44:be:dist=2:order=2:2", "delta:2:order=2:dist=2:be:head=44"},
      {"delta", "delta:2"},
      {"delta:8:order=1:dist=1:le:head=0", "delta:8"},
      {"DELTA:4:order=4", "delta:4:order=4"},
      {"transpose:255", "transpose:255"},
      {"transpose:4:head=10", "transpose:4:head=10"},
      {"xor", "xor:4"},
      {"xor:1:dist=3", "xor:1:dist=3"},
      {"bit-planes:8", "bit-planes:8"},
      {"bit-planes", "bit-planes:1"},
      {"grid:4:row=1:pred=0", "grid:4:row=1:pred=left"},
      {"grid:1:row=9:pred=3", "grid:1:row=9:pred=paeth"},
      {"grid:row=403:pred=average:be", "grid:2:row=403:pred=average:be"},
      {"grid:2:row=4294967295:pred=up", "grid:2:row=4294967295:pred=up"},
      {"branch-x86,branch-arm64", "branch-x86,branch-arm64"},
      {"zstd", "zstd:19"},
      {"zstd:1,zstd:22", "zstd:1,zstd:22"},
      {"xz:9e", "xz:9e"},
      {"xz", "xz:6"},
      {"xz:0", "xz:0"},
      {"brotli:0", "brotli:0"},
      {"brotli", "brotli:11"},
      {"rle,shuffle,flatter-64-fix,sort-swap,zlib", "rle,shuffle,flatter-64-fix,sort-swap,zlib"},
      {"50,0x01,0X02", "zlib,rle,shuffle"},
      {"60:4,0x61,72:5", "transpose:4,delta:2,brotli:5"},
      {"Zlib", "zlib"},
      {"delta:dist=007", "delta:2:dist=7"},
  };
  for (const Canonical& c : cases) {
    std::string error;
    const auto recipe = ParseRecipe(c.text, &error);
    ASSERT_TRUE(recipe.has_value()) << c.text << ": " << error;
    EXPECT_EQ(PrintRecipe(*recipe), c.printed) << c.text;
    const auto again = ParseRecipe(PrintRecipe(*recipe), nullptr);
    ASSERT_TRUE(again.has_value()) << c.printed;
    EXPECT_EQ(*again, *recipe) << c.printed;
  }
}

TEST(Recipe, ParsedStepsHoldEveryArgumentWithItsDefault) {
  const auto recipe = ParseRecipe("delta,grid:row=5,xz:9e,zstd,rle", nullptr);
  ASSERT_TRUE(recipe.has_value());
  ASSERT_EQ(recipe->size(), 5u);
  const StepParams& delta = (*recipe)[0].params;
  EXPECT_EQ(delta.width, 2);
  EXPECT_EQ(delta.order, 1);
  EXPECT_EQ(delta.distance, 1u);
  EXPECT_EQ(delta.bigEndian, 0);
  EXPECT_FALSE(delta.level.has_value());
  const StepParams& grid = (*recipe)[1].params;
  EXPECT_EQ(grid.width, 2);
  EXPECT_EQ(grid.rowLength, 5u);
  EXPECT_EQ(grid.predictor, std::optional<std::uint8_t>(4));
  EXPECT_EQ((*recipe)[2].params.level, 9);
  EXPECT_TRUE((*recipe)[2].params.extreme);
  EXPECT_EQ((*recipe)[3].params.level, 19);
  EXPECT_EQ((*recipe)[4].method, "rle");
  EXPECT_EQ((*recipe)[4].params, StepParams{});
}

TEST(Recipe, StepsBuiltInCodeWithZerosPrintTheirDefaults) {
  EXPECT_EQ(PrintStep({"delta", {}}), "delta:2");
  EXPECT_EQ(PrintStep({"xz", {}}), "xz:6");
  StepParams p;
  p.width = 2;
  p.distance = 3;
  p.bigEndian = 1;
  p.headerLength = 44;
  EXPECT_EQ(PrintStep({"delta", p}), "delta:2:dist=3:be:head=44");
  p.rowLength = 403;
  p.predictor = 1;
  EXPECT_EQ(PrintStep({"grid", p}), "grid:2:row=403:pred=up:be:head=44");
  EXPECT_EQ(PrintRecipe({}), "");
}

struct Refusal {
  const char* text;
  const char* error;
};

TEST(Recipe, BadRecipesAreRefusedWithWhatWasExpected) {
  const std::vector<Refusal> cases{
      {"", "step 1 \"\": empty step; expected a method name"},
      {"rle,,zlib", "step 2 \"\": empty step; expected a method name"},
      {"rle,", "step 2 \"\": nothing after the last comma; expected a method name"},
      {",rle", "step 1 \"\": empty step; expected a method name"},
      {":2", "step 1 \":2\": expected a method name before \":\""},
      {"zip", "step 1 \"zip\": unknown method \"zip\""},
      {"rle, zlib", "step 2 \" zlib\": unknown method \" zlib\""},
      {"99", "step 1 \"99\": unknown method \"99\""},
      {"rle:2", "step 1 \"rle:2\": rle takes no arguments"},
      {"zlib:9", "step 1 \"zlib:9\": zlib takes no arguments"},
      {"branch-x86:2", "step 1 \"branch-x86:2\": branch-x86 takes no arguments"},
      {"branch-arm64:be", "step 1 \"branch-arm64:be\": unknown option \"be\"; branch-arm64 takes no option"},
      {"rle,delta:3", "step 2 \"delta:3\": width must be 1, 2, 4 or 8"},
      {"grid:8:row=2", "step 1 \"grid:8:row=2\": width must be 1, 2 or 4"},
      {"transpose:1", "step 1 \"transpose:1\": width must be 2 to 255"},
      {"transpose:256", "step 1 \"transpose:256\": width must be 2 to 255"},
      {"delta:0", "step 1 \"delta:0\": width must be 1, 2, 4 or 8"},
      {"delta:2:4", "step 1 \"delta:2:4\": width given twice"},
      {"delta:2x", "step 1 \"delta:2x\": width must be a number, not \"2x\""},
      {"delta:99999999999", "step 1 \"delta:99999999999\": width must be 1, 2, 4 or 8"},
      {"delta:", "step 1 \"delta:\": an argument is empty; expected a number or an option"},
      {"delta:2:", "step 1 \"delta:2:\": an argument is empty; expected a number or an option"},
      {"delta::2", "step 1 \"delta::2\": an argument is empty; expected a number or an option"},
      {"delta:foo=1", "step 1 \"delta:foo=1\": unknown option \"foo\"; delta takes order=, dist=, be, le, head="},
      {"delta:row=3", "step 1 \"delta:row=3\": unknown option \"row\"; delta takes order=, dist=, be, le, head="},
      {"delta:fast", "step 1 \"delta:fast\": unknown option \"fast\"; delta takes order=, dist=, be, le, head="},
      {"xor:be", "step 1 \"xor:be\": unknown option \"be\"; xor takes dist=, head="},
      {"delta:order=5", "step 1 \"delta:order=5\": order must be 1 to 4"},
      {"delta:order=0", "step 1 \"delta:order=0\": order must be 1 to 4"},
      {"delta:order=1:order=2", "step 1 \"delta:order=1:order=2\": option \"order\" given twice"},
      {"delta:order=", "step 1 \"delta:order=\": option \"order\" has no value"},
      {"delta:order=-1", "step 1 \"delta:order=-1\": order must be a number, not \"-1\""},
      {"delta:dist=0", "step 1 \"delta:dist=0\": dist must be at least 1"},
      {"delta:dist=4294967296", "step 1 \"delta:dist=4294967296\": dist must be at most 4294967295"},
      {"delta:head=18446744073709551617",
       "step 1 \"delta:head=18446744073709551617\": head must be at most 4294967295"},
      {"delta:be:le", "step 1 \"delta:be:le\": byte order given twice"},
      {"delta:1:be", "step 1 \"delta:1:be\": a byte order needs a width of 2 or more"},
      {"grid:row=0", "step 1 \"grid:row=0\": row must be at least 1"},
      {"grid:row=4:pred=median",
       "step 1 \"grid:row=4:pred=median\": pred must be left, up, average, paeth, gradient or 0 to 4"},
      {"grid:row=4:pred=5", "step 1 \"grid:row=4:pred=5\": pred must be left, up, average, paeth, gradient or 0 to 4"},
      {"zstd:0", "step 1 \"zstd:0\": level must be 1 to 22"},
      {"zstd:23", "step 1 \"zstd:23\": level must be 1 to 22"},
      {"zstd:19e", "step 1 \"zstd:19e\": zstd has no extreme level (\"e\")"},
      {"xz:10e", "step 1 \"xz:10e\": level must be 0 to 9"},
      {"xz:9ee", "step 1 \"xz:9ee\": level must be a number, not \"9ee\""},
      {"brotli:12", "step 1 \"brotli:12\": level must be 0 to 11"},
  };
  for (const Refusal& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseRecipe(c.text, &error).has_value()) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  EXPECT_FALSE(ParseRecipe("zip", nullptr).has_value());
}

}  // namespace
}  // namespace zelvo
