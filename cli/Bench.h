// zelvo bench: the experiment engine over the user's files, as a table for a
// person, CSV or JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zelvo {

struct BenchOptions {
  std::vector<std::string> files;
  bool csv = false;
  bool json = false;
  std::vector<std::string> then;    // back-ends, "zlib:9", in the order given
  std::vector<std::string> stacks;  // extra candidates, "rle,shuffle"
  int jobs = 0;                     // workers of the sizes phase; 0: one per processor
  bool sizesOnly = false;
  double minTime = 0.5;  // seconds of timed runs per measurement
  int runs = 1;          // at least this many timed runs after the warm-up
  std::string sort;      // a CSV column name; empty: the first back-end's size, else tagged
};

int RunBench(const BenchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zelvo
