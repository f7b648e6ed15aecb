// The group driver: exact payloads (worked examples and a straightforward
// candidate-by-candidate scan as a reference), edge cases of the scan, long runs
// cut into groups, round trips and malformed payloads.
#include <gtest/gtest.h>

#include <random>

#include "codecs/group/X100Hybrid.h"
#include "codecs/group/GroupCompress.h"
#include "core/ByteIO.h"
#include "core/StoredNumber.h"
#include "tests/support/HexBytes.h"

using namespace zelvo;
using zelvo::testing::Hex;

namespace {

struct Method {
  std::uint8_t type;
  long long unit;    // B
  int span;          // C
  long long min;     // M
  int bitsPerValue;  // 6 or 7; 0 for base 100
  FormatType Tag() const { return MakeFormatType(type); }
};

constexpr Method k64{0x40, 4, 63, 16, 6};
constexpr Method k100{0x41, 6, 99, 24, 0};
constexpr Method kHybrid{0x42, 6, 99, 24, 0};
constexpr Method k128{0x43, 8, 127, 32, 7};
const std::vector<Method> kAll = {k64, k100, kHybrid, k128};
const std::vector<Method> kDecodable = {k64, k100, k128};

void Append(Bytes& out, ByteSpan more) { out.insert(out.end(), more.begin(), more.end()); }

// Packs k values (a multiple of B) less the base, block by block, from the block
// formulas: X = sum of a_i * R^(B-1-i), R = 64, 100 or 128, written least
// significant byte first.
Bytes ReferencePack(const Method& mt, ByteSpan values, std::uint8_t base) {
  if (mt.type == 0x42) return EncodeX100Hybrid(values, base);
  Bytes out;
  const std::uint64_t radix = mt.bitsPerValue == 0 ? 100 : (1u << mt.bitsPerValue);
  const std::size_t blockBytes = mt.type == 0x40 ? 3 : mt.type == 0x41 ? 5 : 7;
  for (std::size_t i = 0; i < values.size(); i += static_cast<std::size_t>(mt.unit)) {
    std::uint64_t x = 0;
    for (long long j = 0; j < mt.unit; ++j) x = x * radix + static_cast<std::uint8_t>(values[i + j] - base);
    for (std::size_t j = 0; j < blockBytes; ++j) out.push_back(static_cast<std::uint8_t>(x >> (8 * j)));
  }
  return out;
}

// The scan as plainly as it can be written: every candidate start extended byte
// by byte with signed band tests. Groups stop at kMaxGroupLength bytes, or one
// byte sooner when their code would need the base byte (2h + 1 then has no form).
Bytes ReferencePayload(ByteSpan s, const Method& mt) {
  Bytes control, packed, literal, remainder;
  const long long n = static_cast<long long>(s.size());
  long long done = 0;
  long long p = 0;
  while (p <= n - mt.min - 1) {
    int lo = s[p];
    int hi = s[p];
    long long q = p + 1;
    while (q <= n - 1 && q - p < static_cast<long long>(kMaxGroupLength)) {
      const int b = s[q];
      if (lo <= b && b <= hi) {
        ++q;
        continue;
      }
      if (b < hi - mt.span || b > lo + mt.span) break;
      if (b > hi) {
        hi = b;
      } else {
        lo = b;
      }
      ++q;
    }
    long long h = q - p;
    if (hi >= mt.span && h > static_cast<long long>(kMaxBasedGroupLength)) {
      h = static_cast<long long>(kMaxBasedGroupLength);
      lo = 255;
      hi = 0;
      for (long long j = p; j < p + h; ++j) {
        lo = std::min<int>(lo, s[j]);
        hi = std::max<int>(hi, s[j]);
      }
    }
    if (h < mt.min) {
      ++p;
      continue;
    }
    AppendStoredNumber(control, static_cast<std::int32_t>(p - done));
    Append(literal, s.subspan(done, p - done));
    std::uint8_t base = 0;
    if (hi < mt.span) {
      AppendStoredNumber(control, static_cast<std::int32_t>(2 * h));
    } else {
      base = static_cast<std::uint8_t>(lo);
      AppendStoredNumber(control, static_cast<std::int32_t>(2 * h + 1));
      packed.push_back(base);
    }
    const long long m = h % mt.unit;
    const long long k = h - m;
    Append(packed, ReferencePack(mt, s.subspan(p, k), base));
    Append(remainder, s.subspan(p + k, m));
    done = p + h;
    p = done;
  }
  if (done < n) {
    AppendStoredNumber(control, static_cast<std::int32_t>(n - done));
    Append(literal, s.subspan(done));
  }
  Bytes out;
  AppendLE32(out, static_cast<std::uint32_t>(control.size()));
  AppendLE32(out, static_cast<std::uint32_t>(packed.size()));
  AppendLE32(out, static_cast<std::uint32_t>(literal.size()));
  Append(out, control);
  Append(out, packed);
  Append(out, literal);
  Append(out, remainder);
  return out;
}

// Runs of random length inside random bands, some narrower and some wider than
// the methods' spans, with stretches of noise between them.
Bytes BandStructured(std::mt19937& rng, std::size_t length) {
  Bytes out;
  out.reserve(length);
  const int spans[] = {0, 1, 20, 62, 63, 64, 98, 99, 100, 126, 127, 128, 255};
  while (out.size() < length) {
    const int span = spans[rng() % std::size(spans)];
    const int lo = static_cast<int>(rng() % 256);
    const std::size_t run = 1 + rng() % (rng() % 4 == 0 ? 400 : 60);
    for (std::size_t i = 0; i < run && out.size() < length; ++i) {
      const int v = lo + static_cast<int>(rng() % static_cast<unsigned>(span + 1));
      out.push_back(static_cast<std::uint8_t>(v > 255 ? 255 : v));
    }
  }
  return out;
}

void ExpectMatchesReference(const Bytes& input, const Method& mt, const std::string& what) {
  const Bytes expected = ReferencePayload(input, mt);
  ASSERT_EQ(GroupPayload(input, mt.Tag()), expected) << what << " type " << int(mt.type);
  const Bytes compressed = EncodeGroup(input, mt.Tag());
  if (expected.size() > input.size()) {
    EXPECT_TRUE(compressed.empty()) << what;
  } else {
    EXPECT_EQ(compressed, expected) << what;
  }
  if (mt.type == 0x42) return;
  const DecodeResult decoded = DecodeGroup(expected, mt.Tag());
  ASSERT_EQ(decoded.status, DecodeStatus::Ok) << what << ": " << decoded.detail;
  ASSERT_EQ(decoded.bytes, input) << what;
}

// The control stream of a payload.
Bytes ControlOf(const Bytes& payload) {
  const auto length = static_cast<std::size_t>(ReadLE32Signed(payload, 0));
  return Bytes(payload.begin() + 12, payload.begin() + 12 + static_cast<std::ptrdiff_t>(length));
}

TEST(GroupCompress, WorkedExample) {
  Bytes input = Hex({0xC8, 0x10, 0x90});
  for (int v = 0x41; v <= 0x51; ++v) input.push_back(static_cast<std::uint8_t>(v));
  Append(input, Hex({0xFF, 0x00, 0xFF}));
  ASSERT_EQ(input.size(), 23u);
  const Bytes payload =
      Hex({0x03, 0x00, 0x00, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x03, 0x23, 0x03,  // control
           0x41, 0x83, 0x10, 0x00, 0x87, 0x51, 0x10, 0x8B, 0x92, 0x20, 0x8F, 0xD3, 0x30,              // packed
           0xC8, 0x10, 0x90, 0xFF, 0x00, 0xFF,                                                        // literal
           0x51});                                                                                    // remainder
  ASSERT_EQ(payload.size(), 35u);
  EXPECT_EQ(GroupPayload(input, k64.Tag()), payload);
  EXPECT_TRUE(EncodeGroup(input, k64.Tag()).empty());  // 35 > 23
  const DecodeResult decoded = DecodeGroup(payload, k64.Tag());
  ASSERT_EQ(decoded.status, DecodeStatus::Ok);
  EXPECT_EQ(decoded.bytes, input);
}

TEST(GroupCompress, OneGroupWithBaseZeroAndWithBaseStored) {
  // 16 ... 55 repeated: hi = 55 < 63, so the base is 0 and not stored.
  Bytes low;
  for (int i = 0; i < 64; ++i) low.push_back(static_cast<std::uint8_t>(16 + i % 40));
  const Bytes lowPayload = EncodeGroup(low, k64.Tag());
  ASSERT_EQ(lowPayload.size(), 62u);  // returned; the pipeline refuses it (62 + 4 >= 64)
  EXPECT_EQ(Bytes(lowPayload.begin(), lowPayload.begin() + 12), Hex({2, 0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ControlOf(lowPayload), Hex({0x00, 0x80}));

  // A ... Z cycling over 100 bytes: hi = 5A >= 63, so the base 41 is stored.
  Bytes letters;
  for (int i = 0; i < 100; ++i) letters.push_back(static_cast<std::uint8_t>(0x41 + i % 26));
  const Bytes lettersPayload = EncodeGroup(letters, k64.Tag());
  ASSERT_EQ(lettersPayload.size(), 90u);
  EXPECT_EQ(Bytes(lettersPayload.begin(), lettersPayload.begin() + 12), Hex({2, 0, 0, 0, 76, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(ControlOf(lettersPayload), Hex({0x00, 0xC9}));
  EXPECT_EQ(lettersPayload[14], 0x41);  // base byte

  // The base rule at its border (tag 40): largest value 62 -> base 0; 63 -> the
  // smallest value is stored, even when it is 0.
  struct BaseCase {
    int lo, hi;
    int code;      // group of 64 bytes
    int baseByte;  // -1: none
  };
  for (const BaseCase& c :
       std::vector<BaseCase>{{0, 62, 128, -1}, {0, 63, 129, 0}, {1, 63, 129, 1}, {200, 255, 129, 200}}) {
    Bytes in;
    for (int i = 0; i < 64; ++i) in.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? c.lo : c.hi));
    const Bytes payload = GroupPayload(in, k64.Tag());
    EXPECT_EQ(ControlOf(payload), Hex({0x00, c.code})) << c.lo << ".." << c.hi;
    EXPECT_EQ(ReadLE32Signed(payload, 4), c.baseByte < 0 ? 48 : 49);
    if (c.baseByte >= 0) {
      EXPECT_EQ(payload[14], c.baseByte);
    }
    EXPECT_EQ(DecodeGroup(payload, k64.Tag()).bytes, in);
  }
}

TEST(GroupCompress, InputsOfAtMostMBytesAreRefused) {
  std::mt19937 rng(1);
  for (const Method& mt : kAll) {
    for (long long n = 1; n <= mt.min; ++n) {
      for (const bool zeros : {true, false}) {
        Bytes in(static_cast<std::size_t>(n), 0);
        if (!zeros)
          for (auto& b : in) b = static_cast<std::uint8_t>(rng());
        EXPECT_TRUE(EncodeGroup(in, mt.Tag()).empty()) << n;
        Bytes expected = Hex({1, 0, 0, 0, 0, 0, 0, 0, static_cast<int>(n), 0, 0, 0, static_cast<int>(n)});
        Append(expected, in);
        EXPECT_EQ(GroupPayload(in, mt.Tag()), expected);
      }
    }
    // One byte more and a band-wide input makes a group at p = 0 that reaches the end.
    const Bytes in(static_cast<std::size_t>(mt.min + 1), 7);
    const Bytes control = ControlOf(GroupPayload(in, mt.Tag()));
    EXPECT_EQ(control, Hex({0x00, static_cast<int>(2 * (mt.min + 1))}));
  }
}

TEST(GroupCompress, TheLastMBytesNeverStartAGroup) {
  // Noise of alternating 0 and 255, then a band-wide run at the end. A run of M
  // bytes starting at N - M stays literal; one byte earlier it is a group that
  // runs to the last byte (no final literal count).
  for (const Method& mt : kAll) {
    for (const long long run : {mt.min, mt.min + 1}) {
      Bytes in;
      for (int i = 0; i < 40; ++i) in.push_back(i % 2 == 0 ? 0 : 255);
      in.insert(in.end(), static_cast<std::size_t>(run), 0x7F);
      const Bytes control = ControlOf(GroupPayload(in, mt.Tag()));
      if (run == mt.min) {
        EXPECT_EQ(control, Hex({static_cast<int>(in.size())})) << int(mt.type);
      } else {
        EXPECT_EQ(control, Hex({40, static_cast<int>(2 * run + 1)})) << int(mt.type);
      }
      ExpectMatchesReference(in, mt, "tail run");
    }
  }
}

TEST(GroupCompress, AdjacentGroupsHaveALiteralCountZeroBetweenThem) {
  // 40 zeros then 40 bytes C8: two groups (base 0, then base C8 stored).
  Bytes in(40, 0);
  in.insert(in.end(), 40, 0xC8);
  const Bytes payload = EncodeGroup(in, k64.Tag());
  Bytes expected = Hex({4, 0, 0, 0, 61, 0, 0, 0, 0, 0, 0, 0, 0x00, 80, 0x00, 81});
  expected.insert(expected.end(), 30, 0x00);  // 40 zero values packed
  expected.push_back(0xC8);                   // base byte
  expected.insert(expected.end(), 30, 0x00);  // 40 values C8 - C8
  EXPECT_EQ(payload, expected);
  EXPECT_EQ(payload.size(), 77u);
}

TEST(GroupCompress, RemainderBytesAreKeptUnchanged) {
  // Group lengths 4k ... 4k + 3 (tag 40): h mod 4 bytes go to the remainder
  // stream as they are, not less the base; a multiple of 4 adds none.
  for (int extra = 0; extra < 4; ++extra) {
    Bytes in = Hex({0x00, 0xFF, 0x00, 0xFF});
    for (int i = 0; i < 32 + extra; ++i) in.push_back(static_cast<std::uint8_t>(0xA0 + i % 7));
    const Bytes payload = GroupPayload(in, k64.Tag());
    const Bytes tail(payload.end() - extra, payload.end());
    EXPECT_EQ(tail, Bytes(in.end() - extra, in.end()));
    const auto controlLength = ReadLE32Signed(payload, 0);
    const auto packedLength = ReadLE32Signed(payload, 4);
    const auto literalLength = ReadLE32Signed(payload, 8);
    EXPECT_EQ(payload.size() - 12 - static_cast<std::size_t>(controlLength + packedLength + literalLength),
              static_cast<std::size_t>(extra));
    EXPECT_EQ(packedLength, 1 + 24);
    ExpectMatchesReference(in, k64, "remainder");
  }
}

TEST(GroupCompress, APayloadExactlyAsLongAsTheInputIsReturned) {
  // C8 64 C8, then 56 zeros: 12 + 2 + 42 + 3 = 59 bytes = N. With 55 zeros the
  // payload (59) is one byte longer than the input (58).
  Bytes in = Hex({0xC8, 0x64, 0xC8});
  in.insert(in.end(), 56, 0);
  EXPECT_EQ(EncodeGroup(in, k64.Tag()).size(), in.size());
  in.pop_back();
  EXPECT_EQ(GroupPayload(in, k64.Tag()).size(), in.size() + 1);
  EXPECT_TRUE(EncodeGroup(in, k64.Tag()).empty());
}

TEST(GroupCompress, BandTestsAreSigned) {
  // With hi below C, hi - C is negative: 0 after 10 is in the band (tag 40).
  // A comparison that wrapped would stop the run at once.
  Bytes in;
  for (int i = 0; i < 40; ++i) in.push_back(i % 2 == 0 ? 10 : 0);
  EXPECT_EQ(ControlOf(GroupPayload(in, k64.Tag())), Hex({0x00, 80}));
  // And 255 after 192 ... 255 stays in; 191 ends the run (255 - 63 = 192).
  Bytes high;
  for (int i = 0; i < 40; ++i) high.push_back(i % 2 == 0 ? 255 : 192);
  high.push_back(191);
  high.insert(high.end(), 3, 0);
  EXPECT_EQ(ControlOf(GroupPayload(high, k64.Tag())), Hex({0x00, 81, 4}));
}

TEST(GroupCompress, MatchesTheReferenceScanOnStructuredAndRandomInputs) {
  std::mt19937 rng(20240606);
  for (std::size_t length = 1; length < 700; length += 1 + length / 8) {
    const Bytes structured = BandStructured(rng, length);
    Bytes random(length);
    for (auto& b : random) b = static_cast<std::uint8_t>(rng());
    for (const Method& mt : kAll) {
      ExpectMatchesReference(structured, mt, "structured " + std::to_string(length));
      ExpectMatchesReference(random, mt, "random " + std::to_string(length));
    }
  }
  // Longer inputs cross the scan's internal chunks with groups on their borders.
  for (const std::size_t length : {16'383u, 16'400u, 40'000u, 100'001u}) {
    const Bytes structured = BandStructured(rng, length);
    for (const Method& mt : kAll) ExpectMatchesReference(structured, mt, "long " + std::to_string(length));
  }
}

TEST(GroupCompress, StoredNumberCollisionsReadBack) {
  // Group codes 510 + 256k (base 0, h = 255 + 128k) and literal counts 510 + 256k.
  for (const int h : {255, 383, 511}) {
    Bytes in(static_cast<std::size_t>(h), 5);
    Bytes noise;
    for (int i = 0; i < 510; ++i) noise.push_back(i % 2 == 0 ? 0 : 255);
    noise.back() = 255;
    Bytes withLiterals = noise;
    Append(withLiterals, in);
    for (const Bytes& input : {in, withLiterals}) ExpectMatchesReference(input, k64, "collision " + std::to_string(h));
  }
}

TEST(GroupCompress, LongRunsAreCutIntoGroupsThatReadBack) {
  const std::size_t n = 16'900'000;
  struct Case {
    Method mt;
    std::uint8_t value;
    int odd;
    std::size_t longest;
  };
  // Base 0: groups of 8,421,375 bytes (2h = 16,842,750 is stored); a stored base:
  // 8,421,374 (2h + 1 = 16,842,751 has no form).
  for (const Case& c : {Case{k64, 0, 0, kMaxGroupLength}, Case{k128, 200, 1, kMaxBasedGroupLength}}) {
    const Bytes in(n, c.value);
    const Bytes payload = EncodeGroup(in, c.mt.Tag());
    ASSERT_FALSE(payload.empty());
    Bytes control;
    for (const std::size_t h : {c.longest, c.longest, n - 2 * c.longest}) {
      AppendStoredNumber(control, 0);
      AppendStoredNumber(control, static_cast<std::int32_t>(2 * h) + c.odd);
    }
    EXPECT_EQ(ControlOf(payload), control);
    EXPECT_EQ(payload, ReferencePayload(in, c.mt));
    const DecodeResult decoded = DecodeGroup(payload, c.mt.Tag());
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);
    EXPECT_TRUE(decoded.bytes == in);
  }
}

TEST(GroupCompress, AGroupWhoseCodeHasAStoredFormIsNeverCut) {
  // 8,421,375 bytes 05 with base 0: code 2h = 16,842,750, the largest stored number.
  const Bytes in(kMaxGroupLength, 0x05);
  for (const Method& mt : kDecodable) {
    const Bytes payload = EncodeGroup(in, mt.Tag());
    ASSERT_FALSE(payload.empty());
    Bytes control;
    AppendStoredNumber(control, 0);
    AppendStoredNumber(control, static_cast<std::int32_t>(kStoredNumberMax));
    EXPECT_EQ(ControlOf(payload), control) << int(mt.type);
    const DecodeResult decoded = DecodeGroup(payload, mt.Tag());
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);
    EXPECT_TRUE(decoded.bytes == in);
  }
}

TEST(GroupCompress, LiteralCountsBeyondTheStoredNumberRangeAreRefused) {
  for (const std::size_t literals : {static_cast<std::size_t>(kStoredNumberMax), kStoredNumberMax + std::size_t{1}}) {
    Bytes in(literals);
    for (std::size_t i = 0; i < literals; ++i) in[i] = (literals - 1 - i) % 2 == 0 ? 255 : 0;
    in.insert(in.end(), 1000, 0);
    const Bytes payload = EncodeGroup(in, k64.Tag());
    if (literals == static_cast<std::size_t>(kStoredNumberMax)) {
      ASSERT_FALSE(payload.empty());
      EXPECT_TRUE(DecodeGroup(payload, k64.Tag()).bytes == in);
    } else {
      EXPECT_TRUE(payload.empty());
      EXPECT_TRUE(GroupPayload(in, k64.Tag()).empty());
    }
  }
}

TEST(GroupCompress, OtherTagsAreNotGroupMethods) {
  const Bytes in(1000, 0);
  EXPECT_TRUE(EncodeGroup(in, MakeFormatType(0x01)).empty());
  EXPECT_FALSE(EncodeGroup(in, kHybrid.Tag()).empty());
  EXPECT_EQ(DecodeGroup(EncodeGroup(in, kHybrid.Tag()), kHybrid.Tag()).status, DecodeStatus::BadPayload);
  EXPECT_EQ(DecodeGroup(EncodeGroup(in, k64.Tag()), MakeFormatType(0x01)).status, DecodeStatus::BadPayload);
}

// Header of a payload with the given stream lengths, followed by `rest`.
Bytes Payload(std::int32_t control, std::int32_t packed, std::int32_t literal, const Bytes& rest) {
  Bytes out;
  AppendLE32(out, static_cast<std::uint32_t>(control));
  AppendLE32(out, static_cast<std::uint32_t>(packed));
  AppendLE32(out, static_cast<std::uint32_t>(literal));
  Append(out, rest);
  return out;
}

TEST(DecodeGroup, MalformedPayloadsAreRefused) {
  struct Case {
    const char* what;
    Method mt;
    Bytes payload;
  };
  Bytes tenToTheTwelve = Hex({0x00, 0x0D, 0x00, 0x00, 0x10, 0xA5, 0xD4, 0xE8});  // base 0, then 10^12
  const std::vector<Case> cases = {
      {"empty", k64, {}},
      {"short header", k64, Bytes(11, 0)},
      {"negative control length", k64, Payload(-1, 0, 0, Hex({0}))},
      {"negative packed length", k64, Payload(1, -1, 0, Hex({0}))},
      {"negative literal length", k64, Payload(1, 0, -5, Hex({0}))},
      {"control past the end", k64, Payload(2, 0, 0, Hex({0}))},
      {"packed past the end", k64, Payload(1, 1, 0, Hex({0}))},
      {"literal past the end", k64, Payload(1, 0, 2, Hex({1, 0x41}))},
      {"huge lengths", k64, Payload(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, Hex({1, 2, 3}))},
      {"empty control", k64, Payload(0, 0, 0, Hex({1, 2, 3}))},
      {"control ends inside a three-byte number", k64, Payload(2, 0, 0, Hex({0xFF, 0x01}))},
      {"control ends inside a five-byte number", k64, Payload(4, 0, 0, Hex({0xFF, 0xFF, 0x01, 0x00}))},
      {"control ends after one byte FF", k64, Payload(1, 0, 0, Hex({0xFF, 0x01, 0x00}))},
      {"literal stream runs out", k64, Payload(1, 0, 3, Hex({5, 1, 2, 3}))},
      {"base byte missing", k64, Payload(2, 0, 0, Hex({0, 0x23}))},
      {"packed stream runs out", k64, Payload(2, 12, 0, Hex({0, 0x23, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x51}))},
      {"remainder stream runs out", k64, Payload(2, 13, 0, Hex({0, 0x23, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))},
      {"base-100 block of 10^12", k100, Payload(2, 6, 0, tenToTheTwelve)},
      {"no decoder for X100 Hybrid", kHybrid, Payload(1, 0, 1, Hex({1, 0x41}))},
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodeGroup(c.payload, c.mt.Tag());
    EXPECT_EQ(r.status, DecodeStatus::BadPayload) << c.what;
    EXPECT_FALSE(r.detail.empty()) << c.what;
    EXPECT_EQ(r.detail.find('\n'), std::string::npos) << c.what;
  }
  // 999,999,999,999 is still a block: 99 six times.
  tenToTheTwelve = Hex({0x00, 0x0D, 0x00, 0xFF, 0x0F, 0xA5, 0xD4, 0xE8});
  const DecodeResult largest = DecodeGroup(Payload(2, 6, 0, tenToTheTwelve), k100.Tag());
  ASSERT_EQ(largest.status, DecodeStatus::Ok);
  EXPECT_EQ(largest.bytes, Bytes(6, 99));
}

TEST(DecodeGroup, PayloadsOutsideEncoderOutputThatStayInsideTheirStreams) {
  // Groups shorter than a block, streams left over, a control stream ending on a
  // group code: all decode from the bytes they name.
  struct Case {
    Bytes payload;
    Bytes decoded;
  };
  const std::vector<Case> cases = {
      {Payload(2, 0, 0, Hex({0, 6, 7, 8, 9})), Hex({7, 8, 9})},              // h = 3, all remainder
      {Payload(2, 1, 0, Hex({0, 1, 0x33})), {}},                             // h = 0 with a base byte
      {Payload(1, 2, 3, Hex({2, 0xAA, 0xBB, 1, 2, 3, 4, 5})), Hex({1, 2})},  // unused bytes
      {Payload(3, 0, 1, Hex({0, 0, 1, 0x41})), Hex({0x41})},                 // zero-length group then a count
  };
  for (const Case& c : cases) {
    const DecodeResult r = DecodeGroup(c.payload, k64.Tag());
    ASSERT_EQ(r.status, DecodeStatus::Ok) << r.detail;
    EXPECT_EQ(r.bytes, c.decoded);
  }
}

TEST(DecodeGroup, NoisyPayloadsAreDecodedOrRefused) {
  const unsigned seed = 606;
  std::mt19937 rng(seed);
  for (int round = 0; round < 600; ++round) {
    const Method& mt = kDecodable[static_cast<std::size_t>(round) % kDecodable.size()];
    const Bytes input = BandStructured(rng, 50 + rng() % 3000);
    Bytes payload = GroupPayload(input, mt.Tag());
    const std::size_t stretches = 1 + rng() % 4;
    for (std::size_t s = 0; s < stretches; ++s) {
      const std::size_t at = rng() % payload.size();
      const std::size_t len = std::min<std::size_t>(1 + rng() % 8, payload.size() - at);
      for (std::size_t i = 0; i < len; ++i) payload[at + i] = static_cast<std::uint8_t>(rng());
    }
    if (rng() % 3 == 0) payload.resize(rng() % payload.size());
    const DecodeResult r = DecodeGroup(payload, mt.Tag());
    EXPECT_TRUE(r.status == DecodeStatus::Ok || r.status == DecodeStatus::BadPayload)
        << "seed " << seed << " round " << round;
    if (r.status == DecodeStatus::Ok) {
      EXPECT_LE(r.bytes.size(), payload.size() * 4 / 3 + 32);
    }
  }
}

}  // namespace
