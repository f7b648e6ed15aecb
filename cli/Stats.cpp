#include "cli/Stats.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli/Commands.h"
#include "cli/ConsolePort.h"
#include "workbench/ContentStatistics.h"
#include "workbench/DigitGrouping.h"
#include "workbench/FileCommands.h"

namespace zelvo {

namespace {

double EntropyOf(const ContentStatistics& stats, std::size_t length) {
  if (length == 0) return 0;
  double bits = 0;
  for (const auto count : stats.counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / static_cast<double>(length);
    bits -= p * std::log2(p);
  }
  return bits;
}

}  // namespace

double OrderZeroEntropy(ByteSpan bytes) { return EntropyOf(CountContentFrequency(bytes), bytes.size()); }

int RunStats(const StatsOptions& options, std::ostream& out, std::ostream& err) {
  ConsolePort port(err);
  WorkbenchState state;
  if (!OpenFilePath(state, port, options.file)) return kExitFailed;
  const ByteSpan bytes = state.Source.View();
  const ContentStatistics stats = CountContentFrequency(bytes);
  const double entropy = EntropyOf(stats, bytes.size());
  const auto impliedBytes = static_cast<std::uint64_t>(std::ceil(entropy * static_cast<double>(bytes.size()) / 8.0));
  char number[64];
  if (options.csv) {
    out << "section,index,value,count\n";
    out << "length,,," << bytes.size() << "\n";
    out << "highest,,," << stats.highest << "\nmiddle,,," << stats.Middle() << "\nlowest,,," << stats.lowest << "\n";
    std::snprintf(number, sizeof number, "%.6f", entropy);
    out << "entropy_bits_per_byte,,," << number << "\nentropy_size_bytes,,," << impliedBytes << "\n";
    for (int v = 0; v < 256; ++v) out << "ascii," << v << "," << v << "," << stats.counts[v] << "\n";
    for (int r = 0; r < 256; ++r)
      out << "ranked," << r << "," << int(stats.rankedValues[r]) << "," << stats.sortedCounts[r] << "\n";
    return kExitOk;
  }
  out << "Length:   " << ShowDigitGroupingValue(static_cast<std::int32_t>(bytes.size())) << " bytes\n";
  out << "Highest:  " << ShowDigitGroupingValue(stats.highest) << "\n";
  out << "Middle:   " << ShowDigitGroupingValue(stats.Middle()) << "\n";
  out << "Lowest:   " << ShowDigitGroupingValue(stats.lowest) << "\n";
  std::snprintf(number, sizeof number, "%.4f", entropy);
  out << "Entropy:  " << number << " bits per byte (order 0), at best "
      << ShowDigitGroupingValue(static_cast<std::int32_t>(impliedBytes)) << " bytes\n\n";
  out << "ASCII\tFreq\t\tIndex\tASCII\tFreq\n";
  for (int i = 0; i < 256; ++i)
    out << i << '\t' << stats.counts[i] << "\t\t" << i << '\t' << int(stats.rankedValues[i]) << '\t'
        << stats.sortedCounts[i] << '\n';
  return kExitOk;
}

}  // namespace zelvo
