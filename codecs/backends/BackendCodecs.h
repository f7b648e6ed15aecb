// The back-end compressors as methods: the payload after the tag is the
// library's own standard stream and nothing else, so that the system's tools
// read it once the four tag bytes are cut off (`tail -c +5 F | zstd -d`).
//
//   type 70  zstd    one zstd frame (magic 28 B5 2F FD) with its content size
//                    in the frame header and no content checksum, as the zstd
//                    size measurement counts it; levels 1..22
//   type 71  xz      one .xz stream with a CRC32 check, as liblzma's easy
//                    encoder writes it (one thread, one block); presets 0..9,
//                    each also "extreme". CRC32 (check ID 1, kXzCheckId) is 4
//                    bytes shorter than xz's default CRC64 and misses one
//                    damaged stream in 2^32; `xz -d` reads it as any other
//   type 72  brotli  one brotli stream, window 2^22, the whole input handed to
//                    the encoder in one call; qualities 0..11
//
// An empty input has its own valid stream: a zstd frame of content size 0
// (9 bytes), an .xz stream of no block (32 bytes), the one-byte brotli stream
// of an empty last meta-block; each decodes to no bytes.
//
// Decoding takes exactly one frame or stream: bytes after its end (a second
// frame, a skippable frame, .xz stream padding), a truncated stream and a
// damaged one are BadPayload, with a one-line detail. The output grows in steps
// (64 KiB, then doubling, never past DecodeLimit() + 1 bytes), so that a small
// payload which decodes past the limit is TooLarge after the decoder has made
// at most one byte more than the limit; a size the stream states (zstd's content
// size, the .xz index) is refused at once when it is past the limit, and
// otherwise serves only as the size at which growing pauses, never as a size to
// reserve. The decoders' own memory is bounded as well: a zstd window of at
// most 2^23 bytes, or up to 2^27 where the limit is that large; an .xz
// dictionary within what preset 9 needs or DecodeLimit(), whichever is more (a
// stream that needs more is TooLarge); brotli's window of at most 2^24 (the
// large-window extension is off).
//
// Every call is independent of every other and may run on any thread.
#pragma once

#include "core/ByteSink.h"
#include "core/CodecTypes.h"
#include "core/Progress.h"

namespace zelvo {

// A level as the library takes it: xz's preset 0..9 (with `extreme`, its
// slower search), zstd's level 1..22, brotli's quality 0..11. Only xz reads
// `extreme`.
struct BackendLevel {
  int level;
  bool extreme = false;
};

// The check of every .xz stream this program writes (the type 71 payload and
// the xz size the search and Explore measure): the format's ID of CRC32.
inline constexpr int kXzCheckId = 1;

// The payload, or empty when the level is outside its range or the library
// fails (a valid payload is never empty, not even for an empty input). The
// forms with `progress` make the same bytes; zstd and xz are fed in chunks of
// 64 KiB and `progress` hears before each one (done and total in input bytes);
// brotli takes the whole buffer in one call, since at its fast qualities the
// stream depends on the pieces it is handed, and asks `progress` only before it
// starts. When `progress` asks to stop the result is empty.
Bytes EncodeZstd(ByteSpan input, BackendLevel level);
Bytes EncodeZstd(ByteSpan input, BackendLevel level, const ProgressFn& progress);
Bytes EncodeXz(ByteSpan input, BackendLevel level);
Bytes EncodeXz(ByteSpan input, BackendLevel level, const ProgressFn& progress);
Bytes EncodeBrotli(ByteSpan input, BackendLevel level);
Bytes EncodeBrotli(ByteSpan input, BackendLevel level, const ProgressFn& progress);

// The decoded bytes; BadPayload for anything but exactly one whole, undamaged
// frame or stream; TooLarge for a stream that decodes, or states that it
// decodes, past DecodeLimit(), or whose window or dictionary is past the bounds
// above. The forms with `progress` feed the payload in chunks of 64 KiB and
// `progress` hears before each one (done and total in payload bytes); when it
// asks to stop the result is BadPayload with the detail "cancelled".
DecodeResult DecodeZstd(ByteSpan payload);
DecodeResult DecodeZstd(ByteSpan payload, const ProgressFn& progress);
DecodeResult DecodeXz(ByteSpan payload);
DecodeResult DecodeXz(ByteSpan payload, const ProgressFn& progress);
DecodeResult DecodeBrotli(ByteSpan payload);
DecodeResult DecodeBrotli(ByteSpan payload, const ProgressFn& progress);

// The same calls writing into `out`, each byte once. An encoder leaves `room`
// free bytes in front and ends `out` room + payload bytes long, or `room` bytes
// long for a refusal: zstd and xz write into room for the library's bound on
// its output, whose unwritten end is given back when the stream is done (a sink
// whose fresh room is not yet memory, as a large Python bytes object's is not,
// never holds more than the payload); brotli's output is appended as the
// library hands it over. A decoder grows its output in `out` (which starts
// empty) as above; Ok leaves the result's own bytes empty.
void EncodeZstdInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out);
void EncodeXzInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out);
void EncodeBrotliInto(ByteSpan input, BackendLevel level, const ProgressFn& progress, std::size_t room, ByteSink& out);
DecodeResult DecodeZstdInto(ByteSpan payload, const ProgressFn& progress, ByteSink& out);
DecodeResult DecodeXzInto(ByteSpan payload, const ProgressFn& progress, ByteSink& out);
DecodeResult DecodeBrotliInto(ByteSpan payload, const ProgressFn& progress, ByteSink& out);

}  // namespace zelvo
