// The commands of the zelvo tool, on the same workbench layer as the window.
// Exit codes: 0 success, 1 refused or failed, 2 usage error.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/BlockContainer.h"

namespace zelvo {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Where a command's results go. Without `outputDir` a command takes INPUT and
// OUTPUT; with it, every FILE is written into the folder under its own name.
// "-" as INPUT is standard input, as OUTPUT standard output.
struct OutputOptions {
  bool force = false;         // -f: replace an existing OUTPUT; encoded data to a terminal
  std::string outputDir;      // -o DIR
  std::string suffix = ".zlv";
  bool stopOnError = false;   // start no file after a refused one
  bool keepGoing = false;     // --keep-going: what a batch does anyway
  int jobs = 0;               // files at once; 0: one per processor
};

struct CodecCommandOptions {
  // encode: a recipe ("delta:2:order=2,zlib"); decode: one method, whose
  // parameters its payload states.
  std::string method;
  // encode: the file that holds the recipe; `method` is then the first FILE.
  std::string recipeFile;
  std::vector<std::string> files;  // INPUT OUTPUT, or with -o the FILEs
  bool verbose = false;
  // A regular INPUT longer than this (--block-size) is written as a block
  // container; a stream longer than the window's Open takes is refused as the
  // window refuses it.
  std::size_t blockSize = kDefaultBlockSize;
  OutputOptions output;
};

// The actions of `zelvo crc`, for the parser and the shell completions.
inline const std::vector<std::string> kCrcActions = {"add", "check", "get", "remove"};

struct CrcCommandOptions {
  std::string action;  // add, check, get, remove
  // add, remove: INPUT OUTPUT; check: INPUT; get: one or more FILEs.
  std::vector<std::string> files;
  bool verbose = false;
  bool force = false;
};

struct AutoDecodeOptions {
  std::vector<std::string> files;
  bool removeCrc = false;
  bool verbose = false;
  bool keepPartial = false;  // write the last good step of a chain that did not end
  int maxSteps = 100'000;
  OutputOptions output;
};

int RunCrc(const CrcCommandOptions& options, std::ostream& out, std::ostream& err);
int RunAutoDecode(const AutoDecodeOptions& options, std::ostream& out, std::ostream& err);
int RunEncode(const CodecCommandOptions& options, std::ostream& out, std::ostream& err);
int RunDecode(const CodecCommandOptions& options, std::ostream& out, std::ostream& err);
// The table of methods with the parameters each takes; with `csv` as RFC 4180
// rows: type byte, name, method, menu path (no access-key ampersands), enabled,
// auto-decodable, parameters.
int RunMethods(std::ostream& out, bool csv = false);

// The name a message gives an INPUT or OUTPUT: "-" stays "-".
std::string ShownName(const std::string& path);
// `part` as a percentage of `whole` with three decimals ("36.300%"; 0.000% of nothing).
std::string PercentOf(std::uint64_t part, std::uint64_t whole);

// The number of processors this process may run on.
int ProcessorsAvailable();

}  // namespace zelvo
