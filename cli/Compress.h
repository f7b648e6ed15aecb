// zelvo compress / decompress: files of this format as a compressor writes
// them. `compress` puts a chain of transforms (a RECIPE, the one the stack
// search finds with --auto, or none) and then one back-end layer on each FILE,
// the smallest of the back-ends given, and writes FILE.zlv once automatic
// decoding has given FILE back from it; `decompress` undoes every layer of
// FILE.zlv and writes FILE. Both keep their input unless --rm is given, which
// removes it only once the written file has been read back as it was meant.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/CodecTypes.h"
#include "workbench/Backends.h"
#include "workbench/MethodStep.h"

namespace zelvo {

struct CompressOptions {
  // [RECIPE] FILE...: the first of two or more words is the RECIPE when it
  // parses as one and names no file (else it is a FILE); "-" is standard input.
  std::vector<std::string> words;
  bool autoChain = false;         // --auto: the stack search's chain before each back-end
  std::vector<std::string> then;  // back-ends; none given: zstd:19 and xz:9e
  bool toStdout = false;          // -c
  bool removeInput = false;       // --rm
  bool verbose = false;           // each candidate's size on standard error
  // A regular FILE longer than this is written as a block container.
  std::size_t blockSize = 16'000'000;  // --block-size
  bool perBlock = false;               // --per-block: each block searches its own chain
  OutputOptions output;           // -f, -o DIR, -j, --keep-going
};

struct DecompressOptions {
  std::vector<std::string> files;  // FILE.zlv...; "-" is standard input
  bool toStdout = false;
  bool removeInput = false;
  OutputOptions output;
};

int RunCompress(const CompressOptions& options, std::ostream& out, std::ostream& err);
int RunDecompress(const DecompressOptions& options, std::ostream& out, std::ostream& err);

// The method whose layer holds a back-end's output in a file of this format:
// zstd, xz and brotli at the level asked (which no decoder needs); zlib and
// libdeflate, at any level, the ZLib method (zlib at level 9), whose decoder
// reads every zlib stream.
MethodStep BackendLayer(const BackendSpec& backend);

// Whether automatic decoding, as `zelvo auto-decode` runs it, makes `original`
// of `encoded` (bytes without a tag are their own decoding).
bool AutoDecodesTo(ByteSpan encoded, ByteSpan original);

}  // namespace zelvo
