// zelvo stats: the figures of a statistics pane, plus the order-0 entropy.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

struct StatsOptions {
  std::vector<std::string> files;  // "-" is standard input
  bool csv = false;
};

// Order-0 entropy of the byte values in bits per byte (0 for an empty buffer).
double OrderZeroEntropy(ByteSpan bytes);

int RunStats(const StatsOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zelvo
