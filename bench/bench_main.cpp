// The benchmarks' main: the loops this process chose (timed before the first
// benchmark runs) go into the report's context beside the processor's own lines.
#include <benchmark/benchmark.h>

#include <string>

#include "core/CpuPaths.h"

int main(int argc, char** argv) {
  int line = 0;
  for (const std::string& text : zelvo::DescribeCpuPaths()) {
    char key[32];
    std::snprintf(key, sizeof key, "zelvo_path_%02d", line++);
    benchmark::AddCustomContext(key, text);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
