#include "fuzz/FuzzTarget.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/FuzzCheck.h"

namespace zelvo::fuzz {
namespace {

const MethodRow* gRow = nullptr;

std::string TypeHex(const MethodRow& row) {
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", row.typeByte);
  return hex;
}

}  // namespace

bool HasDecoder(const MethodRow& row) { return row.decode != nullptr; }

bool RoundTrips(const MethodRow& row) { return row.menu.enabled && row.encode != nullptr && row.decode != nullptr; }

std::vector<const MethodRow*> CoveredRows() {
  std::vector<const MethodRow*> rows;
  if (kTarget.covers == nullptr) return rows;
  for (const MethodRow& row : MethodTable()) {
    if (kTarget.covers(row)) rows.push_back(&row);
  }
  return rows;
}

std::string RunName(const MethodRow* row) {
  const std::string name = kTarget.name;
  return row == nullptr ? name : name + "_" + TypeHex(*row);
}

void PrintRuns(std::FILE* out) {
  if (kTarget.covers == nullptr) {
    std::fprintf(out, "%s -\n", kTarget.name);
    return;
  }
  for (const MethodRow* row : CoveredRows()) std::fprintf(out, "%s %s\n", RunName(row).c_str(), TypeHex(*row).c_str());
}

const MethodRow& FuzzedRow() {
  FUZZ_CHECK(gRow != nullptr);
  return *gRow;
}

void SelectRow(const MethodRow& row) { gRow = &row; }

}  // namespace zelvo::fuzz

// libFuzzer calls this once before the first input; the replay programs choose
// their rows themselves and never call it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace zelvo::fuzz;
  const char* type = std::getenv("ZELVO_FUZZ_TYPE");
  if (type != nullptr && std::strcmp(type, "list") == 0) {
    PrintRuns(stdout);
    std::fflush(stdout);
    std::exit(0);
  }
  if (kTarget.covers == nullptr) return 0;
  if (type != nullptr) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(type, &end, 16);
    if (*type != '\0' && *end == '\0' && value <= 0xFF) {
      for (const zelvo::MethodRow* row : CoveredRows()) {
        if (row->typeByte == value) {
          SelectRow(*row);
          return 0;
        }
      }
    }
  }
  std::fprintf(stderr, "%s: set ZELVO_FUZZ_TYPE to the type byte of one of these runs:\n", kTarget.name);
  PrintRuns(stderr);
  std::exit(2);
}
