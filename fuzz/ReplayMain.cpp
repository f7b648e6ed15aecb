// Runs a fuzz target over every file of the folders given on the command line,
// so that seeds and every finding kept as a regression run as ordinary tests.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!fs::is_directory(argv[i], ec)) continue;
    for (const auto& entry : fs::directory_iterator(argv[i])) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // An exact-size copy: spare capacity would hide reads past the end.
      std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
      auto* data = new std::uint8_t[exact.size() + (exact.empty() ? 1 : 0)];
      std::copy(exact.begin(), exact.end(), data);
      LLVMFuzzerTestOneInput(data, exact.size());
      delete[] data;
      ++files;
    }
  }
  std::printf("replayed %d inputs\n", files);
  return 0;
}
