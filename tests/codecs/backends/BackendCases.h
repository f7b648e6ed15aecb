// The three back-end methods as one table, for suites that treat them alike.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "codecs/backends/BackendCodecs.h"

namespace zelvo::testing {

struct BackendCodec {
  const char* name;
  Bytes (*encode)(ByteSpan, BackendLevel);
  Bytes (*encodeWithProgress)(ByteSpan, BackendLevel, const ProgressFn&);
  DecodeResult (*decode)(ByteSpan);
  DecodeResult (*decodeWithProgress)(ByteSpan, const ProgressFn&);
  const char* tool;  // the system's own program, which reads the payload with -d
};

inline const std::vector<BackendCodec>& BackendCodecs() {
  static const std::vector<BackendCodec> codecs = {
      {"zstd", [](ByteSpan in, BackendLevel l) { return EncodeZstd(in, l); },
       [](ByteSpan in, BackendLevel l, const ProgressFn& p) { return EncodeZstd(in, l, p); },
       [](ByteSpan in) { return DecodeZstd(in); }, [](ByteSpan in, const ProgressFn& p) { return DecodeZstd(in, p); },
       "zstd"},
      {"xz", [](ByteSpan in, BackendLevel l) { return EncodeXz(in, l); },
       [](ByteSpan in, BackendLevel l, const ProgressFn& p) { return EncodeXz(in, l, p); },
       [](ByteSpan in) { return DecodeXz(in); }, [](ByteSpan in, const ProgressFn& p) { return DecodeXz(in, p); },
       "xz"},
      {"brotli", [](ByteSpan in, BackendLevel l) { return EncodeBrotli(in, l); },
       [](ByteSpan in, BackendLevel l, const ProgressFn& p) { return EncodeBrotli(in, l, p); },
       [](ByteSpan in) { return DecodeBrotli(in); },
       [](ByteSpan in, const ProgressFn& p) { return DecodeBrotli(in, p); }, "brotli"},
  };
  return codecs;
}

inline Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Lines of a table of numbers: text that every back-end shrinks many times.
inline Bytes TableText(std::size_t atLeast) {
  Bytes text;
  for (int i = 0; text.size() < atLeast; ++i) {
    const std::string line = "row " + std::to_string(i) + ": " + std::to_string(i * 7919 % 100003) + " units\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  return text;
}

}  // namespace zelvo::testing
