// zelvo search: the best chain of transforms before one back-end, found by the
// stack search, verified by automatic decoding, and written with --apply.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace zelvo {

struct SearchOptions {
  std::string file;
  std::string then = "zlib:9";
  int depth = 3;
  int beam = 4;
  std::size_t sample = 1 << 20;
  int jobs = 0;
  bool csv = false;
  bool json = false;
  std::string apply;  // OUT: the winner's output
  bool force = false;  // replace an existing OUT
  bool exhaustive = false;  // every chain up to the depth instead of the search, to measure it against
  bool yes = false;         // run an exhaustive search of more than kExhaustiveChainsWithoutAsking chains
};

int RunSearch(const SearchOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zelvo
