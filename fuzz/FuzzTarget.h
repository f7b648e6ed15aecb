// What one fuzz program covers. fuzz_decode and fuzz_roundtrip each serve every
// row of the method table they can exercise, one row per run: a new row is
// fuzzed, replayed and seeded without a list to update. The row of a run is
// chosen by the environment variable ZELVO_FUZZ_TYPE (two hexadecimal digits);
// ZELVO_FUZZ_TYPE=list prints the program's runs, one a line, as
// "RUN TYPE" ("fuzz_decode_0A 0A"; "fuzz_autodecode -" for a program that is
// not per method) and exits. RUN names the run's seed folder under
// fuzz/corpus/ and begins the names of its regressions and findings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "workbench/MethodTable.h"

namespace zelvo::fuzz {

struct FuzzTarget {
  const char* name;                  // "fuzz_decode"
  bool (*covers)(const MethodRow&);  // nullptr: one run, not one per method
};

// Each target's source defines its own.
extern const FuzzTarget kTarget;

// Every row with a decoder.
bool HasDecoder(const MethodRow& row);
// Every row that both programs offer (its submenu is enabled) with an encoder and a decoder.
bool RoundTrips(const MethodRow& row);

// The rows kTarget covers, in the table's order; empty when it is not per method.
std::vector<const MethodRow*> CoveredRows();
// "fuzz_decode_0A" for a row, the target's own name for nullptr.
std::string RunName(const MethodRow* row);
// Every run as ZELVO_FUZZ_TYPE=list prints it.
void PrintRuns(std::FILE* out);

// The row inputs go through in this run. Set before the first input, by
// SelectRow or from ZELVO_FUZZ_TYPE (LLVMFuzzerInitialize).
const MethodRow& FuzzedRow();
void SelectRow(const MethodRow& row);

}  // namespace zelvo::fuzz
