// The commands of the zelvo tool, on the same workbench layer as the window.
// Exit codes: 0 success, 1 refused or failed, 2 usage error.
#pragma once

#include <iosfwd>
#include <string>

namespace zelvo {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct CodecCommandOptions {
  std::string method;
  std::string input;
  std::string output;
  bool verbose = false;
};

struct CrcCommandOptions {
  std::string action;  // add, check, get, remove
  std::string input;
  std::string output;
};

struct AutoDecodeOptions {
  std::string input;
  std::string output;
  bool removeCrc = false;
  bool verbose = false;
  bool keepPartial = false;  // write the last good step of a chain that did not end
  int maxSteps = 100'000;
};

int RunCrc(const CrcCommandOptions& options, std::ostream& out, std::ostream& err);
int RunAutoDecode(const AutoDecodeOptions& options, std::ostream& out, std::ostream& err);
int RunEncode(const CodecCommandOptions& options, std::ostream& out, std::ostream& err);
int RunDecode(const CodecCommandOptions& options, std::ostream& out, std::ostream& err);
int RunMethods(std::ostream& out);

}  // namespace zelvo
