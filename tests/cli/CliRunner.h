// Runs the built zelvo program with arguments, no shell in between, and
// collects its exit code and both output streams.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zelvo::testing {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The unprivileged account that permission tests run zelvo as when the tests
// themselves run as root (as CI does), so that file permissions apply.
inline constexpr uid_t kNobody = 65534;

// Runs zelvo as the unprivileged account when the tests run as root, else as
// ourselves. Output goes to files in `workDir`, which must be writable by it.
inline RunResult RunZelvoUnprivileged(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
  const auto outPath = workDir / ".stdout";
  const auto errPath = workDir / ".stderr";
  std::vector<std::string> all{ZELVO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
    execv(ZELVO_EXE, argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Runs zelvo with its address space limited to `limitBytes`, so that a test
// shows a command stays within that memory. Sanitizer builds reserve huge
// shadow areas, so there the limit is not set.
inline RunResult RunZelvoWithMemoryLimit(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                                         std::uint64_t limitBytes) {
  const auto outPath = workDir / ".stdout";
  const auto errPath = workDir / ".stderr";
  std::vector<std::string> all{ZELVO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  RunResult result;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
#if !defined(__SANITIZE_ADDRESS__) && !defined(ZELVO_SANITIZED)
    const rlimit limit{limitBytes, limitBytes};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)limitBytes;
#endif
    execv(ZELVO_EXE, argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

inline RunResult RunZelvo(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
  const auto outPath = workDir / ".stdout";
  const auto errPath = workDir / ".stderr";
  std::vector<std::string> all{ZELVO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  RunResult result;
  if (posix_spawn(&pid, ZELVO_EXE, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

}  // namespace zelvo::testing
