// The difference scan and its navigation against a byte-by-byte reference, on
// buffers with known differing ranges and on random edits around word and block
// limits.
#include <gtest/gtest.h>

#include <random>

#include "core/CpuPaths.h"
#include "workbench/ByteDiff.h"

using namespace zelvo;

namespace {

// The ranges as the definition gives them, one offset at a time.
std::vector<DiffRange> ReferenceRanges(const Bytes& a, const Bytes& b) {
  std::vector<DiffRange> ranges;
  const std::size_t total = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < total; ++i) {
    // The length tests come first, so neither buffer is read past its end, and an offset that only
    // one buffer has counts as differing. For {1, 2, 3} and {1, 9, 3, 4} the ranges are {1, 1} and
    // {3, 1}.
    const bool differs = i >= a.size() || i >= b.size() || a[i] != b[i];
    if (!differs) continue;
    // A differing offset right after the last range extends it, so two ranges always have at least
    // one equal byte between them.
    if (!ranges.empty() && ranges.back().End() == i)
      ++ranges.back().length;
    else
      ranges.push_back({i, 1});
  }
  return ranges;
}

std::uint64_t ByteCount(const std::vector<DiffRange>& ranges) {
  std::uint64_t n = 0;
  for (const auto& r : ranges) n += r.length;
  return n;
}

// Every count, every range number and the next and previous range from every
// offset agree with the reference.
void ExpectMatchesReference(const Bytes& a, const Bytes& b, std::size_t budget = 1) {
  const std::vector<DiffRange> expected = ReferenceRanges(a, b);
  // With the default budget of 1 the scan is interrupted as often as possible, so a range has to
  // survive being split over many slices. The slice count in the loop below turns a scan that
  // makes no progress into a failure instead of a hang.
  DiffScan scan(a.size(), b.size());
  int slices = 0;
  while (!scan.Continue(a, b, budget)) ASSERT_LT(++slices, 1 << 20);
  ASSERT_EQ(scan.Ranges(), expected.size());
  ASSERT_EQ(scan.DifferingBytes(), ByteCount(expected));
  for (std::size_t k = 0; k < expected.size(); ++k)
    ASSERT_EQ(scan.RangeNumber(a, b, expected[k].offset), k) << "range at " << expected[k].offset;

  const std::size_t total = std::max(a.size(), b.size());
  // As `from` only grows, this index only moves forward. expected[next - 1] is then the last range
  // that starts before `from`.
  std::size_t next = 0;  // index of the first expected range starting at or after `from`
  for (std::size_t from = 0; from <= total + 1; ++from) {
    while (next < expected.size() && expected[next].offset < from) ++next;
    // The next range must start at or after `from`. With {5, 5} and {20, 1}, searching from 5
    // gives the first range, but from 6, inside it, gives the second.
    const auto found = NextDifference(a, b, from);
    if (next < expected.size()) {
      ASSERT_TRUE(found.has_value()) << "next from " << from;
      ASSERT_EQ(*found, expected[next]) << "next from " << from;
    } else {
      ASSERT_FALSE(found.has_value()) << "next from " << from;
    }
    const auto previous = PreviousDifference(a, b, from);
    if (next > 0) {
      ASSERT_TRUE(previous.has_value()) << "previous before " << from;
      // The previous range starts strictly before `from` and is returned whole, even when `from`
      // lies inside it: from 6 in the example of {5, 5}, all five bytes come back.
      ASSERT_EQ(*previous, expected[next - 1]) << "previous before " << from;
    } else {
      ASSERT_FALSE(previous.has_value()) << "previous before " << from;
    }
  }
}

Bytes Pattern(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& v : out) v = static_cast<std::uint8_t>(rng());
  return out;
}

TEST(ByteDiff, KnownRanges) {
  const Bytes base = Pattern(100, 1);
  struct Case {
    const char* name;
    Bytes a, b;
    std::vector<DiffRange> ranges;
  };
  // The copy is resized before the flips, so each offset must lie below the new size. XOR with
  // 0xFF changes any value, so each listed offset is sure to differ from base.
  auto edited = [&](std::initializer_list<std::size_t> offsets, std::size_t size = 100) {
    Bytes out = base;
    out.resize(size, 0x55);
    for (std::size_t i : offsets) out[i] ^= 0xFF;
    return out;
  };
  Bytes shortBase(base.begin(), base.begin() + 90);
  // A tail merges with differences that touch it: flips at 98 and 99 against a 104-byte buffer
  // give {98, 6}. In the last row 16 flipped bytes meet 84 missing ones, again as one range.
  const Case cases[] = {
      {"none", base, base, {}},
      {"both empty", {}, {}, {}},
      {"at the start", base, edited({0, 1, 2}), {{0, 3}}},
      {"at the end", base, edited({97, 98, 99}), {{97, 3}}},
      {"two ranges across a word", base, edited({5, 6, 7, 8, 9, 20}), {{5, 5}, {20, 1}}},
      {"extra tail of the second", base, edited({}, 110), {{100, 10}}},
      {"extra tail of the first", base, shortBase, {{90, 10}}},
      {"tail joins the last range", edited({98, 99}), edited({}, 104), {{98, 6}}},
      {"one side empty", {}, base, {{0, 100}}},
      {"every byte", base, edited({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 16), {{0, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is first checked against the ranges written by hand, since all the later tests
    // rely on it.
    EXPECT_EQ(ReferenceRanges(c.a, c.b), c.ranges);
    ExpectMatchesReference(c.a, c.b);
  }
}

// Each case runs with the vector loop and with the plain loop.
class ByteDiffLoops : public ::testing::TestWithParam<CpuPathMode> {
 protected:
  void SetUp() override { SetCpuPathMode(GetParam()); }
  void TearDown() override { SetCpuPathMode(saved_); }
  // The initialiser runs when the fixture is constructed, before SetUp changes the mode, so it
  // holds the mode to go back to.
  CpuPathMode saved_ = CurrentCpuPathMode();
};
INSTANTIATE_TEST_SUITE_P(Loops, ByteDiffLoops, ::testing::Values(CpuPathMode::Every, CpuPathMode::Portable),
                         [](const auto& info) { return info.param == CpuPathMode::Portable ? "Portable" : "Vector"; });

TEST_P(ByteDiffLoops, RandomEditsAroundWordsAndBlocks) {
  std::mt19937 rng(20240611);
  // Sizes around a few blocks, so that checkpoints, words and slices all meet
  // ranges at their limits.
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    // The size lies from 20 bytes below to 19 bytes above one, two or three whole blocks.
    const std::size_t size = DiffScan::kBlockBytes * (1 + round % 3) + (rng() % 40) - 20;
    Bytes a = Pattern(size, static_cast<std::uint32_t>(round));
    Bytes b = a;
    const int edits = static_cast<int>(rng() % 12);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = rng() % size;
      const std::size_t length = 1 + rng() % 20;
      // The XOR value is 1 to 255, so one edit always changes its byte. Overlapping edits can
      // cancel out, which is why the expected ranges are computed and not collected here.
      for (std::size_t i = at; i < std::min(size, at + length); ++i) b[i] ^= static_cast<std::uint8_t>(1 + rng() % 255);
    }
    // Edits on block limits.
    const std::size_t limit = DiffScan::kBlockBytes * (1 + round % 2);
    // Flipping the bytes on both sides of a block limit tests a range that crosses it; the next
    // line flips only the first byte of a block.
    if (limit < size && round % 4 == 0) b[limit - 1] ^= 1, b[limit] ^= 1;
    if (limit < size && round % 4 == 1) b[limit] ^= 1;
    if (round % 5 == 2) b.resize(b.size() + rng() % 30, 7);
    if (round % 5 == 3) b.resize(b.size() - rng() % 30);
    // The full reference walk over every offset is slow for the larger sizes:
    // check counts and range numbers in slices there, and navigation on a few.
    const std::vector<DiffRange> expected = ReferenceRanges(a, b);
    DiffScan scan(a.size(), b.size());
    // The budget changes from slice to slice, from zero to just under three blocks, so the pauses
    // fall at unrelated places.
    while (!scan.Continue(a, b, rng() % (3 * DiffScan::kBlockBytes))) {
    }
    ASSERT_EQ(scan.Ranges(), expected.size());
    ASSERT_EQ(scan.DifferingBytes(), ByteCount(expected));
    for (std::size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(scan.RangeNumber(a, b, expected[k].offset), k);
      // The search starts one byte after the start of the range before, often still inside it, and
      // must skip the rest of that range.
      ASSERT_EQ(NextDifference(a, b, k == 0 ? 0 : expected[k - 1].offset + 1), expected[k]);
      // The start is 1 to `length` bytes past the range's offset, so it may be inside the range or
      // just behind it; the same range must be found. From the offset itself, the next line
      // expects the one before.
      ASSERT_EQ(PreviousDifference(a, b, expected[k].offset + 1 + rng() % expected[k].length), expected[k]);
      ASSERT_EQ(PreviousDifference(a, b, expected[k].offset), k == 0 ? std::nullopt : std::optional(expected[k - 1]));
    }
    EXPECT_EQ(NextDifference(a, b, expected.empty() ? 0 : expected.back().offset + 1), std::nullopt);
  }
  // Small buffers: every offset.
  for (int round = 0; round < 200; ++round) {
    const std::size_t size = rng() % 70;
    Bytes a = Pattern(size, static_cast<std::uint32_t>(round + 1000));
    Bytes b = a;
    for (auto& v : b)
      if (rng() % 4 == 0) v ^= 0x20;
    // The length grows by 0 to 8 bytes and shrinks by 0 to 3. Shrinking needs at least 4 bytes, so
    // the unsigned result cannot wrap below zero.
    b.resize(size + rng() % 9 - (size >= 4 ? rng() % 4 : 0), 0);
    // A fatal failure in the helper returns only from the helper; this wrapper ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(ExpectMatchesReference(a, b));
  }
}

TEST(ByteDiff, ScanRefusesBuffersOfOtherLengths) {
  const Bytes a(10, 1), b(12, 1), c(11, 1);
  DiffScan scan(a.size(), b.size());
  // A scan is bound to the lengths it was made with. The refused call must leave it unfinished but
  // usable, so the right pair can still complete it.
  EXPECT_FALSE(scan.Continue(a, c, 100));
  EXPECT_FALSE(scan.Done());
  EXPECT_TRUE(scan.Continue(a, b, 100));
  EXPECT_EQ(scan.DifferingBytes(), 2u);
  EXPECT_EQ(scan.Ranges(), 1u);
  EXPECT_TRUE(Differs(a, b, 11));
  EXPECT_FALSE(Differs(a, b, 9));
  // Offset 12 is past the end of both buffers and so does not differ, while offset 11 exists in b
  // alone and does.
  EXPECT_FALSE(Differs(a, b, 12));
}

}  // namespace
