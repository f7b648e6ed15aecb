// zelvo-workbench started where it can not show its window, or with an option
// it does not take: it says so and exits with a code, never by a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

struct Started {
  int exitCode = -1;  // 128 + the signal when it was ended by one
  std::string out;
  std::string err;
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the window's program with exactly `environment` (nothing inherited).
Started Start(std::vector<std::string> args, std::vector<std::string> environment) {
  const zelvo::testing::TempFolder folder("zelvo-workbench-start");
  const auto outPath = folder.Path() / "out";
  const auto errPath = folder.Path() / "err";
  args.insert(args.begin(), ZELVO_WORKBENCH_EXE);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(open("/dev/null", O_RDONLY), 0);
    dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
    dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
    execve(ZELVO_WORKBENCH_EXE, argv.data(), envp.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Started started;
  started.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  started.out = Slurp(outPath);
  started.err = Slurp(errPath);
  return started;
}

constexpr const char* kNoDisplay =
    "No display is available: the workbench window needs one (DISPLAY or WAYLAND_DISPLAY).\n"
    "The same pipelines run from the terminal: build/cli/zelvo --help\n";

}  // namespace

TEST(WorkbenchStart, WithoutADisplayItSaysSoAndExitsWithOne) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> environment;
  } cases[] = {
      {{}, {}},
      {{}, {"DISPLAY=", "WAYLAND_DISPLAY="}},
      {{"--max-size", "1G"}, {}},  // an option of ours with its value
      {{"-style", "fusion"}, {}},  // one of Qt's
      {{"--", "--bogus"}, {}},     // after "--" a file's name
  };
  for (const auto& c : cases) {
    const Started started = Start(c.args, c.environment);
    SCOPED_TRACE(c.args.empty() ? std::string("(no arguments)") : c.args.front());
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_EQ(started.err, kNoDisplay);
    EXPECT_EQ(started.out, "");
  }
}

TEST(WorkbenchStart, AnUnknownOptionGivesTheUsageAndExitsWithTwo) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::string named;
  } cases[] = {
      {{"--bogus"}, {}, "--bogus"},
      {{"-x", "file"}, {}, "-x"},
      // Refused before Qt starts, also where the window could show.
      {{"--bogus"}, {"QT_QPA_PLATFORM=offscreen"}, "--bogus"},
      {{"-platform", "offscreen", "--open", "f", "--nonsense"}, {}, "--nonsense"},
  };
  for (const auto& c : cases) {
    const Started started = Start(c.args, c.environment);
    SCOPED_TRACE(c.named);
    EXPECT_EQ(started.exitCode, 2);
    EXPECT_EQ(started.err.rfind("zelvo-workbench: unknown option " + c.named + "\nUsage: zelvo-workbench [FILE]\n", 0),
              0u)
        << started.err;
    EXPECT_EQ(started.out, "");
  }
}

TEST(WorkbenchStart, ADisplayThatCanNotBeReachedEndsWithOneAndQtsReason) {
  const Started started = Start({}, {"DISPLAY=:4093"});
  EXPECT_EQ(started.exitCode, 1);
  EXPECT_NE(started.err.find("no Qt platform plugin could be initialized"), std::string::npos) << started.err;
}
