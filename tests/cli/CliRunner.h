// Runs the built zelvo program with arguments, no shell in between, and
// collects its exit code and both output streams.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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
  double seconds = 0;          // wall-clock time of the run
  double cpuSeconds = 0;       // processor time of the run (user and system), steady under load
  std::uint64_t peakBytes = 0;  // the process's peak resident memory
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

struct RunLimits {
  bool unprivileged = false;       // as kNobody when the tests run as root
  std::uint64_t memoryBytes = 0;   // address-space limit; 0 for none
};

// Standard input is /dev/null; the output streams go to files in `workDir`,
// which must be writable by the account zelvo runs as.
inline RunResult RunZelvoLimited(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                                 const RunLimits& limits) {
  const auto outPath = workDir / ".stdout";
  const auto errPath = workDir / ".stderr";
  std::vector<std::string> all{ZELVO_EXE};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (limits.unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
#if !defined(__SANITIZE_ADDRESS__) && !defined(ZELVO_SANITIZED)
    // Sanitizer builds reserve huge shadow areas: there the limit is not set.
    if (limits.memoryBytes != 0) {
      const rlimit limit{limits.memoryBytes, limits.memoryBytes};
      setrlimit(RLIMIT_AS, &limit);
    }
#endif
    execv(ZELVO_EXE, argv.data());
    _exit(126);
  }
  RunResult result;
  int status = 0;
  rusage usage{};
  const auto start = std::chrono::steady_clock::now();
  wait4(pid, &status, 0, &usage);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.peakBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// The arguments with --classic-messages first: messages as the window's title and text.
inline std::vector<std::string> Classic(std::vector<std::string> args) {
  args.insert(args.begin(), "--classic-messages");
  return args;
}

inline RunResult RunZelvo(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
  return RunZelvoLimited(args, workDir, {});
}

inline RunResult RunZelvoUnprivileged(const std::vector<std::string>& args, const std::filesystem::path& workDir) {
  return RunZelvoLimited(args, workDir, {.unprivileged = true});
}

inline RunResult RunZelvoWithMemoryLimit(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                                         std::uint64_t limitBytes) {
  return RunZelvoLimited(args, workDir, {.memoryBytes = limitBytes});
}

}  // namespace zelvo::testing
