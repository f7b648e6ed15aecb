#include "bench/BenchInputs.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zelvo::bench {

namespace {

namespace fs = std::filesystem;

bool LooksLikeText(const fs::path& p) {
  const auto ext = p.extension().string();
  return ext == ".h" || ext == ".hpp" || ext == ".txt" || ext == ".md" || ext == ".html" || ext == ".py" ||
         ext == ".c" || ext == ".cc" || ext == ".pl" || p.filename() == "copyright" || p.filename() == "README";
}

bool LooksLikeBinary(const fs::path& p) {
  const auto name = p.filename().string();
  return name.find(".so") != std::string::npos || p.parent_path().filename() == "bin";
}

// Concatenates matching regular files of the folders, in sorted path order so
// that every run sees the same bytes, until the input is full; repeats what it
// found if the machine has less.
Bytes Collect(const std::vector<std::string>& roots, bool (*wanted)(const fs::path&)) {
  std::vector<fs::path> files;
  for (const auto& root : roots) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code fec;
      if (it->is_regular_file(fec) && !it->is_symlink(fec) && wanted(it->path())) files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  Bytes out;
  out.reserve(kInputSize);
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t take = std::min(data.size(), kInputSize - out.size());
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(take));
    if (out.size() == kInputSize) break;
  }
  if (out.empty()) out.push_back(0);
  const std::size_t found = out.size();
  while (out.size() < kInputSize) out.push_back(out[out.size() % found]);
  return out;
}

Bytes Make(Kind kind) {
  switch (kind) {
    case Kind::RealBinary:
      return Collect({"/usr/bin", "/usr/lib/x86_64-linux-gnu"}, LooksLikeBinary);
    case Kind::RealText:
      return Collect({"/usr/include", "/usr/share/doc"}, LooksLikeText);
    case Kind::Zeros:
      return Bytes(kInputSize, 0);
    case Kind::Random: {
      std::mt19937_64 rng(20261222);
      Bytes out(kInputSize);
      for (std::size_t i = 0; i < kInputSize; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(out.data() + i, &v, std::min<std::size_t>(8, kInputSize - i));
      }
      return out;
    }
  }
  return {};
}

}  // namespace

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::RealBinary: return "binary";
    case Kind::RealText: return "text";
    case Kind::Zeros: return "zeros";
    case Kind::Random: return "random";
  }
  return "?";
}

const Bytes& Input(Kind kind) {
  static std::map<Kind, Bytes> made;
  auto it = made.find(kind);
  if (it == made.end()) it = made.emplace(kind, Make(kind)).first;
  return it->second;
}

}  // namespace zelvo::bench
