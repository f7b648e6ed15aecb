// The word-wide bit writer and reader of the Flatter loops against BitIO: the same
// bytes for the same saves, the same values and exhaustion for the same loads, on
// random and cut-short streams.
#include <gtest/gtest.h>

#include <random>

#include "codecs/flatter/FlatterBits.h"
#include "core/BitIO.h"
#include "tests/support/ExactCopy.h"

using namespace zelvo;

namespace {

TEST(FlatterBits, WriterLaysOutBytesAsBitIO) {
  std::mt19937 rng(515);
  for (int round = 0; round < 400; ++round) {
    const std::size_t saves = rng() % 300;
    BitIO want;
    Bytes got(2 * saves + 8, 0xAA);  // more than enough; untouched bytes stay AA
    flatter::BitWriter writer(got.data());
    std::size_t written = 0;
    Bytes wantBytes;
    for (std::size_t s = 0; s < saves; ++s) {
      if (rng() % 5 == 0) {
        // wider puts, as the loops make them, against several BitIO saves
        const unsigned count = 1 + rng() % 32;
        const std::uint32_t bits = static_cast<std::uint32_t>(rng()) & (count == 32 ? ~0u : (1u << count) - 1);
        for (unsigned done = 0; done < count; done += 8) {
          const unsigned w = std::min(8u, count - done);
          want.Save((bits >> done) & ((1u << w) - 1), static_cast<std::uint8_t>(w));
        }
        writer.Put(bits, count);
      } else {
        const unsigned w = 1 + rng() % 8;
        const std::uint32_t value = static_cast<std::uint32_t>(rng()) & ((1u << w) - 1);
        want.Save(value, static_cast<std::uint8_t>(w));
        writer.Put(value, w);
      }
      if (rng() % 40 == 0) {  // ending the byte in the middle, then going on
        wantBytes = want.Content();
        written = writer.Finish();
        ASSERT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(written)), wantBytes) << round;
      }
    }
    wantBytes = want.Content();
    written = writer.Finish();
    ASSERT_EQ(Bytes(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(written)), wantBytes) << round;
    for (std::size_t j = written; j < got.size(); ++j) ASSERT_EQ(got[j], 0xAA) << "written past the stream, " << round;
  }
}

// Loads of random widths until well past the end: every value and the exhaustion
// flag after every load match BitIO, including a wide load refused at the end
// followed by narrower ones that still find bits.
TEST(FlatterBits, ReaderLoadsAsBitIOOnRandomAndShortStreams) {
  std::mt19937 rng(616);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = round < 64 ? static_cast<std::size_t>(round % 16) : rng() % 48;
    Bytes stream(length);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
    const zelvo::testing::ExactCopy exact(stream);
    BitIO want;
    want.SetContent(exact);
    flatter::BitReader got(exact);
    for (std::size_t l = 0; l < 8 * length + 20; ++l) {
      const unsigned w = 1 + rng() % 8;
      const unsigned wantValue = want.Load(static_cast<std::uint8_t>(w));
      ASSERT_EQ(got.Load(w), wantValue) << "round " << round << " load " << l << " width " << w;
      ASSERT_EQ(got.Exhausted(), want.Exhausted()) << "round " << round << " load " << l << " width " << w;
    }
    EXPECT_TRUE(got.Exhausted()) << round;
  }
}

// A window taking bits of random counts while it can refill, then the reader taking
// over where it stopped: the same bits as BitIO, never an over-read, and the same
// end of the stream.
TEST(FlatterBits, WindowThenReaderLoadAsBitIO) {
  std::mt19937 rng(626);
  for (int round = 0; round < 3000; ++round) {
    const std::size_t length = rng() % 64;
    Bytes stream(length);
    for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
    const zelvo::testing::ExactCopy exact(stream);
    BitIO want;
    want.SetContent(exact);
    flatter::BitWindow window(exact);
    const std::size_t steps = rng() % 12;
    for (std::size_t step = 0; step < steps && window.CanRefill(); ++step) {
      window.Refill();
      ASSERT_GE(window.count, 56u);
      const unsigned count = rng() % (window.count + 1);
      std::uint64_t loaded = 0;
      for (unsigned done = 0; done < count; done += 8) {
        const unsigned w = std::min(8u, count - done);
        loaded |= static_cast<std::uint64_t>(want.Load(static_cast<std::uint8_t>(w))) << done;
      }
      ASSERT_FALSE(want.Exhausted()) << "the window held bits that are not there, round " << round;
      const std::uint64_t mask = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
      ASSERT_EQ(window.bits & mask, loaded) << "round " << round << " step " << step;
      window.Take(count);
    }
    flatter::BitReader got(exact);
    got.Skip(window.Consumed());
    for (std::size_t l = 0; l < 8 * length + 20; ++l) {
      const unsigned w = 1 + rng() % 8;
      const unsigned wantValue = want.Load(static_cast<std::uint8_t>(w));
      ASSERT_EQ(got.Load(w), wantValue) << "round " << round << " load " << l << " width " << w;
      ASSERT_EQ(got.Exhausted(), want.Exhausted()) << "round " << round << " load " << l << " width " << w;
    }
  }
}

// Streams cut anywhere, read with the single-bit loads of Flatter 100 Var: the
// reader yields BitIO's bits and fails on the same load.
TEST(FlatterBits, ReaderMatchesBitIOBitByBitAtEveryCut) {
  std::mt19937 rng(717);
  Bytes stream(40);
  for (auto& b : stream) b = static_cast<std::uint8_t>(rng());
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
    const zelvo::testing::ExactCopy exact(ByteSpan(stream).first(cut));
    BitIO want;
    want.SetContent(exact);
    flatter::BitReader got(exact);
    for (std::size_t l = 0; l < 8 * cut + 3; ++l) {
      ASSERT_EQ(got.Load(1), want.Load(1)) << "cut " << cut << " load " << l;
      ASSERT_EQ(got.Exhausted(), want.Exhausted()) << "cut " << cut << " load " << l;
    }
    EXPECT_TRUE(got.Exhausted());
  }
}

}  // namespace
