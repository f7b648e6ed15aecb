#include "workbench/Backends.h"

#include <brotli/encode.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "codecs/backends/BackendCodecs.h"

namespace zelvo {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// liblzma's slowest presets take about a tenth of a second for 64 KiB on a busy
// machine; a smaller piece keeps a cancel within a few hundredths of a second,
// and the stream is the same however the input is cut.
constexpr std::size_t kXzChunk = 8 * 1024;

struct KindInfo {
  std::string_view name;
  BackendKind kind;
  int minLevel;
  int maxLevel;
  int defaultLevel;
};

// A new row also needs a case in each switch below and its name in the error text of ParseBackend,
// which is written out by hand. The default level must lie within the row's own limits, since a
// bare name goes through the same range check.
constexpr KindInfo kKinds[] = {
    {"zlib", BackendKind::Zlib, 1, 9, 9},
    {"libdeflate", BackendKind::Libdeflate, 1, 12, 6},
    {"zstd", BackendKind::Zstd, 1, 22, 3},
    {"xz", BackendKind::Xz, 0, 9, 6},
    {"brotli", BackendKind::Brotli, 0, 11, 11},
};

// A null flag means the run can't be cancelled. Relaxed order is enough because the flag is just a
// stop request and no other data is read on the strength of it.
bool Cancelled(const std::atomic<bool>* cancel) { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }

// Leaves ok and cancelled both false, which is how a caller tells a failure from a stop.
BackendSize Failed(std::string why) {
  BackendSize r;
  r.error = std::move(why);
  return r;
}

BackendSize Stopped() {
  BackendSize r;
  r.cancelled = true;
  return r;
}

// liblzma's memory given back page by page before it is freed: the pages of a
// block go with a lock that other threads share, so that the freeing of a
// large state by one worker does not stop the others from making or ending
// threads and mappings while it lasts.
void* LzmaAlloc(void*, std::size_t count, std::size_t size) { return std::malloc(count * size); }
void LzmaFree(void*, void* block) {
  if (block == nullptr) return;
  const std::size_t n = malloc_usable_size(block);
  if (n >= (std::size_t{1} << 20)) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + n) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
  }
  std::free(block);
}
const lzma_allocator kLzmaAllocator = {LzmaAlloc, LzmaFree, nullptr};

// A stopped coder's state let go on a thread of its own: liblzma's slowest
// presets hold hundreds of MiB each, and a dozen workers giving theirs back to
// the system at once wait on one another for most of a second, which a stop
// must not. Without a thread to be had the state is let go here.
BackendSize StoppedEnding(lzma_stream& s) {
  auto state = std::make_unique<lzma_stream>(s);
  s = LZMA_STREAM_INIT;
  try {
    std::thread([held = state.get()] {
      lzma_end(held);
      delete held;
    }).detach();
    state.release();
  } catch (const std::system_error&) {
    lzma_end(state.get());
  }
  return Stopped();
}

BackendSize Size(std::size_t n) {
  BackendSize r;
  r.ok = true;
  r.size = n;
  return r;
}

BackendSize ZlibSize(int level, ByteSpan input, const std::atomic<bool>* cancel) {
  // Zeroed fields make deflateInit use zlib's default allocators.
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return Failed("zlib could not start");
  std::vector<Bytef> out(kChunk);
  std::size_t total = 0;
  std::size_t pos = 0;
  int status = Z_OK;
  do {
    if (Cancelled(cancel)) {
      deflateEnd(&z);
      return Stopped();
    }
    // With 150000 bytes the pieces are 65536, 65536 and 18928. Empty input still makes one pass
    // with a zero-length piece, which produces the size of an empty stream.
    const std::size_t take = std::min(kChunk, input.size() - pos);
    z.next_in = const_cast<Bytef*>(input.data() + pos);
    z.avail_in = static_cast<uInt>(take);
    pos += take;
    // The finish flag goes with the last real piece, so an input of exactly 65536 bytes ends in
    // its first pass.
    const int flush = pos == input.size() ? Z_FINISH : Z_NO_FLUSH;
    // Repeats while the output buffer comes back full. Room left over means deflate has consumed
    // the whole piece, which must hold before next_in is pointed at the next one.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      status = deflate(&z, flush);
      total += out.size() - z.avail_out;
    } while (z.avail_out == 0 && status != Z_STREAM_END);
  } while (status != Z_STREAM_END);
  deflateEnd(&z);
  return Size(total);
}

BackendSize LibdeflateSize(int level, ByteSpan input, const std::atomic<bool>* cancel) {
  if (Cancelled(cancel)) return Stopped();
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(level),
                                                                             libdeflate_free_compressor);
  if (!c) return Failed("libdeflate could not start");
  // The bound is the worst case for this length, so the one-shot call has room even for
  // incompressible data.
  std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c.get(), input.size()));
  const std::size_t n = libdeflate_zlib_compress(c.get(), input.data(), input.size(), out.data(), out.size());
  if (n == 0) return Failed("libdeflate could not compress");
  return Size(n);
}

BackendSize ZstdSize(int level, ByteSpan input, const std::atomic<bool>* cancel) {
  std::unique_ptr<ZSTD_CCtx, std::size_t (*)(ZSTD_CCtx*)> c(ZSTD_createCCtx(), ZSTD_freeCCtx);
  // The pledged size lets zstd write the content size into the frame header and fit its tables to
  // the input; it has to be set before the first compress call.
  if (!c || ZSTD_isError(ZSTD_CCtx_setParameter(c.get(), ZSTD_c_compressionLevel, level)) ||
      ZSTD_isError(ZSTD_CCtx_setPledgedSrcSize(c.get(), input.size())))
    return Failed("zstd could not start");
  std::vector<std::uint8_t> out(ZSTD_CStreamOutSize());
  std::size_t total = 0;
  std::size_t pos = 0;
  for (;;) {
    if (Cancelled(cancel)) return Stopped();
    const std::size_t take = std::min(kChunk, input.size() - pos);
    ZSTD_inBuffer in{input.data() + pos, take, 0};
    pos += take;
    const ZSTD_EndDirective mode = pos == input.size() ? ZSTD_e_end : ZSTD_e_continue;
    std::size_t left = 0;
    // When ending, the return value is what remains to be flushed, so the loop runs until it is 0.
    // Before that, it is enough that the piece has been consumed, as output still held inside
    // comes out in later calls.
    do {
      ZSTD_outBuffer o{out.data(), out.size(), 0};
      left = ZSTD_compressStream2(c.get(), &o, &in, mode);
      if (ZSTD_isError(left)) return Failed(ZSTD_getErrorName(left));
      total += o.pos;
    } while (mode == ZSTD_e_end ? left != 0 : in.pos < in.size);
    if (mode == ZSTD_e_end) return Size(total);
  }
}

BackendSize XzSize(int level, bool extreme, ByteSpan input, const std::atomic<bool>* cancel) {
  lzma_stream s = LZMA_STREAM_INIT;
  const std::uint32_t preset = static_cast<std::uint32_t>(level) | (extreme ? LZMA_PRESET_EXTREME : 0);
  s.allocator = &kLzmaAllocator;
  if (lzma_easy_encoder(&s, preset, static_cast<lzma_check>(kXzCheckId)) != LZMA_OK) return Failed("liblzma could not start");
  std::vector<std::uint8_t> out(kChunk);
  std::size_t total = 0;
  std::size_t pos = 0;
  lzma_ret status = LZMA_OK;
  do {
    if (Cancelled(cancel)) return StoppedEnding(s);
    const std::size_t take = std::min(kXzChunk, input.size() - pos);
    s.next_in = input.data() + pos;
    s.avail_in = take;
    pos += take;
    const lzma_action action = pos == input.size() ? LZMA_FINISH : LZMA_RUN;
    do {
      s.next_out = out.data();
      s.avail_out = out.size();
      status = lzma_code(&s, action);
      total += out.size() - s.avail_out;
    } while (status == LZMA_OK && (s.avail_in > 0 || (action == LZMA_FINISH)));
    if (status != LZMA_OK && status != LZMA_STREAM_END) {
      lzma_end(&s);
      return Failed("liblzma could not compress");
    }
  } while (status != LZMA_STREAM_END);
  lzma_end(&s);
  return Size(total);
}

// Brotli's fastest qualities compress each piece they are handed on its own, so
// the whole buffer goes in one call for a result that does not depend on pieces.
BackendSize BrotliSize(int level, ByteSpan input, const std::atomic<bool>* cancel) {
  if (Cancelled(cancel)) return Stopped();
  std::unique_ptr<BrotliEncoderState, void (*)(BrotliEncoderState*)> b(BrotliEncoderCreateInstance(nullptr, nullptr, nullptr),
                                                                       BrotliEncoderDestroyInstance);
  if (!b || !BrotliEncoderSetParameter(b.get(), BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(level)) ||
      !BrotliEncoderSetParameter(b.get(), BROTLI_PARAM_LGWIN, BROTLI_DEFAULT_WINDOW))
    return Failed("brotli could not start");
  std::size_t total = 0;
  std::size_t availIn = input.size();
  const std::uint8_t* nextIn = input.data();
  while (!BrotliEncoderIsFinished(b.get())) {
    // With no output space offered, the encoder keeps its output inside, where the loop below
    // counts it. The call advances nextIn and availIn itself, so repeating it carries on from
    // where it stopped.
    std::size_t availOut = 0;
    if (!BrotliEncoderCompressStream(b.get(), BROTLI_OPERATION_FINISH, &availIn, &nextIn, &availOut, nullptr, nullptr))
      return Failed("brotli could not compress");
    // The output is taken from the encoder's own buffer: only its size is wanted.
    while (BrotliEncoderHasMoreOutput(b.get())) {
      std::size_t produced = 0;  // 0: all there is
      BrotliEncoderTakeOutput(b.get(), &produced);
      total += produced;
    }
  }
  return Size(total);
}

}  // namespace

std::optional<BackendSpec> ParseBackend(std::string_view text, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<BackendSpec> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  const std::size_t colon = text.find(':');
  // Without a colon the length is npos and the name is the whole text.
  const std::string_view name = text.substr(0, colon);
  const KindInfo* info = nullptr;
  for (const auto& k : kKinds)
    if (k.name == name) info = &k;
  if (info == nullptr)
    return fail("unknown back-end \"" + std::string(text) + "\" (zlib, libdeflate, zstd, xz, brotli)");
  BackendSpec choice;
  choice.kind = info->kind;
  choice.level = info->defaultLevel;
  choice.name = std::string(text);
  if (colon != std::string_view::npos) {
    std::string_view level = text.substr(colon + 1);
    // "xz:6e" becomes level 6 with extreme set. "xz:e" leaves an empty level and is refused, and
    // "zlib:6e" keeps its "e" and fails the number test.
    if (info->kind == BackendKind::Xz && !level.empty() && level.back() == 'e') {
      choice.extreme = true;
      level.remove_suffix(1);
    }
    int value = -1;
    const auto [end, ec] = std::from_chars(level.data(), level.data() + level.size(), value);
    // The end check refuses trailing characters such as "9x". A number too big for int also lands
    // here, while "-5" parses and is refused by the range check.
    if (level.empty() || ec != std::errc() || end != level.data() + level.size())
      return fail("the level of \"" + std::string(text) + "\" is not a number");
    choice.level = value;
  }
  if (choice.level < info->minLevel || choice.level > info->maxLevel)
    return fail("the level of \"" + std::string(text) + "\" is outside " + std::to_string(info->minLevel) + ".." +
                std::to_string(info->maxLevel));
  return choice;
}

BackendSpec FastLevelOf(const BackendSpec& choice) {
  // Levels that run several times faster than the strongest ones yet still
  // search matches the way they do (zlib at 1 matches greedily and ranks some
  // transforms the other way round from zlib at 9), never above the level asked.
  int level = 1;
  switch (choice.kind) {
    case BackendKind::Zlib:
    case BackendKind::Libdeflate:
      level = 6;
      break;
    case BackendKind::Zstd:
      level = 3;
      break;
    case BackendKind::Xz:
      level = 1;
      break;
    case BackendKind::Brotli:
      level = 5;
      break;
  }
  BackendSpec fast = choice;
  fast.extreme = false;
  fast.level = std::min(level, choice.level);
  const std::size_t colon = choice.name.find(':');
  // The name is rebuilt to match the new level: "xz:6e" gives "xz:1", bare "zlib" gives "zlib:6",
  // and "brotli:3" stays as it is.
  fast.name = choice.name.substr(0, colon) + ":" + std::to_string(fast.level);
  return fast;
}

BackendSize CompressedSize(const BackendSpec& choice, ByteSpan input, const std::atomic<bool>* cancel) {
  switch (choice.kind) {
    case BackendKind::Zlib:
      return ZlibSize(choice.level, input, cancel);
    case BackendKind::Libdeflate:
      return LibdeflateSize(choice.level, input, cancel);
    case BackendKind::Zstd:
      return ZstdSize(choice.level, input, cancel);
    case BackendKind::Xz:
      return XzSize(choice.level, choice.extreme, input, cancel);
    case BackendKind::Brotli:
      return BrotliSize(choice.level, input, cancel);
  }
  return Failed("unknown back-end");
}

std::size_t BackendMemory(const BackendSpec& choice, std::size_t inputLength) {
  constexpr std::size_t MiB = 1024 * 1024;
  switch (choice.kind) {
    case BackendKind::Zlib:
      return 1 * MiB;
    case BackendKind::Libdeflate:
      return 2 * MiB + inputLength + inputLength / 8;  // the whole output bound
    case BackendKind::Zstd: {
      // Tables and window grow with the level, but never much past the input.
      const std::size_t window = choice.level <= 9 ? 8 * MiB : choice.level <= 19 ? 32 * MiB : 128 * MiB;
      // A 1 MiB input at level 19 counts 8 + 10 * 2 = 28 MiB; a large one at level 3 stops at 8 +
      // 10 * 8 = 88 MiB.
      return 8 * MiB + 10 * std::min(window, inputLength + MiB);
    }
    case BackendKind::Xz: {
      const std::uint32_t preset = static_cast<std::uint32_t>(choice.level) | (choice.extreme ? LZMA_PRESET_EXTREME : 0);
      return static_cast<std::size_t>(lzma_easy_encoder_memusage(preset));
    }
    case BackendKind::Brotli:
      // From quality 10 the estimate follows the input up to a cap: 1 MiB gives 16 + 24 * 2 = 64
      // MiB, and 3 MiB or more gives 112 MiB.
      return choice.level >= 10 ? 16 * MiB + 24 * std::min<std::size_t>(4 * MiB, inputLength + MiB) : 32 * MiB;
  }
  return 0;
}

std::optional<std::uint64_t> ZstdStatedSize(ByteSpan frame) {
  const unsigned long long stated = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (stated == ZSTD_CONTENTSIZE_UNKNOWN || stated == ZSTD_CONTENTSIZE_ERROR) return std::nullopt;
  return stated;
}

std::optional<Bytes> ZstdFirstBytes(ByteSpan frame, std::size_t count) {
  const std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), ZSTD_freeDStream);
  if (!stream) return std::nullopt;
  Bytes first(count);
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  ZSTD_outBuffer out{first.data(), first.size(), 0};
  // Each call stops once the output is full; a frame shorter than `count` ends first.
  while (out.pos < out.size && in.pos < in.size) {
    const std::size_t r = ZSTD_decompressStream(stream.get(), &out, &in);
    if (ZSTD_isError(r)) return std::nullopt;
    if (r == 0) break;
  }
  first.resize(out.pos);
  return first;
}

}  // namespace zelvo
