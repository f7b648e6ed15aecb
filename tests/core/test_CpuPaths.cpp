// The choice between a fast loop and its plain loop: what the environment's mode
// names, which loop each mode takes, and that a timed choice runs both loops once
// and keeps its decision.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/CpuPaths.h"

using namespace zelvo;

namespace {

TEST(CpuPaths, ModeFromTheEnvironmentText) {
  EXPECT_EQ(CpuPathModeFromText(nullptr), CpuPathMode::Chosen);
  EXPECT_EQ(CpuPathModeFromText(""), CpuPathMode::Chosen);
  EXPECT_EQ(CpuPathModeFromText("portable"), CpuPathMode::Portable);
  EXPECT_EQ(CpuPathModeFromText("vector"), CpuPathMode::Vector);
  EXPECT_EQ(CpuPathModeFromText("every"), CpuPathMode::Every);
  EXPECT_EQ(CpuPathModeFromText("Portable "), CpuPathMode::Chosen);
}

int fastRuns = 0;
int plainRuns = 0;
bool fastAvailable = true;

CpuPathChoice testChoice(
    "test choice", "fastloop", [] { return fastAvailable; },
    [](bool fast) {
      // The fast loop is made plainly slower, so that the timing must pick the plain one.
      volatile std::uint64_t spin = 0;
      for (int i = 0; i < (fast ? 200000 : 10); ++i) spin = spin + static_cast<std::uint64_t>(i);
      ++(fast ? fastRuns : plainRuns);
    });

TEST(CpuPaths, EachModeTakesItsLoop) {
  const CpuPathMode before = CurrentCpuPathMode();
  SetCpuPathMode(CpuPathMode::Portable);
  EXPECT_FALSE(testChoice.Fast());
  EXPECT_FALSE(CpuUsesSsse3());
  EXPECT_FALSE(CpuUsesAvx2());
  SetCpuPathMode(CpuPathMode::Vector);
  EXPECT_FALSE(testChoice.Fast());
  EXPECT_EQ(CpuUsesSsse3(), CpuHasSsse3());
  EXPECT_EQ(CpuUsesAvx2(), CpuHasAvx2());
  SetCpuPathMode(CpuPathMode::Every);
  EXPECT_TRUE(testChoice.Fast());
  EXPECT_EQ(CpuUsesSsse3(), CpuHasSsse3());
  EXPECT_EQ(CpuUsesAvx2(), CpuHasAvx2());
  EXPECT_EQ(fastRuns + plainRuns, 0) << "no timing is needed when the mode decides";

  SetCpuPathMode(CpuPathMode::Chosen);
  EXPECT_FALSE(testChoice.Fast()) << "the slower loop was chosen";
  const int timedFast = fastRuns;
  const int timedPlain = plainRuns;
  EXPECT_GE(timedFast, 2);
  EXPECT_EQ(timedFast, timedPlain);
  EXPECT_FALSE(testChoice.Fast());
  EXPECT_EQ(fastRuns, timedFast) << "the choice is timed once";

  fastAvailable = false;
  SetCpuPathMode(CpuPathMode::Every);
  EXPECT_FALSE(testChoice.Fast()) << "a loop the processor cannot run is never taken";
  fastAvailable = true;
  SetCpuPathMode(before);
}

TEST(CpuPaths, TheReportNamesEveryChoice) {
  const auto lines = DescribeCpuPaths();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("test choice: ", 0) == 0 && line.find("fastloop") != std::string::npos;
  }));
}

}  // namespace
