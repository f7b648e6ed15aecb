// The fast byte-level codecs against plain step-by-step versions of their formats:
// every encoder must give the same bytes and every decoder the same status, bytes
// and exhaustion flag, on random and structured inputs of every length 0 ... 300,
// on longer ones, and on random payloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/Shuffle.h"
#include "codecs/bytes/SortSwap.h"
#include "codecs/bytes/VariableBit.h"
#include "core/BitIO.h"
#include "core/ByteIO.h"
#include "core/PackedValues.h"
#include "core/StoredNumber.h"
#include "tests/support/CpuPathModes.h"

using namespace zelvo;

class BytesReference : public zelvo::testing::EveryCpuPath {};
ZELVO_FOR_EVERY_CPU_PATH(BytesReference);

namespace {

// ---- plain versions, one step per byte ----

Bytes RefEncodeRle(ByteSpan b) {
  const std::size_t n = b.size();
  if (n == 0) return {};
  Bytes counts;
  Bytes data;
  std::size_t s = 0;
  auto emitRun = [&](std::size_t runStart, std::uint8_t c, std::size_t r) {
    const std::size_t literal = runStart - s;
    AppendStoredNumber(counts, static_cast<std::int32_t>(literal));
    data.insert(data.end(), b.begin() + static_cast<std::ptrdiff_t>(s),
                b.begin() + static_cast<std::ptrdiff_t>(runStart));
    AppendStoredNumber(counts, static_cast<std::int32_t>(r));
    data.push_back(c);
    s = runStart + r;
  };
  std::uint8_t c = b[0];
  std::size_t r = 1;
  for (std::size_t j = 1; j < n; ++j) {
    if (b[j] == c) {
      ++r;
      continue;
    }
    if (r >= 4) emitRun(j - r, c, r);
    c = b[j];
    r = 1;
  }
  if (r >= 4) {
    emitRun(n - r, c, r);
  } else {
    AppendStoredNumber(counts, static_cast<std::int32_t>(n - s));
    data.insert(data.end(), b.begin() + static_cast<std::ptrdiff_t>(s), b.end());
  }
  Bytes out;
  AppendLE32(out, static_cast<std::uint32_t>(counts.size()));
  out.insert(out.end(), counts.begin(), counts.end());
  out.insert(out.end(), data.begin(), data.end());
  if (out.size() > n) return {};
  return out;
}

DecodeResult RefDecodeRle(ByteSpan payload) {
  if (payload.size() < 4) return DecodeResult::BadPayload("short");
  const std::int32_t n = ReadLE32Signed(payload, 0);
  if (n <= 0 || static_cast<std::size_t>(n) > payload.size() - 4) return DecodeResult::BadPayload("N");
  const ByteSpan counts = payload.subspan(4, static_cast<std::size_t>(n));
  const ByteSpan data = payload.subspan(4 + counts.size());
  Bytes out;
  std::size_t p = 0;
  std::size_t d = 0;
  bool literal = true;
  while (p < counts.size()) {
    std::int32_t count = 0;
    if (!ReadStoredNumberAt(counts, p, count)) return DecodeResult::BadPayload("count");
    for (std::int32_t i = 0; i < count && literal; ++i) {
      if (d >= data.size()) return DecodeResult::BadPayload("data");
      out.push_back(data[d++]);
    }
    if (!literal) {
      if (d >= data.size()) return DecodeResult::BadPayload("data");
      for (std::int32_t i = 0; i < count; ++i) out.push_back(data[d]);
      ++d;
    }
    literal = !literal;
  }
  return DecodeResult::Ok(std::move(out));
}

Bytes RefEncodeShuffle(ByteSpan b) {
  Bytes out(b.begin(), b.end());
  for (std::size_t i = 1; i < b.size(); ++i) out[i] = static_cast<std::uint8_t>(b[i - 1] - b[i]);
  return out;
}

Bytes RefDecodeShuffle(ByteSpan p) {
  Bytes out(p.begin(), p.end());
  for (std::size_t i = 1; i < p.size(); ++i) out[i] = static_cast<std::uint8_t>(out[i - 1] - p[i]);
  return out;
}

Bytes RefEncodeSortSwap(ByteSpan b) {
  std::array<std::int64_t, 256> f{};
  for (const std::uint8_t v : b) ++f[v];
  std::array<std::uint8_t, 256> t{};
  std::array<std::uint8_t, 256> m{};
  for (int r = 0; r < 256; ++r) {
    std::int64_t best = -1;
    int winner = 0;
    for (int v = 0; v < 256; ++v) {
      if (f[static_cast<std::size_t>(v)] > best) {
        best = f[static_cast<std::size_t>(v)];
        winner = v;
      }
    }
    t[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(winner);
    m[static_cast<std::size_t>(winner)] = static_cast<std::uint8_t>(r);
    f[static_cast<std::size_t>(winner)] = -1;
  }
  int k = 255;
  if (t[255] == 255) {
    k = 254;
    while (k > 0 && t[static_cast<std::size_t>(k)] == k) --k;
  }
  Bytes out{static_cast<std::uint8_t>(k)};
  for (int r = 0; r <= k; ++r) out.push_back(t[static_cast<std::size_t>(r)]);
  for (const std::uint8_t v : b) out.push_back(m[v]);
  return out;
}

DecodeResult RefDecodeSortSwap(ByteSpan p) {
  if (p.empty()) return DecodeResult::BadPayload("empty");
  const std::size_t k = p[0];
  if (p.size() < k + 2) return DecodeResult::BadPayload("table");
  Bytes out;
  for (std::size_t i = k + 2; i < p.size(); ++i) out.push_back(p[i] <= k ? p[1 + p[i]] : p[i]);
  return DecodeResult::Ok(std::move(out));
}

Bytes RefEncodeSeparator(ByteSpan b) {
  const std::size_t n = b.size();
  if (n == 0) return {};
  PackedValues runs;
  Bytes low;
  Bytes high;
  std::size_t start = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (i == n || (b[i] < 0x80) != (b[start] < 0x80)) {
      runs.Append(static_cast<std::int32_t>(i - start - 1));
      start = i;
    }
  }
  for (const std::uint8_t v : b) {
    if (v < 0x80) {
      low.push_back(v);
    } else {
      high.push_back(static_cast<std::uint8_t>(v ^ 0x80));
    }
  }
  const Bytes block = runs.Finish();
  Bytes out{static_cast<std::uint8_t>(b[0] < 0x80 ? 1 : 0)};
  AppendLE32(out, static_cast<std::uint32_t>(block.size()));
  out.insert(out.end(), block.begin(), block.end());
  AppendLE32(out, static_cast<std::uint32_t>(low.size()));
  out.insert(out.end(), low.begin(), low.end());
  out.insert(out.end(), high.begin(), high.end());
  return out;
}

DecodeResult RefDecodeSeparator(ByteSpan p) {
  if (p.size() < 9) return DecodeResult::BadPayload("short");
  const std::int32_t x = ReadLE32Signed(p, 1);
  if (x < 0 || static_cast<std::size_t>(x) > p.size() - 9) return DecodeResult::BadPayload("X");
  const std::int32_t nLow = ReadLE32Signed(p, 5 + static_cast<std::size_t>(x));
  if (nLow < 0 || static_cast<std::size_t>(nLow) > p.size() - 9 - static_cast<std::size_t>(x))
    return DecodeResult::BadPayload("N");
  const std::size_t lowStart = 9 + static_cast<std::size_t>(x);
  const std::size_t highStart = lowStart + static_cast<std::size_t>(nLow);
  const std::size_t total = p.size() - lowStart;
  PackedValues runs;
  runs.StartReading(p.subspan(5, static_cast<std::size_t>(x)));
  Bytes out;
  std::size_t li = 0;
  std::size_t hi = 0;
  bool lowRun = p[0] != 0;
  DecodeResult result;
  while (out.size() < total) {
    const std::size_t length = static_cast<std::size_t>(runs.Read()) + 1;
    for (std::size_t i = 0; i < length; ++i) {
      if (lowRun ? lowStart + li >= highStart : highStart + hi >= p.size()) {
        result = DecodeResult::BadPayload("run");
        result.streamExhausted = runs.Exhausted();
        return result;
      }
      out.push_back(lowRun ? p[lowStart + li++] : static_cast<std::uint8_t>(p[highStart + hi++] | 0x80));
    }
    lowRun = !lowRun;
  }
  result.bytes = std::move(out);
  result.streamExhausted = runs.Exhausted();
  return result;
}

constexpr std::array<std::uint8_t, 8> kBits = {0, 3, 3, 4, 4, 4, 6, 7};
constexpr std::array<std::uint8_t, 8> kBase = {0, 0, 8, 16, 32, 48, 64, 128};
constexpr std::array<int, 8> kUpper = {-1, 7, 15, 31, 47, 63, 127, 255};

Bytes RefEncodeVariableBit(ByteSpan b) {
  BitIO classes;
  BitIO offsets;
  int previous = -1;
  for (const std::uint8_t c : b) {
    if (c == previous) {
      classes.Save(0, 3);
    } else {
      std::size_t k = 1;
      while (kUpper[k] < c) ++k;
      classes.Save(static_cast<std::uint32_t>(k), 3);
      offsets.Save(static_cast<std::uint32_t>(c - kBase[k]), kBits[k]);
    }
    previous = c;
  }
  const Bytes classBytes = classes.Content();
  const Bytes offsetBytes = offsets.Content();
  Bytes out;
  AppendLE32(out, static_cast<std::uint32_t>(b.size()));
  AppendLE32(out, static_cast<std::uint32_t>(classBytes.size()));
  out.insert(out.end(), classBytes.begin(), classBytes.end());
  out.insert(out.end(), offsetBytes.begin(), offsetBytes.end());
  return out;
}

DecodeResult RefDecodeVariableBit(ByteSpan p) {
  if (p.size() < 8) return DecodeResult::BadPayload("short");
  const std::int32_t n = ReadLE32Signed(p, 0);
  const std::int32_t c = ReadLE32Signed(p, 4);
  if (n < 0 || c < 0 || static_cast<std::size_t>(c) > p.size() - 8) return DecodeResult::BadPayload("lengths");
  BitIO classes;
  BitIO offsets;
  classes.SetContent(p.subspan(8, static_cast<std::size_t>(c)));
  offsets.SetContent(p.subspan(8 + static_cast<std::size_t>(c)));
  DecodeResult result;
  Bytes out;
  std::uint8_t value = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::uint8_t k = classes.Load(3);
    if (i == 0 && k == 0) {
      result = DecodeResult::BadPayload("first");
      result.streamExhausted = classes.Exhausted();
      return result;
    }
    if (k != 0) value = static_cast<std::uint8_t>(offsets.Load(kBits[k]) + kBase[k]);
    out.push_back(value);
  }
  result.bytes = std::move(out);
  result.streamExhausted = classes.Exhausted() || offsets.Exhausted();
  return result;
}

// ---- inputs ----

using Gen = Bytes (*)(std::mt19937&, std::size_t);

Bytes Uniform(std::mt19937& rng, std::size_t n, int lo, int hi) {
  std::uniform_int_distribution<int> d(lo, hi);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(d(rng));
  return b;
}

// Runs of random values and lengths up to `longest`.
Bytes Runs(std::mt19937& rng, std::size_t n, int longest, int lo, int hi) {
  std::uniform_int_distribution<int> value(lo, hi);
  std::uniform_int_distribution<int> length(1, longest);
  Bytes b;
  while (b.size() < n) b.insert(b.end(), static_cast<std::size_t>(length(rng)), static_cast<std::uint8_t>(value(rng)));
  b.resize(n);
  return b;
}

// Values drawn from the borders of every value class and of the high/low split.
Bytes Borders(std::mt19937& rng, std::size_t n) {
  static constexpr std::array<std::uint8_t, 18> kEdges = {0,  7,  8,   15,  16,  31,  32,  47,  48,
                                                          63, 64, 127, 128, 129, 200, 254, 255, 0x7E};
  std::uniform_int_distribution<std::size_t> pick(0, kEdges.size() - 1);
  std::bernoulli_distribution repeat(0.3);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = i > 0 && repeat(rng) ? b[i - 1] : kEdges[pick(rng)];
  return b;
}

const std::vector<std::pair<std::string, Gen>>& Generators() {
  static const std::vector<std::pair<std::string, Gen>> gens = {
      {"random", [](std::mt19937& r, std::size_t n) { return Uniform(r, n, 0, 255); }},
      {"low", [](std::mt19937& r, std::size_t n) { return Uniform(r, n, 0, 20); }},
      {"high", [](std::mt19937& r, std::size_t n) { return Uniform(r, n, 128, 255); }},
      {"split", [](std::mt19937& r, std::size_t n) { return Uniform(r, n, 0x7F, 0x80); }},
      {"twobytes", [](std::mt19937& r, std::size_t n) { return Uniform(r, n, 0x41, 0x42); }},
      {"shortruns", [](std::mt19937& r, std::size_t n) { return Runs(r, n, 6, 0, 255); }},
      {"longruns", [](std::mt19937& r, std::size_t n) { return Runs(r, n, 80, 0, 255); }},
      {"splitruns", [](std::mt19937& r, std::size_t n) { return Runs(r, n, 40, 0x70, 0x90); }},
      {"borders", Borders},
      {"same", [](std::mt19937& r, std::size_t n) { return Bytes(n, static_cast<std::uint8_t>(r())); }},
      {"ramp",
       [](std::mt19937& r, std::size_t n) {
         Bytes b(n);
         const auto step = static_cast<std::uint8_t>(r());
         for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * step);
         return b;
       }},
  };
  return gens;
}

std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::mt19937 rng(77);
  for (const auto& [name, gen] : Generators()) {
    for (std::size_t n = 0; n <= 300; ++n) inputs.emplace_back(name + "/" + std::to_string(n), gen(rng, n));
    for (const std::size_t n : {1000u, 4093u, 65'536u, 300'007u})
      inputs.emplace_back(name + "/" + std::to_string(n), gen(rng, n));
  }
  // Runs whose lengths sit on the stored-number borders, between literals.
  for (const std::size_t len : {254u, 255u, 256u, 509u, 510u, 511u, 766u, 65'789u, 65'790u}) {
    Bytes b = Uniform(rng, 37, 0, 255);
    b.insert(b.end(), len, 0x33);
    const Bytes tail = Uniform(rng, len, 0, 255);
    b.insert(b.end(), tail.begin(), tail.end());
    inputs.emplace_back("border/" + std::to_string(len), b);
  }
  return inputs;
}

void ExpectSameDecode(const DecodeResult& fast, const DecodeResult& ref, const std::string& what) {
  ASSERT_EQ(fast.status, ref.status) << what << ": " << fast.detail;
  ASSERT_EQ(fast.streamExhausted, ref.streamExhausted) << what;
  if (ref.status == DecodeStatus::Ok) {
    ASSERT_EQ(fast.bytes, ref.bytes) << what;
  }
}

struct Pair {
  const char* name;
  Bytes (*encode)(ByteSpan);
  Bytes (*refEncode)(ByteSpan);
  DecodeResult (*decode)(ByteSpan);
  DecodeResult (*refDecode)(ByteSpan);
};

DecodeResult RefShuffleResult(ByteSpan p) { return DecodeResult::Ok(RefDecodeShuffle(p)); }

const std::vector<Pair>& Pairs() {
  static const std::vector<Pair> pairs = {
      {"RLE", EncodeRle, RefEncodeRle, DecodeRle, RefDecodeRle},
      {"Shuffle", EncodeShuffle, RefEncodeShuffle, DecodeShuffle, RefShuffleResult},
      {"SortSwap", EncodeSortSwap, RefEncodeSortSwap, DecodeSortSwap, RefDecodeSortSwap},
      {"Separator", EncodeSeparator, RefEncodeSeparator, DecodeSeparator, RefDecodeSeparator},
      {"VarBit", EncodeVariableBit, RefEncodeVariableBit, DecodeVariableBit, RefDecodeVariableBit},
  };
  return pairs;
}

TEST_P(BytesReference, EncodersGiveThePlainBytes) {
  const auto inputs = Inputs();
  for (const auto& pair : Pairs()) {
    for (const auto& [name, input] : inputs) {
      ASSERT_EQ(pair.encode(input), pair.refEncode(input)) << pair.name << " " << name;
    }
  }
}

TEST_P(BytesReference, DecodersMatchThePlainVersionOnEncoderOutput) {
  const auto inputs = Inputs();
  for (const auto& pair : Pairs()) {
    for (const auto& [name, input] : inputs) {
      const Bytes payload = pair.refEncode(input);
      if (payload.empty()) continue;
      ExpectSameDecode(pair.decode(payload), pair.refDecode(payload), std::string(pair.name) + " " + name);
    }
  }
}

// Damaged payloads: encoder output cut short, grown, or with bytes changed, and
// payloads of random bytes; every decoder must answer as the plain version does.
TEST_P(BytesReference, DecodersMatchThePlainVersionOnDamagedPayloads) {
  std::mt19937 rng(4242);
  const auto inputs = Inputs();
  for (const auto& pair : Pairs()) {
    for (std::size_t i = 0; i < inputs.size(); i += 3) {
      const Bytes& input = inputs[i].second;
      if (input.size() > 5000) continue;
      Bytes payload = pair.refEncode(input);
      if (payload.empty()) continue;
      const std::string what = std::string(pair.name) + " " + inputs[i].first;
      switch (rng() % 4) {
        case 0:
          payload.resize(rng() % (payload.size() + 1));
          break;
        case 1: {
          const Bytes extra = Uniform(rng, 1 + rng() % 40, 0, 255);
          payload.insert(payload.end(), extra.begin(), extra.end());
          break;
        }
        default:
          for (int k = 0; k < 3; ++k) {
            // The lengths in front are kept small, so that a changed n or N does
            // not ask for gigabytes.
            const std::size_t at = 8 + rng() % payload.size();
            if (at < payload.size()) payload[at] = static_cast<std::uint8_t>(rng());
          }
      }
      ExpectSameDecode(pair.decode(payload), pair.refDecode(payload), what);
    }
    for (std::size_t n = 0; n <= 300; ++n) {
      Bytes payload = Uniform(rng, n, 0, 255);
      // Plausible small lengths in front, so that the decoders get past them.
      if (n >= 9) {
        WriteLE32(payload.data() + (std::string(pair.name) == "Separator" ? 1 : 0),
                  static_cast<std::uint32_t>(rng() % (n / 2)));
        WriteLE32(payload.data() + 4 + (std::string(pair.name) == "Separator" ? 1 : 0),
                  static_cast<std::uint32_t>(rng() % (n / 2)));
      }
      ExpectSameDecode(pair.decode(payload), pair.refDecode(payload),
                       std::string(pair.name) + " random/" + std::to_string(n));
    }
  }
}

// Separator payloads whose run-length block is many words long, so that the runs
// are read several at a time, damaged where that reading has to hand over to the
// run-by-run reader: the block cut short or grown by a few bytes (X changed with
// it), bytes of the block changed, and the low-byte count moved. Runs of every
// field count (lengths 1 ... 70,000) are mixed in.
TEST_P(BytesReference, SeparatorDamagedRunLengthBlocks) {
  std::mt19937 rng(5252);
  std::vector<Bytes> inputs = {Uniform(rng, 40'000, 0, 255), Runs(rng, 40'000, 30, 0, 255)};
  Bytes mixed = Runs(rng, 30'000, 6, 0, 255);
  for (const std::size_t len : {19u, 273u, 274u, 4'400u, 70'000u}) {
    mixed.insert(mixed.begin() + static_cast<std::ptrdiff_t>(rng() % mixed.size()), len, 0x90);
    mixed.insert(mixed.begin() + static_cast<std::ptrdiff_t>(rng() % mixed.size()), len, 0x10);
  }
  inputs.push_back(mixed);
  for (const Bytes& input : inputs) {
    const Bytes payload = RefEncodeSeparator(input);
    ExpectSameDecode(DecodeSeparator(payload), RefDecodeSeparator(payload), "whole");
    const std::size_t x = ReadLE32(payload, 1);
    const ByteSpan all(payload);
    const ByteSpan block = all.subspan(5, x);
    const ByteSpan rest = all.subspan(5 + x);  // N and the streams
    auto build = [&](ByteSpan newBlock, ByteSpan tail) {
      Bytes p(5 + newBlock.size() + tail.size());
      p[0] = payload[0];
      WriteLE32(p.data() + 1, static_cast<std::uint32_t>(newBlock.size()));
      std::copy(newBlock.begin(), newBlock.end(), p.begin() + 5);
      std::copy(tail.begin(), tail.end(), p.begin() + 5 + static_cast<std::ptrdiff_t>(newBlock.size()));
      return p;
    };
    for (std::size_t cut = 1; cut <= 20; ++cut) {
      const Bytes p = build(block.first(x - cut), rest);
      ExpectSameDecode(DecodeSeparator(p), RefDecodeSeparator(p), "cut " + std::to_string(cut));
    }
    for (std::size_t grow = 1; grow <= 12; ++grow) {
      Bytes longer(block.begin(), block.end());
      const Bytes extra = Uniform(rng, grow, 0, 255);
      longer.insert(longer.end(), extra.begin(), extra.end());
      const Bytes p = build(longer, rest);
      ExpectSameDecode(DecodeSeparator(p), RefDecodeSeparator(p), "grown " + std::to_string(grow));
    }
    for (int trial = 0; trial < 30; ++trial) {
      Bytes p = payload;
      const std::size_t at = trial < 10 ? x - 1 - rng() % 16 : rng() % x;  // near the end, then anywhere
      p[5 + at] = static_cast<std::uint8_t>(rng());
      ExpectSameDecode(DecodeSeparator(p), RefDecodeSeparator(p), "changed at " + std::to_string(at));
    }
    const std::uint32_t n = ReadLE32(payload, 5 + x);
    for (const int delta : {-3, -1, 1, 2, 40}) {
      Bytes p = payload;
      WriteLE32(p.data() + 5 + x, static_cast<std::uint32_t>(static_cast<int>(n) + delta));
      ExpectSameDecode(DecodeSeparator(p), RefDecodeSeparator(p), "N " + std::to_string(delta));
    }
  }
}

// Separator outputs large enough to be merged in parts on threads: a run over the
// border of two parts, parts that are one run, and the same payloads with the
// low-byte count moved or a byte of the run lengths changed, which the merge's
// count of high bytes must send to the run-by-run reader.
TEST_P(BytesReference, LargeSeparatorOutputsMergeAsInOnePart) {
  std::mt19937 rng(52);
  Bytes input = Runs(rng, 9'000'000, 5, 0, 255);
  std::fill(input.begin() + 4'400'000, input.begin() + 4'600'000, std::uint8_t{0xC1});  // over the middle
  Bytes zeros(17'000'000, 0);  // four parts, the later ones inside one run
  zeros[3] = 0x85;
  // Every byte a run: each part's run lengths end on a whole word of the block.
  Bytes alternating(9'000'000);
  for (std::size_t i = 0; i < alternating.size(); ++i) alternating[i] = static_cast<std::uint8_t>(i % 2 ? 0x90 : 0x10);
  // Runs of 3 over 2,304 x 4,096 bytes: every part of two, three or four begins
  // after a multiple of 16 runs of 2 bits, so the parts join on whole words of
  // the block, and those words are not zero.
  Bytes threes(2'304 * 4'096);
  for (std::size_t i = 0; i < threes.size(); ++i)
    threes[i] = static_cast<std::uint8_t>((i / 3) % 2 ? 0x80 | (rng() & 0x7F) : rng() & 0x7F);
  for (const Bytes* in : {&input, &zeros, &alternating, &threes}) {
    const Bytes payload = EncodeSeparator(*in);
    ASSERT_EQ(payload, RefEncodeSeparator(*in));
    const DecodeResult decoded = DecodeSeparator(payload);
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);
    ASSERT_FALSE(decoded.streamExhausted);
    ASSERT_TRUE(decoded.bytes == *in);
    const std::size_t x = ReadLE32(payload, 1);
    Bytes moved = payload;
    WriteLE32(moved.data() + 5 + x, ReadLE32(payload, 5 + x) + 1);
    ExpectSameDecode(DecodeSeparator(moved), RefDecodeSeparator(moved), "N moved");
    Bytes changed = payload;
    changed[5 + x / 2] ^= 0x04;
    ExpectSameDecode(DecodeSeparator(changed), RefDecodeSeparator(changed), "run length changed");
  }
}

// Run-length blocks large enough to be read in parts on threads, each later part
// beginning at a byte that may fall inside a run's fields (runs of 1 ... 3, 4 ...
// 18 and 19 ... 300 bytes mixed, so that a part may begin on the wrong field), and
// the same blocks damaged where the parts meet or end: bytes changed around each
// quarter of the block, the block cut short or grown (X changed with it), and the
// whole block replaced by random bytes. Every answer is the run-by-run reader's.
TEST_P(BytesReference, LargeSeparatorBlocksReadInPartsAsInOne) {
  std::mt19937 rng(2020);
  std::uniform_int_distribution<int> kind(0, 39);
  Bytes mixed;
  bool high = false;
  while (mixed.size() < 12'000'000) {
    const int k = kind(rng);
    const std::size_t len = k < 30 ? 1 + rng() % 3 : k < 38 ? 4 + rng() % 15 : 19 + rng() % 282;
    const Bytes values = Uniform(rng, len, high ? 128 : 0, high ? 255 : 127);
    mixed.insert(mixed.end(), values.begin(), values.end());
    high = !high;
  }
  const Bytes payload = EncodeSeparator(mixed);
  ASSERT_EQ(payload, RefEncodeSeparator(mixed));
  const DecodeResult decoded = DecodeSeparator(payload);
  ASSERT_EQ(decoded.status, DecodeStatus::Ok);
  ASSERT_FALSE(decoded.streamExhausted);
  ASSERT_TRUE(decoded.bytes == mixed);
  const std::size_t x = ReadLE32(payload, 1);
  ASSERT_GT(x, std::size_t{256} << 10);  // four parts of the block
  for (const std::size_t quarter : {x / 4, x / 2, 3 * x / 4}) {
    for (const std::ptrdiff_t delta : {-9, -1, 0, 3}) {
      Bytes p = payload;
      p[5 + static_cast<std::size_t>(static_cast<std::ptrdiff_t>(quarter) + delta)] ^= static_cast<std::uint8_t>(1 + rng() % 255);
      ExpectSameDecode(DecodeSeparator(p), RefDecodeSeparator(p), "changed near " + std::to_string(quarter));
    }
  }
  const ByteSpan all(payload);
  for (const int change : {-2, -1, 1, 5}) {
    const std::size_t newX = x + static_cast<std::size_t>(change);
    Bytes p(payload.begin(), payload.begin() + 5);
    WriteLE32(p.data() + 1, static_cast<std::uint32_t>(newX));
    const ByteSpan block = all.subspan(5, std::min(x, newX));
    p.insert(p.end(), block.begin(), block.end());
    for (std::size_t k = x; k < newX; ++k) p.push_back(static_cast<std::uint8_t>(rng()));
    p.insert(p.end(), payload.begin() + 5 + static_cast<std::ptrdiff_t>(x), payload.end());
    ExpectSameDecode(DecodeSeparator(p), RefDecodeSeparator(p), "X changed by " + std::to_string(change));
  }
  Bytes garbage = payload;
  for (std::size_t k = 0; k < x; ++k) garbage[5 + k] = static_cast<std::uint8_t>(rng());
  ExpectSameDecode(DecodeSeparator(garbage), RefDecodeSeparator(garbage), "random block");
}

// Inputs large enough to be encoded and outputs large enough to be decoded in
// parts on threads: repeats across the borders of the parts (a stretch of one
// value over the middle, a part that is all repeats, parts that give only a few
// offset bits), and the same payloads with their offset stream cut short, which
// must be decoded in one part with the same exhaustion as the plain version.
TEST_P(BytesReference, LargeVariableBitOutputsDecodeAsInOnePart) {
  std::mt19937 rng(31);
  Bytes input = Runs(rng, 9'000'000, 9, 0, 255);
  std::fill(input.begin() + 4'300'000, input.begin() + 4'700'000, std::uint8_t{0x41});  // over the middle
  std::fill(input.begin() + 2'200'000, input.begin() + 2'260'000, std::uint8_t{0x07});
  Bytes zeros(17'000'000, 0);  // four parts, the later ones all repeats
  zeros[0] = 5;
  // Random bytes but for the middle half, one value with three others in it, so
  // that the middle parts give a few offset bits each and the last part many.
  Bytes sparse = Uniform(rng, 9'000'000, 0, 255);
  std::fill(sparse.begin() + 2'200'000, sparse.begin() + 6'800'000, std::uint8_t{0x41});
  sparse[3'000'000] = 0x99;
  sparse[3'000'001] = 0x05;
  sparse[5'000'000] = 0x7E;
  for (const Bytes* in : {&input, &zeros, &sparse}) {
    const Bytes payload = EncodeVariableBit(*in);
    ASSERT_EQ(payload, RefEncodeVariableBit(*in));
    const DecodeResult decoded = DecodeVariableBit(payload);
    ASSERT_EQ(decoded.status, DecodeStatus::Ok);
    ASSERT_FALSE(decoded.streamExhausted);
    ASSERT_TRUE(decoded.bytes == *in);
    if (in == &zeros) continue;
    const Bytes cut(payload.begin(), payload.end() - 3);
    ExpectSameDecode(DecodeVariableBit(cut), RefDecodeVariableBit(cut), "cut offsets");
  }
}

// The table lookup on its own, on every length 0 ... 300 at every start offset
// within a vector, with random permutations and arbitrary tables, in place and not.
TEST_P(BytesReference, TranslateBytesIsATableLookup) {
  std::mt19937 rng(99);
  for (int trial = 0; trial < 40; ++trial) {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t v = 0; v < 256; ++v) table[v] = static_cast<std::uint8_t>(trial % 2 == 0 ? v : rng());
    if (trial % 2 == 0) std::shuffle(table.begin(), table.end(), rng);
    const Bytes source = Uniform(rng, 300 + 40, 0, 255);
    for (std::size_t n = 0; n <= 300; ++n) {
      const std::size_t offset = (n + static_cast<std::size_t>(trial)) % 37;
      Bytes expected(n);
      for (std::size_t i = 0; i < n; ++i) expected[i] = table[source[offset + i]];
      Bytes dst(n + 1, 0xAA);
      TranslateBytes(source.data() + offset, dst.data(), n, table);
      ASSERT_EQ(Bytes(dst.begin(), dst.begin() + static_cast<std::ptrdiff_t>(n)), expected) << trial << " " << n;
      ASSERT_EQ(dst[n], 0xAA) << "wrote past the end, " << n;
      Bytes inPlace(source.begin() + static_cast<std::ptrdiff_t>(offset),
                    source.begin() + static_cast<std::ptrdiff_t>(offset + n));
      TranslateBytes(inPlace.data(), inPlace.data(), n, table);
      ASSERT_EQ(inPlace, expected) << trial << " " << n;
    }
  }
}

}  // namespace
