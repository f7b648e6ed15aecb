// Runs a fuzz target over its seeds and the regressions kept for it, so that
// both run as ordinary tests:
//   fuzz_X CORPUS_DIR REGRESSIONS_DIR
// For each run of the target (one per method row it covers), every file of
// CORPUS_DIR/RUN and every file of REGRESSIONS_DIR whose name begins with
// "RUN-". A folder that is missing, or a run without seeds, fails: a replay of
// nothing would pass whatever the target does. ZELVO_FUZZ_TYPE=list prints the
// runs, as the libFuzzer programs do.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The file's bytes in a buffer of exactly its size, so that the sanitizer
// reports a read of even one byte past the end.
bool ReplayFile(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return false;
  const auto data = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  std::ifstream in(file, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size))) return false;
  LLVMFuzzerTestOneInput(data.get(), size);
  return true;
}

// The regular files of a folder whose names begin with prefix, in name order so
// that a failure is met at the same input every time.
std::vector<fs::path> FilesOf(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename().string().starts_with(prefix)) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", zelvo::fuzz::kTarget.name, what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelvo::fuzz;
  const char* type = std::getenv("ZELVO_FUZZ_TYPE");
  if (type != nullptr && std::strcmp(type, "list") == 0) {
    PrintRuns(stdout);
    return 0;
  }
  if (argc != 3) return Fail("usage: " + std::string(argv[0]) + " CORPUS_DIR REGRESSIONS_DIR");
  const fs::path corpus = argv[1], regressions = argv[2];
  for (const fs::path& folder : {corpus, regressions}) {
    if (!fs::is_directory(folder)) return Fail("no folder " + folder.string());
  }
  std::vector<const zelvo::MethodRow*> runs = CoveredRows();
  if (kTarget.covers == nullptr) runs.push_back(nullptr);
  if (runs.empty()) return Fail("the method table has no row for this target");
  for (const zelvo::MethodRow* row : runs) {
    if (row != nullptr) SelectRow(*row);
    const std::string run = RunName(row);
    const fs::path seedFolder = corpus / run;
    if (!fs::is_directory(seedFolder)) return Fail("no seed folder " + seedFolder.string() + " (fuzz/make_seeds.sh)");
    const std::vector<fs::path> seeds = FilesOf(seedFolder, "");
    if (seeds.empty()) return Fail("no seeds in " + seedFolder.string());
    const std::vector<fs::path> kept = FilesOf(regressions, run + "-");
    for (const auto* files : {&seeds, &kept}) {
      for (const fs::path& file : *files) {
        if (!ReplayFile(file)) return Fail("can not read " + file.string());
      }
    }
    std::printf("%s: replayed %zu seeds and %zu regressions\n", run.c_str(), seeds.size(), kept.size());
  }
  return 0;
}
