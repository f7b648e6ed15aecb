// zelvo bench: every enabled method measured on the user's files at once.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zelvo {

struct BenchOptions {
  std::vector<std::string> files;
  bool csv = false;
  std::string then;  // a method applied to each Target afterwards ("--then zlib")
  int runs = 3;      // timings are the median of this many runs
};

int RunBench(const BenchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zelvo
