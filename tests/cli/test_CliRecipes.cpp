// Recipes on the command line: `zelvo encode RECIPE` and --recipe-file write
// what the encode steps make, refusals name the step, decode reads a method's
// parameters from the payload, and what `search` and `bench` print is a recipe
// that `zelvo encode` reproduces.
#include <gtest/gtest.h>

#include "tests/cli/CliRunner.h"
#include "tests/support/FolderTest.h"
#include "workbench/MethodStep.h"
#include "workbench/Steps.h"

namespace fs = std::filesystem;
using zelvo::testing::RunZelvo;
using zelvo::testing::Slurp;

namespace zelvo {
namespace {

class CliRecipes : public zelvo::testing::FolderTest {
 protected:
  CliRecipes() : FolderTest("zelvo-cli-recipes") {}
};

// 16-bit samples with runs: every step below accepts it.
std::string Samples() {
  std::string s;
  for (int i = 0; s.size() < 30'000; ++i) {
    const int v = 1000 + 40 * ((i / 16) % 50);
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
  }
  return s;
}

// The encode steps of the workbench over `data`, one after the other.
std::string Expected(const std::string& recipe, const std::string& data) {
  const auto steps = ParseSteps(recipe, nullptr);
  if (!steps) return "(no recipe)";
  Bytes current(data.begin(), data.end());
  for (const MethodStep& step : *steps) {
    StepResult r = EncodeStep(step, current);
    if (!r.Ok()) return "(refused)";
    current = std::move(r.bytes);
  }
  return std::string(current.begin(), current.end());
}

TEST_F(CliRecipes, GoodRecipesWriteTheEncodeStepsBytesAndNameEachStep) {
  const std::string data = Samples();
  const auto in = Write("in.bin", data);
  struct Case {
    const char* recipe;
    const char* verbose;  // the steps as -v names them
  };
  const Case cases[] = {
      {"delta:2:order=2", "delta:2:order=2: 30000 -> "},
      {"grid:2:row=403:pred=gradient,transpose:2,zlib", "transpose:2: 30016 -> "},
      {"DELTA:4:be:dist=2,0x50", "delta:4:dist=2:be: 30000 -> "},
      {"delta:2,rle,zlib", "rle: 30016 -> "},
      {"zlib", "zlib: 30000 -> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const auto r = RunZelvo({"encode", "-v", "-f", c.recipe, in, Path("out")}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Slurp(Path("out")) == Expected(c.recipe, data));
    EXPECT_NE(r.err.find(c.verbose), std::string::npos) << r.err;
  }
}

TEST_F(CliRecipes, BadRecipesAreRefusedWithTheStepNamed) {
  const auto in = Write("in.bin", Samples());
  struct Case {
    const char* recipe;
    int exitCode;
    const char* err;
  };
  const Case cases[] = {
      // A single name is refused as it always was.
      {"nope", 2, "zelvo: unknown method \"nope\" (see zelvo methods)\n"},
      {"x100-hybrid", 1, "zelvo: X100 Hybrid (x100-hybrid) is disabled in this version and can not be used\n"},
      {"delta:3", 2, "zelvo: step 1 \"delta:3\": width must be 1, 2, 4 or 8 (see zelvo methods)\n"},
      {"zlib,nope", 2, "zelvo: step 2 \"nope\": unknown method \"nope\" (see zelvo methods)\n"},
      {"delta:2:order=5,zlib", 2, "zelvo: step 1 \"delta:2:order=5\": order must be 1 to 4 (see zelvo methods)\n"},
      {"zlib:9", 2, "zelvo: step 1 \"zlib:9\": zlib takes no arguments (see zelvo methods)\n"},
      {"rle,", 2, "zelvo: step 2 \"\": nothing after the last comma; expected a method name (see zelvo methods)\n"},
      {"rle,sliding-window", 1,
       "zelvo: step 2 \"sliding-window\": Sliding Window (sliding-window) is disabled in this version and can not be "
       "used\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    const auto r = RunZelvo({"encode", c.recipe, in, Path("x")}, dir);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(Path("x")));
  }
}

TEST_F(CliRecipes, RecipeFileHoldsOneRecipeBetweenCommentsAndBlankLines) {
  const std::string data = Samples();
  const auto in = Write("in.bin", data);
  const auto good = Write("good.recipe", "# samples of two bytes\n\n   delta:2:order=2,zlib  \r\n# end\n");
  const auto r = RunZelvo({"encode", "--recipe-file", good, in, Path("out")}, dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(Slurp(Path("out")) == Expected("delta:2:order=2,zlib", data));
  // With -o DIR every FILE is encoded by the recipe of the file.
  const auto batch = RunZelvo({"encode", "--recipe-file", good, in, "-o", Path("enc")}, dir);
  ASSERT_EQ(batch.exitCode, 0) << batch.err;
  EXPECT_TRUE(Slurp(Path("enc/in.bin.zlv")) == Expected("delta:2:order=2,zlib", data));

  struct Case {
    std::string file;
    std::string err;
  };
  const Case cases[] = {
      {Write("empty.recipe", "# nothing\n\n"),
       "zelvo: " + Path("empty.recipe") + ": no recipe in the file (only blank lines and # comments)\n"},
      {Write("two.recipe", "rle\n# between\nzlib\n"),
       "zelvo: " + Path("two.recipe") + " line 3: a second recipe; a recipe file holds one (join the steps with commas)\n"},
      {Write("bad.recipe", "rle,delta:0\n"), "zelvo: step 2 \"delta:0\": width must be 1, 2, 4 or 8 (see zelvo methods)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto bad = RunZelvo({"encode", "--recipe-file", c.file, in, Path("x")}, dir);
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_EQ(bad.err, c.err);
  }
  const auto missing = RunZelvo({"encode", "--recipe-file", Path("missing"), in, Path("x")}, dir);
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.err.rfind("zelvo: " + Path("missing") + ": ", 0), 0u) << missing.err;
  EXPECT_FALSE(fs::exists(Path("x")));
}

TEST_F(CliRecipes, DecodeReadsTheParametersFromThePayload) {
  const std::string data = Samples();
  const auto in = Write("in.bin", data);
  for (const char* recipe : {"delta:4:order=3:dist=3:be:head=5", "grid:2:row=403:pred=paeth", "transpose:3"}) {
    SCOPED_TRACE(recipe);
    ASSERT_EQ(RunZelvo({"encode", "-f", recipe, in, Path("enc")}, dir).exitCode, 0);
    const std::string method = std::string(recipe).substr(0, std::string(recipe).find(':'));
    const auto r = RunZelvo({"decode", "-f", method, Path("enc"), Path("back")}, dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Slurp(Path("back")) == data);
  }
  ASSERT_EQ(RunZelvo({"encode", "-f", "delta:8", in, Path("enc")}, dir).exitCode, 0);
  EXPECT_EQ(RunZelvo({"decode", "-f", "61", Path("enc"), Path("back")}, dir).exitCode, 0);
  EXPECT_TRUE(Slurp(Path("back")) == data);

  const auto withArguments = RunZelvo({"decode", "delta:8", Path("enc"), Path("x")}, dir);
  EXPECT_EQ(withArguments.exitCode, 2);
  EXPECT_EQ(withArguments.err, "zelvo: decode takes the method alone (delta); the parameters are read from the payload\n");
  const auto stack = RunZelvo({"decode", "delta,zlib", Path("enc"), Path("x")}, dir);
  EXPECT_EQ(stack.exitCode, 2);
  EXPECT_EQ(stack.err, "zelvo: decode undoes one method; give one (delta), or use zelvo auto-decode to undo a stack\n");
  EXPECT_FALSE(fs::exists(Path("x")));
}

// The winner that search prints, with ZLib on top, is what --apply wrote.
TEST_F(CliRecipes, SearchWinnerIsARecipeThatEncodeReproduces) {
  const auto in = Write("in.bin", Samples());
  const auto applied = RunZelvo({"search", "--depth", "2", "--sample", "65536", "--apply", Path("won"), in}, dir);
  ASSERT_EQ(applied.exitCode, 0) << applied.err;
  const std::size_t at = applied.out.find("winner: ");
  ASSERT_NE(at, std::string::npos) << applied.out;
  const std::size_t end = applied.out.find(", verified", at);
  ASSERT_NE(end, std::string::npos) << applied.out;
  const std::string winner = applied.out.substr(at + 8, end - at - 8);
  ASSERT_NE(winner, "none") << applied.out;
  const std::string recipe = winner + ",zlib";
  const auto again = RunZelvo({"encode", recipe, in, Path("again")}, dir);
  ASSERT_EQ(again.exitCode, 0) << recipe << ": " << again.err;
  EXPECT_TRUE(Slurp(Path("again")) == Slurp(Path("won"))) << recipe;
}

TEST_F(CliRecipes, BenchNamesEachStackByItsCanonicalRecipe) {
  const auto in = Write("in.bin", Samples());
  const auto r = RunZelvo({"bench", "--sizes-only", "--csv", "--stack", "DELTA:2:order=1,0x50", "--stack",
                           "grid:row=403", in},
                          dir);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(",\"delta:2,zlib\","), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(",grid:2:row=403:pred=gradient,"), std::string::npos) << r.out;
}

TEST_F(CliRecipes, MethodsListTheParametersAndTheirDefaults) {
  const auto r = RunZelvo({"methods"}, dir);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("delta:W order=1..4 dist>=1 be|le head= (W 1, 2, 4 or 8; defaults W=2 order=1 dist=1 le "
                       "head=0)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("grid:W row>=1 pred=left|up|average|paeth|gradient be|le head= (W 1, 2 or 4; defaults W=2 "
                       "row=1 pred=gradient le head=0)\n"),
            std::string::npos);
}

}  // namespace
}  // namespace zelvo
