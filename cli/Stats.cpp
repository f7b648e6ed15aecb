#include "cli/Stats.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "workbench/ContentStatistics.h"
#include "workbench/DigitGrouping.h"
#include "core/SizeLimit.h"
#include "workbench/ExploreTable.h"
#include "workbench/FileCommands.h"

namespace zelvo {

namespace {

double EntropyOf(const ContentStatistics& stats, std::size_t length) {
  if (length == 0) return 0;
  double bits = 0;
  for (const auto count : stats.counts) {
    // A value that does not occur adds nothing, and log2(0) would spoil the sum. Two values of
    // equal frequency give 0.5 + 0.5 = 1 bit per byte.
    if (count == 0) continue;
    const double p = static_cast<double>(count) / static_cast<double>(length);
    bits -= p * std::log2(p);
  }
  return bits;
}

}  // namespace

double OrderZeroEntropy(ByteSpan bytes) { return EntropyOf(CountContentFrequency(bytes), bytes.size()); }

namespace {

// One file's figures. CSV rows begin with the file (quoted as RFC 4180 says);
// the text form has a "FILE:" line above each file when there are several.
int StatsOfFile(const std::string& file, bool csv, bool named, std::ostream& out, std::ostream& err) {
  ConsolePort port(err, ShownName(file));
  WorkbenchState state;
  if (!OpenFilePath(state, port, file == "-" ? "/dev/stdin" : file, SizeLimit())) return kExitFailed;
  const ByteSpan bytes = state.Source.View();
  const ContentStatistics stats = CountContentFrequency(bytes);
  const double entropy = EntropyOf(stats, bytes.size());
  // The order-0 size: what a coder of the byte values alone, each by its own
  // frequency, would need at least (a coder with context does better).
  const auto orderZeroBytes = static_cast<std::uint64_t>(std::ceil(entropy * static_cast<double>(bytes.size()) / 8.0));
  char number[64];
  if (csv) {
    const std::string f = CsvField(file) + ",";
    out << f << "length,,," << bytes.size() << "\n";
    out << f << "highest,,," << stats.highest << "\n" << f << "middle,,," << stats.Middle() << "\n"
        << f << "lowest,,," << stats.lowest << "\n";
    std::snprintf(number, sizeof number, "%.6f", entropy);
    out << f << "entropy_bits_per_byte,,," << number << "\n" << f << "order0_size_bytes,,," << orderZeroBytes << "\n";
    for (int v = 0; v < 256; ++v) out << f << "ascii," << v << "," << v << "," << stats.counts[v] << "\n";
    for (int r = 0; r < 256; ++r)
      out << f << "ranked," << r << "," << int(stats.rankedValues[r]) << "," << stats.sortedCounts[r] << "\n";
    return kExitOk;
  }
  if (named) out << file << ":\n";
  out << "Length:   " << GroupDigits(bytes.size()) << " bytes\n";
  out << "Highest:  " << GroupDigits(stats.highest) << "\n";
  out << "Middle:   " << GroupDigits(stats.Middle()) << "\n";
  out << "Lowest:   " << GroupDigits(stats.lowest) << "\n";
  std::snprintf(number, sizeof number, "%.4f", entropy);
  out << "Entropy:  " << number << " bits per byte (order 0); order-0 size "
      << GroupDigits(static_cast<std::size_t>(orderZeroBytes)) << " bytes\n\n";
  out << "ASCII\tFreq\t\tIndex\tASCII\tFreq\n";
  for (int i = 0; i < 256; ++i)
    out << i << '\t' << stats.counts[i] << "\t\t" << i << '\t' << int(stats.rankedValues[i]) << '\t'
        << stats.sortedCounts[i] << '\n';
  return kExitOk;
}

}  // namespace

int RunStats(const StatsOptions& options, std::ostream& out, std::ostream& err) {
  if (options.csv) out << "file,section,index,value,count\n";
  int worst = kExitOk;
  for (std::size_t i = 0; i < options.files.size(); ++i) {
    if (i > 0 && !options.csv) out << '\n';
    // Taking the maximum keeps an earlier failure when later files succeed, which relies on the
    // failure code being larger than kExitOk.
    worst = std::max(worst, StatsOfFile(options.files[i], options.csv, options.files.size() > 1, out, err));
  }
  return worst;
}

}  // namespace zelvo
