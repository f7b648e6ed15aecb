// The compressors that people put after a transform, as measurements: each one
// gives the size the system's own library makes of a buffer at a level. A
// back-end never becomes a format tag; no Target carries its bytes.
//
//   zlib:L        zlib stream (deflateInit at level L, as compress2), L 1..9
//   libdeflate:L  libdeflate's zlib stream, L 1..12
//   zstd:L        one zstd frame with its content size, no checksum, L 1..22
//   xz:L[e]       an .xz stream (CRC32, one thread, as the stream encoder writes it)
//                 of preset L, 0..9, "e" extreme
//   brotli:L      a brotli stream at quality L, 0..11, window 2^22, the whole
//                 buffer in one call
//
// A bare name takes a default level: zlib 9 (the level of the ZLib method),
// libdeflate 6, zstd 3, xz 6, brotli 11.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/CodecTypes.h"

namespace zelvo {

enum class BackendKind { Zlib, Libdeflate, Zstd, Xz, Brotli };

struct BackendSpec {
  BackendKind kind = BackendKind::Zlib;
  int level = 9;
  bool extreme = false;  // xz only
  std::string name;      // as the user wrote it: "zlib:9", "xz:6e"
};

// The back-end of a name such as "zstd:19", or the reason it is not one.
std::optional<BackendSpec> ParseBackend(std::string_view text, std::string* error = nullptr);

// The same back-end at a fast level, for trial compressions: zlib and
// libdeflate 6, zstd 3, xz 1, brotli 5 (or the level asked, when lower).
BackendSpec FastLevelOf(const BackendSpec& choice);

// The size of `input` compressed by the back-end. zlib, zstd and liblzma are fed
// in chunks of 64 KiB (their output does not depend on the pieces) and `cancel`
// is looked at between them; libdeflate and brotli get the whole buffer in one
// call and look at it only before they start.
struct BackendSize {
  bool ok = false;         // the size is valid
  bool cancelled = false;  // stopped by `cancel`
  std::size_t size = 0;
  std::string error;  // what the library reported, when neither ok nor cancelled
};
BackendSize CompressedSize(const BackendSpec& choice, ByteSpan input, const std::atomic<bool>* cancel = nullptr);

// About how much memory the back-end's compressor state takes for an input of
// `inputLength` bytes (xz at preset 9 needs 674 MiB), so that parallel runs can
// stay within the machine's memory.
std::size_t BackendMemory(const BackendSpec& choice, std::size_t inputLength);

// A zstd frame's content size as its header states it (without decoding);
// nothing when the header does not state it or is not a frame's.
std::optional<std::uint64_t> ZstdStatedSize(ByteSpan frame);

// The first bytes (up to `count`) a zstd frame decodes to, decoding no more
// of it than they need; nothing when the frame is damaged before them.
std::optional<Bytes> ZstdFirstBytes(ByteSpan frame, std::size_t count);

}  // namespace zelvo
