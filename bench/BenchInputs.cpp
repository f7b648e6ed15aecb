/*
 * Supplies the benchmarks with buffers of kInputSize bytes, built on first request and cached per
 * kind. Input looks the kind up in its static map and calls Make on a miss; Make fills the buffer
 * itself or lets FromScript read a file, running the script first if that file is absent. A file
 * that is still absent or has the wrong length ends the process, so no benchmark is timed on a
 * short file.
 */
#include "bench/BenchInputs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace zelvo::bench {

namespace {

namespace fs = std::filesystem;

// The inputs of the real kinds are files that bench/make_inputs.sh writes (into
// ZELVO_BENCH_INPUTS, or bench/inputs/ of the source tree); it is run once when
// they are missing.
Bytes FromScript(const char* name) {
  const char* dirFromEnv = std::getenv("ZELVO_BENCH_INPUTS");
  const fs::path dir = dirFromEnv != nullptr ? fs::path(dirFromEnv) : fs::path(ZELVO_SOURCE_DIR) / "bench" / "inputs";
  const fs::path file = dir / (std::string(name) + ".bin");
  if (!fs::exists(file)) {
    const std::string command = "'" + std::string(ZELVO_SOURCE_DIR) + "/bench/make_inputs.sh' '" + dir.string() +
                                "' >/dev/null";
    // A failing script is only reported: the size check below decides, since the wanted file may
    // still have been written.
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "bench/make_inputs.sh failed\n");
  }
  std::ifstream in(file, std::ios::binary);
  Bytes out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A stream that failed to open yields an empty vector, so this one test covers both a missing
  // and a truncated file.
  if (out.size() != kInputSize) {
    std::fprintf(stderr, "benchmark input %s is missing or not %zu bytes\n", file.c_str(), kInputSize);
    std::exit(1);
  }
  return out;
}

}  // namespace

namespace {

Bytes Make(Kind kind) {
  switch (kind) {
    case Kind::RealBinary:
      return FromScript("binary");
    case Kind::RealText:
      return FromScript("text");
    case Kind::RealMedia:
      return FromScript("media");
    case Kind::Zeros:
      return Bytes(kInputSize, 0);
    case Kind::Random: {
      // The seed is fixed and the standard defines this generator's sequence, so runs stay
      // comparable.
      std::mt19937_64 rng(20261222);
      Bytes out(kInputSize);
      for (std::size_t i = 0; i < kInputSize; i += 8) {
        const std::uint64_t v = rng();
        // 16,000,000 is a multiple of 8, so 2,000,000 draws fill the buffer exactly; the min
        // matters only if kInputSize stops being one.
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
    case Kind::RealMedia: return "media";
  }
  return "?";
}

const Bytes& Input(Kind kind) {
  static std::map<Kind, Bytes> made;
  auto it = made.find(kind);
  // Map nodes do not move on insertion, so references handed out earlier stay valid when another
  // kind is added.
  if (it == made.end()) it = made.emplace(kind, Make(kind)).first;
  return it->second;
}

}  // namespace zelvo::bench
