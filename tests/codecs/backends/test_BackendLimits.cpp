// Bombs: small payloads that decode past a lowered size limit are TooLarge, and
// the decoder's output never asks for more than the limit and one byte, whatever
// the stream states. The largest request to operator new made on this thread is
// watched (the libraries' own state comes from malloc, bounded apart: window,
// dictionary).
#include <gtest/gtest.h>
#include <zstd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "codecs/backends/BackendCodecs.h"
#include "core/ByteIO.h"
#include "tests/codecs/backends/BackendCases.h"

namespace {
thread_local std::size_t largestRequest = 0;
}  // namespace

// The replaced pair allocates with malloc and frees with free; g++ cannot see
// that they belong together.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  if (size > largestRequest) largestRequest = size;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace zelvo;
using zelvo::testing::BackendCodec;
using zelvo::testing::BackendCodecs;

namespace {

class LimitedTo {
 public:
  explicit LimitedTo(std::size_t bytes) { SetSizeLimit(bytes); }
  ~LimitedTo() { SetSizeLimit(kDefaultSizeLimit); }
  LimitedTo(const LimitedTo&) = delete;
  LimitedTo& operator=(const LimitedTo&) = delete;
};

// The decode's result and the largest single request to operator new it made.
std::pair<DecodeResult, std::size_t> Watched(DecodeResult (*decode)(ByteSpan), ByteSpan payload) {
  largestRequest = 0;
  DecodeResult r = decode(payload);
  return {std::move(r), largestRequest};
}

// One frame of zstd without a content size in its header, as a pipe makes it.
Bytes ZstdWithoutContentSize(ByteSpan input) {
  ZSTD_CCtx* c = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 0);
  Bytes out(ZSTD_compressBound(input.size()));
  const std::size_t n = ZSTD_compress2(c, out.data(), out.size(), input.data(), input.size());
  ZSTD_freeCCtx(c);
  EXPECT_FALSE(ZSTD_isError(n));
  out.resize(n);
  EXPECT_EQ(ZSTD_getFrameContentSize(out.data(), out.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  return out;
}

constexpr std::size_t kLimit = 1 << 20;

// 32 MiB of one byte value (a few kilobytes of payload) against a 1 MiB limit:
// refused whether or not the stream states its size.
TEST(BackendBombs, SmallPayloadsThatDecodePastTheLimitAreTooLarge) {
  const Bytes zeros(32u << 20, 0);
  Bytes xzNoIndex = EncodeXz(zeros, {1});
  xzNoIndex[xzNoIndex.size() - 9] ^= 0xFF;  // the footer's CRC: its index can no longer be read first
  const std::vector<std::tuple<const char*, DecodeResult (*)(ByteSpan), Bytes>> bombs = {
      {"zstd stating its size", BackendCodecs()[0].decode, EncodeZstd(zeros, {1})},
      {"zstd of unknown size", BackendCodecs()[0].decode, ZstdWithoutContentSize(zeros)},
      {"xz stating its size", BackendCodecs()[1].decode, EncodeXz(zeros, {1})},
      {"xz without a readable index", BackendCodecs()[1].decode, xzNoIndex},
      {"brotli", BackendCodecs()[2].decode, EncodeBrotli(zeros, {1})},
  };
  const LimitedTo limit(kLimit);
  for (const auto& [name, decode, payload] : bombs) {
    ASSERT_LT(payload.size(), 64u << 10) << name;
    const auto [r, largest] = Watched(decode, payload);
    EXPECT_EQ(r.status, DecodeStatus::TooLarge) << name << ": " << r.detail;
    EXPECT_TRUE(r.bytes.empty()) << name;
    EXPECT_LE(largest, kLimit + 1) << name;
  }
}

// Exactly the limit decodes; one byte more does not; the output asks for no
// more than limit + 1 bytes on either side.
TEST(BackendBombs, TheLimitItselfDecodes) {
  const Bytes atLimit = zelvo::testing::TableText(kLimit);
  const Bytes exact(atLimit.begin(), atLimit.begin() + kLimit);
  Bytes over = exact;
  over.push_back('\n');
  for (const BackendCodec& codec : BackendCodecs()) {
    SCOPED_TRACE(codec.name);
    const Bytes fits = codec.encode(exact, {1});
    const Bytes past = codec.encode(over, {1});
    const LimitedTo limit(kLimit);
    const auto [ok, okLargest] = Watched(codec.decode, fits);
    ASSERT_EQ(ok.status, DecodeStatus::Ok) << ok.detail;
    EXPECT_EQ(ok.bytes, exact);
    EXPECT_LE(okLargest, kLimit + 1);
    const auto [refused, refusedLargest] = Watched(codec.decode, past);
    EXPECT_EQ(refused.status, DecodeStatus::TooLarge) << refused.detail;
    EXPECT_LE(refusedLargest, kLimit + 1);
  }
}

// A header that claims far more content than the frame holds does not make the
// decoder reserve the claim: the output grows with what is really decoded.
TEST(BackendBombs, AStatedSizeIsNotReserved) {
  // 28 B5 2F FD | single segment, 4-byte content size | 100,000,000 | one raw
  // last block of ten bytes.
  Bytes frame{0x28, 0xB5, 0x2F, 0xFD, 0xA0};
  frame.resize(9);
  WriteLE32(frame.data() + 5, 100'000'000);
  const Bytes block{0x51, 0x00, 0x00, '0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
  frame.insert(frame.end(), block.begin(), block.end());
  const auto [r, largest] = Watched(BackendCodecs()[0].decode, frame);
  EXPECT_EQ(r.status, DecodeStatus::BadPayload) << r.detail;
  EXPECT_LE(largest, std::size_t{1} << 20);

  const LimitedTo limit(99'999'999);
  EXPECT_EQ(DecodeZstd(frame).status, DecodeStatus::TooLarge);
}

// A frame that asks for a window past the decoder's bound is refused before
// any window is made.
TEST(BackendBombs, AHugeWindowIsTooLarge) {
  // 28 B5 2F FD | no content size, window descriptor | 2^31 window | one raw
  // last block of a byte.
  const Bytes frame{0x28, 0xB5, 0x2F, 0xFD, 0x00, (31 - 10) << 3, 0x09, 0x00, 0x00, 'x'};
  const DecodeResult r = DecodeZstd(frame);
  EXPECT_EQ(r.status, DecodeStatus::TooLarge) << r.detail;
  const Bytes small{0x28, 0xB5, 0x2F, 0xFD, 0x00, (20 - 10) << 3, 0x09, 0x00, 0x00, 'x'};
  const DecodeResult fine = DecodeZstd(small);
  ASSERT_EQ(fine.status, DecodeStatus::Ok) << fine.detail;
  EXPECT_EQ(fine.bytes, Bytes{'x'});
}

}  // namespace
