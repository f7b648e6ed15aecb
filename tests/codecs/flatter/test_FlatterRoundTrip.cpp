// Round trips of every Flatter and Eliminator method over random and structured
// inputs, the encoders compared with straightforward step-by-step versions of their
// formats, and the value ranges the methods promise for their payloads.
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "core/BitIO.h"
#include "tests/codecs/flatter/FlatterMethods.h"
#include "tests/support/CpuPathModes.h"
#include "tests/support/ExactCopy.h"
#ifndef ZELVO_FLATTER_PORTABLE
#include "workbench/MethodTable.h"
#endif

using namespace zelvo;
using zelvo::testing::Concat;
using zelvo::testing::FlatterMethod;
using zelvo::testing::FlatterMethods;
using zelvo::testing::Repeat;

// Checks the Flatter and Eliminator codecs by round trips, by comparison with slow reference
// encoders and decoders, and by properties of the payloads such as value ceilings and lengths.
// Inputs() builds the corpus that several tests share, and Reference() and ReferenceDecode()
// choose a reference by type byte, so a method added to FlatterMethods() needs a case in both or
// the comparing tests throw. Every generator has a fixed seed and is local to its test or to
// Inputs(), so failures repeat. Adding or removing one rng() call changes all the data drawn after
// it.
class FlatterRoundTrip : public zelvo::testing::EveryCpuPath {};
ZELVO_FOR_EVERY_CPU_PATH(FlatterRoundTrip);

namespace {

// Both sides of the limits where a byte's treatment changes: 99/100, 155/156 and 199/200 divide
// the classes of Flatter 100 Var, and 127/128, 191/192 and 199/200 are the thresholds x of the
// other formats. 55/56 matters as a stored value: 155 - 100 = 55 needs a second code bit, 156 -
// 100 = 56 does not.
const std::vector<std::uint8_t> kBorders = {0,   1,   2,   3,   55,  56,  63,  64,  99,  100, 126,
                                            127, 128, 129, 155, 156, 191, 192, 199, 200, 254, 255};

Bytes RandomBytes(std::size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// Uniform bytes hit one of these 22 values in only about 9 percent of draws, so limits next to
// each other would be rare without this generator.
Bytes RandomBorders(std::size_t n, std::mt19937& rng) {
  Bytes b(n);
  for (auto& x : b) x = kBorders[rng() % kBorders.size()];
  return b;
}

// Mostly low bytes with occasional high ones, and stretches of high bytes longer
// than any chunk or group.
Bytes RandomRuns(std::size_t n, std::mt19937& rng) {
  Bytes b;
  while (b.size() < n) {
    const std::size_t len = 1 + rng() % 300;
    // The side is drawn anew for each stretch, so neighbours on the same side merge and a high run
    // can grow well past 300 bytes.
    const bool high = rng() % 2 == 0;
    for (std::size_t i = 0; i < len && b.size() < n; ++i)
      b.push_back(static_cast<std::uint8_t>(high ? 128 + rng() % 128 : rng() % 128));
  }
  return b;
}

// Alternating stretches of bytes below `highFrom` and at or above it, each 1 to
// `longest` bytes long: run ends anywhere around chunk limits and look-ahead windows.
Bytes RandomStretches(std::size_t n, std::mt19937& rng, unsigned highFrom, std::size_t longest) {
  // highFrom must lie in 1 to 255 and longest must be at least 1, because highFrom, 256 - highFrom
  // and longest are all divisors of a modulo.
  Bytes b;
  bool high = rng() % 2 == 0;
  while (b.size() < n) {
    const std::size_t len = 1 + rng() % longest;
    for (std::size_t i = 0; i < len && b.size() < n; ++i)
      b.push_back(static_cast<std::uint8_t>(high ? highFrom + rng() % (256 - highFrom) : rng() % highFrom));
    // Strict alternation makes each stretch a complete run, so no run exceeds longest, unlike in
    // RandomRuns.
    high = !high;
  }
  return b;
}

// Every input here has at least one byte; the empty input has a test of its own.
std::vector<Bytes> Inputs() {
  std::vector<Bytes> inputs;
  std::mt19937 rng(20240605);
  // Taking every length in turn covers all remainders of the group sizes 3, 4, 7 and 8, with and
  // without full groups before them.
  for (std::size_t n = 1; n <= 200; ++n) {
    inputs.push_back(RandomBytes(n, rng));
    inputs.push_back(RandomBorders(n, rng));
  }
  // The lengths surround the longest chunks of Flatter X, 56 bytes for x = 200 and 128 for x =
  // 128, and the 127 at which Eliminator 128X continues a length. 300 high bytes need several
  // chunks: 128 + 128 + 44 for x = 128.
  for (const std::uint8_t v : kBorders)
    for (const std::size_t n : {1, 7, 8, 9, 55, 56, 57, 127, 128, 129, 255, 256, 257, 300})
      inputs.push_back(Repeat(v, n));
  Bytes ascending;
  // The cast wraps, so 0 to 255 comes four times. Each pass holds a high run that fills exactly
  // one Flatter X chunk: 128 bytes from 128 up, or 56 bytes from 200 up.
  for (int i = 0; i < 1024; ++i) ascending.push_back(static_cast<std::uint8_t>(i));
  inputs.push_back(ascending);
  Bytes alternating;
  // One-byte high runs are the costliest case for Flatter X: each of the 500 high bytes gets its
  // own length byte, so 999 bytes become 1,499.
  for (int i = 0; i < 999; ++i) alternating.push_back(static_cast<std::uint8_t>(i % 2 == 0 ? 0xE0 : 0x20));
  inputs.push_back(alternating);
  const std::string text = "Every byte below 128: plain text keeps its stored part as it is.\n";
  inputs.emplace_back(text.begin(), text.end());
  for (int i = 0; i < 8; ++i) inputs.push_back(RandomRuns(5000 + 37 * i, rng));
  // Lengths around the vector steps (48, 56, 64 bytes) and the staging block
  // (10,752 bytes), so every tail length follows whole steps and blocks.
  for (const std::size_t n : {47, 48, 49, 63, 64, 65, 111, 112, 113, 119, 120, 121, 127, 128, 129, 191, 192, 193})
    inputs.push_back(RandomBytes(n + 200, rng));
  for (const std::size_t n : {10'751, 10'752, 10'753, 10'752 + 63, 10'752 + 64, 21'504 + 70, 32'256 + 5})
    inputs.push_back(RandomBorders(n, rng));
  // Stretches of up to 140 and 70 bytes can overrun one chunk, 128 bytes for a limit of 128 and 56
  // for 200, while 3 and 8 give many short items.
  for (const unsigned highFrom : {128u, 200u})
    for (const std::size_t longest : {3, 8, 20, 70, 140})
      for (int i = 0; i < 3; ++i) inputs.push_back(RandomStretches(2000 + 61 * i, rng, highFrom, longest));
  inputs.push_back(RandomBytes(100'000, rng));
  inputs.push_back(RandomBorders(100'003, rng));
  return inputs;
}

TEST_P(FlatterRoundTrip, EveryMethodRestoresEveryInput) {
  const std::vector<Bytes> inputs = Inputs();
  for (const FlatterMethod& m : FlatterMethods()) {
    // The tag selects the variant where one function serves two type bytes, as EncodeFlatLessThanX
    // does for 0x0B and 0x14, so encoder and decoder must get the same one.
    const FormatType tag = MakeFormatType(m.typeByte);
    for (const Bytes& input : inputs) {
      const Bytes payload = m.encode(input, tag);
      const DecodeResult r = m.decode(payload, tag);
      ASSERT_EQ(r.status, DecodeStatus::Ok) << m.name << " length " << input.size() << ": " << r.detail;
      // An encoder's own payload must supply every code bit. A shortage could otherwise pass
      // unnoticed when the bytes still happen to match.
      ASSERT_FALSE(r.streamExhausted) << m.name << " length " << input.size();
      ASSERT_EQ(r.bytes, input) << m.name << " length " << input.size();
    }
  }
}

TEST_P(FlatterRoundTrip, EmptyInputGivesAPayloadThatDecodesToNothing) {
  for (const FlatterMethod& m : FlatterMethods()) {
    const FormatType tag = MakeFormatType(m.typeByte);
    // By the reference formats, an empty input becomes four zero count bytes in Flatter 100 Var
    // and an empty payload in the other methods; both must decode to nothing.
    const DecodeResult r = m.decode(m.encode({}, tag), tag);
    EXPECT_EQ(r.status, DecodeStatus::Ok) << m.name;
    EXPECT_TRUE(r.bytes.empty()) << m.name;
  }
}

// Step-by-step versions of the formats, one byte at a time.
Bytes Reference8To6(const Bytes& b, unsigned g) {
  // The upper six bits of every byte come first, then one packed byte for each g bytes with their
  // lower two bits, the first byte's lowest. For g = 3 the bytes FF 01 02 give 63, 0, 0 and 3 + (1
  // << 2) + (2 << 4) = 39. Three pairs reach at most 63, four fill the whole byte.
  Bytes out;
  for (const auto v : b) out.push_back(static_cast<std::uint8_t>(v >> 2));
  // A short last group still gets its packed byte, with zeros in the missing places: five bytes
  // with g = 4 give two packed bytes.
  for (std::size_t k = 0; k * g < b.size(); ++k) {
    unsigned packed = 0;
    for (unsigned j = 0; j < g && k * g + j < b.size(); ++j) packed += (b[k * g + j] & 3u) << (2 * j);
    out.push_back(static_cast<std::uint8_t>(packed));
  }
  return out;
}

// A byte of x or more opens a group: a flag byte, that byte less x, then the next k bytes, each
// less x where its flag bit is set. With x = 192 and k = 3, the bytes 200, 10, 195, 20 become 194,
// 8, 10, 3, 20, since only bit 1 is set. The flag x + m must fit a byte: 128 + 127 = 255, and 192
// + 7 = 199.
Bytes ReferenceFlatLessThanX(const Bytes& b, unsigned x, unsigned k) {
  Bytes out;
  bool open = false;
  // Position of the open group's flag, kept as an index because later push_back calls may move the
  // buffer.
  std::size_t f = 0;
  unsigned count = 0;
  unsigned m = 0;
  const auto close = [&] {
    out[f] = static_cast<std::uint8_t>(x + m);
    m = 0;
    count = 0;
    open = false;
  };
  for (const auto v : b) {
    if (v < x) {
      if (open && ++count == k) close();
      out.push_back(v);
    } else if (open) {
      // The bit is set before count moves on, or every flag would sit one place too high, and
      // before close(), which writes m and clears it.
      m |= 1u << count;
      if (++count == k) close();
      out.push_back(static_cast<std::uint8_t>(v - x));
    } else {
      f = out.size();
      // Placeholder: the flag is known only after the group's k following bytes have been seen.
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(v - x));
      open = true;
    }
  }
  // Input that ends inside a group still needs its flag; the placeholder 0 would read back as a
  // literal.
  if (open) close();
  return out;
}

Bytes ReferenceFlatterX(const Bytes& b, unsigned x) {
  Bytes out;
  std::size_t p = 0;
  while (p < b.size()) {
    if (b[p] < x) {
      out.push_back(b[p++]);
      continue;
    }
    std::size_t e = p;
    while (e < b.size() && b[e] >= x) ++e;
    while (p < e) {
      // The limit 256 - x keeps the length byte x - 1 + len between x and 255, which marks it
      // apart from a literal. A run of 60 bytes with x = 200 becomes a chunk of 56 under length
      // byte 255 and a chunk of 4 under 203.
      const std::size_t len = std::min<std::size_t>(e - p, 256 - x);
      out.push_back(static_cast<std::uint8_t>(x - 1 + len));
      for (std::size_t j = 0; j < len; ++j) out.push_back(static_cast<std::uint8_t>(b[p + j] - x));
      p += len;
    }
  }
  return out;
}

// The count comes first, least significant byte first, then one stored byte below 100 per input
// byte, then the code bits, lowest bit first. The bytes 42, 130, 170, 230 store 42, 30, 70, 30
// with the codes 0, 10, 1, 11, which pack into the byte 2 + 8 + 16 + 32 = 58.
Bytes ReferenceFlatter100Var(const Bytes& b) {
  Bytes out = {static_cast<std::uint8_t>(b.size()), static_cast<std::uint8_t>(b.size() >> 8),
               static_cast<std::uint8_t>(b.size() >> 16), static_cast<std::uint8_t>(b.size() >> 24)};
  std::vector<int> bits;
  for (const auto v : b) {
    if (v < 100) {
      out.push_back(v);
      bits.push_back(0);
    } else if (v < 156) {
      out.push_back(static_cast<std::uint8_t>(v - 100));
      bits.insert(bits.end(), {1, 0});
    } else if (v < 200) {
      // A stored 56 to 99 cannot come from a byte of 200 or more, which stores at most 55, so one
      // bit is enough here.
      out.push_back(static_cast<std::uint8_t>(v - 100));
      bits.push_back(1);
    } else {
      out.push_back(static_cast<std::uint8_t>(v - 200));
      bits.insert(bits.end(), {1, 1});
    }
  }
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    unsigned byte = 0;
    for (std::size_t j = 0; j < 8 && i + j < bits.size(); ++j) byte |= static_cast<unsigned>(bits[i + j]) << j;
    out.push_back(static_cast<std::uint8_t>(byte));
  }
  return out;
}

// Seven bits of each byte are stored and the eighth goes into a bit byte shared by seven bytes, so
// no payload byte reaches 128. For 0x85 the high form stores 0x05 and the low form 0x42; the bit
// is 1 in both.
Bytes ReferenceEliminator128Fix(const Bytes& b, bool high) {
  Bytes out;
  for (const auto v : b) out.push_back(static_cast<std::uint8_t>(high ? v & 0x7F : v >> 1));
  for (std::size_t k = 0; 7 * k < b.size(); ++k) {
    unsigned bits = 0;
    for (std::size_t j = 0; j < 7 && 7 * k + j < b.size(); ++j)
      bits |= ((high ? b[7 * k + j] >> 7 : b[7 * k + j]) & 1u) << j;
    out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

// Literal runs, each behind its length, alternate with groups of eight bytes that begin at a high
// byte. The flag covers only the last seven, since the first is known to be high. The bytes 1, 2,
// 200, 3, 130, 4, 5, 6, 7, 8 become 2, 1, 2, then flag 2, then 72, 3, 2, 4, 5, 6, 7, 8.
Bytes ReferenceEliminator128X(const Bytes& b) {
  Bytes out;
  const auto run = [&](std::size_t from, std::size_t to) {
    std::size_t len = to - from;
    // A byte of 127 means that the length goes on, so a length of exactly 127 is written as 127, 0
    // and a length of 300 as 127, 127, 46.
    for (; len >= 127; len -= 127) out.push_back(127);
    out.push_back(static_cast<std::uint8_t>(len));
    out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
  };
  std::size_t s = 0;
  std::size_t i = 0;
  // A group needs eight bytes, so a high byte among the last seven that no group covers stays
  // unchanged in the final run.
  while (i + 8 <= b.size()) {
    if (b[i] < 128) {
      ++i;
      continue;
    }
    // The run is written even when empty, because the decoder expects a length before every group;
    // adjacent groups have a 0 between them.
    run(s, i);
    unsigned flag = 0;
    for (int j = 0; j < 7; ++j) flag |= static_cast<unsigned>(b[i + 1 + j] >= 128) << j;
    out.push_back(static_cast<std::uint8_t>(flag));
    for (int j = 0; j < 8; ++j) out.push_back(static_cast<std::uint8_t>(b[i + j] >= 128 ? b[i + j] - 128 : b[i + j]));
    i += 8;
    s = i;
  }
  // When a group ends the input, no closing zero length is written.
  if (s < b.size()) run(s, b.size());
  return out;
}

Bytes Reference(std::uint8_t typeByte, const Bytes& b) {
  switch (typeByte) {
    case 0x08:
      return Reference8To6(b, 4);
    case 0x10:
      return Reference8To6(b, 3);
    case 0x0A:
      return ReferenceFlatter100Var(b);
    case 0x0B:
      return ReferenceFlatLessThanX(b, 128, 7);
    case 0x14:
      return ReferenceFlatLessThanX(b, 192, 3);
    case 0x0C:
      return ReferenceFlatterX(b, 128);
    case 0x0D:
      return ReferenceFlatterX(b, 200);
    case 0x11:
      return ReferenceEliminator128Fix(b, false);
    case 0x12:
      return ReferenceEliminator128Fix(b, true);
    case 0x13:
      return ReferenceEliminator128X(b);
  }
  // Throwing makes a method without a reference fail loudly instead of being compared with an
  // empty payload.
  throw std::logic_error("no reference");
}

// A failure here with passing round trips means that encoder and decoder agree with each other but
// have left the format.
TEST_P(FlatterRoundTrip, EncodersMatchTheStepByStepFormats) {
  const std::vector<Bytes> inputs = Inputs();
  for (const FlatterMethod& m : FlatterMethods())
    for (const Bytes& input : inputs)
      ASSERT_EQ(m.encode(input, MakeFormatType(m.typeByte)), Reference(m.typeByte, input))
          << m.name << " length " << input.size();
}

// Step-by-step decoders, one byte at a time, for any payload (encoder output or
// not): status and bytes of the real decoders must match them exactly.
DecodeResult ReferenceDecode6To8(const Bytes& p, unsigned g) {
  const std::size_t t = p.size();
  // The payload holds no length, so the split follows from its size: c is t / (g + 1) rounded up.
  // For g = 4 and t = 7, c = 2 packed bytes and n = 5. Every size gives a split, so this decoder
  // refuses nothing.
  const std::size_t c = (t + g) / (g + 1);
  const std::size_t n = t - c;
  Bytes out(n);
  // A stored byte above 63 loses its top two bits in the cast rather than being refused.
  for (std::size_t i = 0; i < n; ++i)
    out[i] = static_cast<std::uint8_t>((p[i] << 2) | ((p[n + i / g] >> (2 * (i % g))) & 3u));
  return DecodeResult::Ok(out);
}

DecodeResult ReferenceDecodeEliminator128Fix(const Bytes& p, bool high) {
  const std::size_t t = p.size();
  // One byte in eight, rounded up, holds bits: t = 10 gives 2 bit bytes and n = 8.
  const std::size_t n = t - (t + 7) / 8;
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned bit = (p[n + i / 7] >> (i % 7)) & 1u;
    // For stored bytes above 127 the two forms differ: the high form keeps the top bit even if the
    // flag bit is 0, the low form shifts it out.
    out[i] = static_cast<std::uint8_t>(high ? p[i] | (bit << 7) : (p[i] << 1) | bit);
  }
  return DecodeResult::Ok(out);
}

DecodeResult ReferenceDecodeFlatLessThanX(const Bytes& p, unsigned x, std::size_t k) {
  Bytes out;
  std::size_t q = 0;
  while (q < p.size()) {
    if (p[q] < x) {
      out.push_back(p[q++]);
      continue;
    }
    // A flag as the very last byte is dropped and the status stays Ok; the real decoders must do
    // the same.
    if (p.size() - q < 2) break;
    // With x = 192 a flag can reach 255, so m can reach 63, but only its lowest k bits are used.
    const unsigned m = p[q] - x;
    out.push_back(static_cast<std::uint8_t>(p[q + 1] + x));
    // The payload may end inside a group, which is then simply shorter. The check for two bytes
    // above keeps this subtraction from wrapping.
    const std::size_t c = std::min(k, p.size() - q - 2);
    for (std::size_t i = 0; i < c; ++i) out.push_back(static_cast<std::uint8_t>(p[q + 2 + i] + ((m >> i) & 1u) * x));
    q += 2 + c;
  }
  return DecodeResult::Ok(out);
}

DecodeResult ReferenceDecodeFlatterX(const Bytes& p, unsigned x) {
  Bytes out;
  std::size_t q = 0;
  while (q < p.size()) {
    if (p[q] < x) {
      out.push_back(p[q++]);
      continue;
    }
    const std::size_t len = p[q] - (x - 1);
    if (len > p.size() - q - 1) return DecodeResult::BadPayload("chunk past the end");
    for (std::size_t j = 0; j < len; ++j) out.push_back(static_cast<std::uint8_t>(p[q + 1 + j] + x));
    q += len + 1;
  }
  return DecodeResult::Ok(out);
}

DecodeResult ReferenceDecodeFlatter100Var(const Bytes& p) {
  if (p.size() < 4) return DecodeResult::BadPayload("short");
  const std::int64_t count = static_cast<std::int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24));
  if (count < 0 || static_cast<std::uint64_t>(count) > p.size() - 4) return DecodeResult::BadPayload("count");
  const auto n = static_cast<std::size_t>(count);
  BitIO codes;
  codes.SetContent(ByteSpan(p).subspan(4 + n));
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t s = p[4 + i];
    unsigned add = 0;
    if (s > 55) {
      if (codes.Load(1) != 0) add = 100;
    } else if (codes.Load(1) != 0) {
      add = codes.Load(1) != 0 ? 200 : 100;
    }
    out[i] = static_cast<std::uint8_t>(s + add);
  }
  DecodeResult r = DecodeResult::Ok(out);
  r.streamExhausted = codes.Exhausted();
  return r;
}

DecodeResult ReferenceDecodeEliminator128X(const Bytes& p) {
  Bytes out;
  std::size_t q = 0;
  while (q < p.size()) {
    std::size_t a = 0;
    std::uint8_t x = 127;
    while (x == 127) {
      if (q == p.size()) return DecodeResult::BadPayload("length past the end");
      x = p[q++];
      a += x;
    }
    if (a > p.size() - q) return DecodeResult::BadPayload("run past the end");
    for (std::size_t j = 0; j < a; ++j) out.push_back(p[q + j]);
    q += a;
    if (q == p.size()) break;
    if (p.size() - q < 9) return DecodeResult::BadPayload("group past the end");
    out.push_back(static_cast<std::uint8_t>(p[q + 1] + 128));
    for (unsigned j = 0; j < 7; ++j) out.push_back(static_cast<std::uint8_t>(p[q + 2 + j] + ((p[q] >> j) & 1u) * 128));
    q += 9;
  }
  return DecodeResult::Ok(out);
}

// The parameters must match those in Reference() for the same type byte, or encoders and decoders
// would be held to different formats.
DecodeResult ReferenceDecode(std::uint8_t typeByte, const Bytes& p) {
  switch (typeByte) {
    case 0x08:
      return ReferenceDecode6To8(p, 4);
    case 0x10:
      return ReferenceDecode6To8(p, 3);
    case 0x0A:
      return ReferenceDecodeFlatter100Var(p);
    case 0x0B:
      return ReferenceDecodeFlatLessThanX(p, 128, 7);
    case 0x14:
      return ReferenceDecodeFlatLessThanX(p, 192, 3);
    case 0x0C:
      return ReferenceDecodeFlatterX(p, 128);
    case 0x0D:
      return ReferenceDecodeFlatterX(p, 200);
    case 0x11:
      return ReferenceDecodeEliminator128Fix(p, false);
    case 0x12:
      return ReferenceDecodeEliminator128Fix(p, true);
    case 0x13:
      return ReferenceDecodeEliminator128X(p);
  }
  throw std::logic_error("no reference");
}

// Encoder output, the same cut short or with stretches overwritten, and plain
// random bytes, of lengths around the vector steps and staging blocks.
TEST_P(FlatterRoundTrip, DecodersMatchTheStepByStepFormats) {
  std::mt19937 rng(424242);
  std::vector<Bytes> inputs = Inputs();
  for (const std::size_t n : {0, 1, 2, 3, 4, 5, 8, 9, 63, 64, 65, 72, 73, 10'752, 10'753, 12'289, 24'577})
    inputs.push_back(RandomBytes(n, rng));
  for (const FlatterMethod& m : FlatterMethods()) {
    const FormatType tag = MakeFormatType(m.typeByte);
    std::vector<Bytes> payloads;
    for (const Bytes& input : inputs) {
      Bytes payload = m.encode(input, tag);
      payloads.push_back(payload);
      payloads.push_back(input);
      if (!payload.empty()) {
        for (int s = 0; s < 3; ++s) payload[rng() % payload.size()] = static_cast<std::uint8_t>(rng());
        payloads.push_back(payload);
        payload.resize(rng() % payload.size());
        payloads.push_back(payload);
      }
    }
    for (const Bytes& p : payloads) {
      const zelvo::testing::ExactCopy exact(p);
      const DecodeResult got = m.decode(exact, tag);
      const DecodeResult want = ReferenceDecode(m.typeByte, p);
      ASSERT_EQ(got.status, want.status) << m.name << " length " << p.size();
      ASSERT_EQ(got.streamExhausted, want.streamExhausted) << m.name << " length " << p.size();
      if (want.status == DecodeStatus::Ok) {
        ASSERT_EQ(got.bytes, want.bytes) << m.name << " length " << p.size();
      }
    }
  }
}

// Payloads put together item by item, mostly short items as in random input, with
// faults the encoder never writes: for Flatter X a byte above A inside a chunk's
// data, chunks longer than sixteen bytes and chunks cut off by the end; for
// Eliminator 128X length bytes above 127, lengths continued by 7F and items cut off
// by the end; for Eliminator 200 Fix flags of 200 or more and bytes of 192 or more
// inside a group. Status and bytes match the step-by-step decoders, wherever the
// faults fall among the sixteen-byte steps.
TEST_P(FlatterRoundTrip, ShortItemPayloadsWithFaultsMatchTheStepByStepDecoders) {
  std::mt19937 rng(7331);
  const auto flatterX = [&](unsigned x, std::size_t items) {
    const unsigned a = x - 1;
    Bytes p;
    for (std::size_t i = 0; i < items; ++i) {
      const unsigned kind = rng() % 16;
      if (kind < 6) {
        p.push_back(static_cast<std::uint8_t>(rng() % (a + 1)));  // literal
        continue;
      }
      const unsigned most = 255 - a;
      const unsigned len = kind == 15 ? 1 + rng() % most : 1 + rng() % std::min(most, 6u);
      p.push_back(static_cast<std::uint8_t>(a + len));  // length byte
      for (unsigned j = 0; j < len; ++j) p.push_back(static_cast<std::uint8_t>(rng() % (a + 1)));
      if (kind == 14) p[p.size() - 1 - rng() % len] = static_cast<std::uint8_t>(a + 1 + rng() % (255 - a));
    }
    return p;
  };
  const auto eliminator128X = [&](std::size_t items) {
    Bytes p;
    for (std::size_t i = 0; i < items; ++i) {
      const unsigned kind = rng() % 32;
      std::size_t len = rng() % 20;
      if (kind == 0) {
        len = 127 + rng() % 200;  // 7F, then the rest
        p.push_back(127);
        p.push_back(static_cast<std::uint8_t>(len - 127));
      } else if (kind == 1) {
        len = 127 + rng() % 129;  // one byte above 127
        p.push_back(static_cast<std::uint8_t>(len));
      } else {
        p.push_back(static_cast<std::uint8_t>(len));
      }
      for (std::size_t j = 0; j < len; ++j) p.push_back(static_cast<std::uint8_t>(rng()));
      for (int j = 0; j < 9; ++j) p.push_back(static_cast<std::uint8_t>(rng()));  // group
    }
    return p;
  };
  const auto eliminator200Fix = [&](std::size_t items) {
    Bytes p;
    for (std::size_t i = 0; i < items; ++i) {
      if (rng() % 3 != 0) {
        p.push_back(static_cast<std::uint8_t>(rng() % 192));  // literal
        continue;
      }
      p.push_back(static_cast<std::uint8_t>(192 + rng() % (rng() % 8 == 0 ? 64 : 8)));  // flag, sometimes 200 or more
      for (int j = 0; j < 4; ++j) p.push_back(static_cast<std::uint8_t>(rng() % 192));
      if (rng() % 10 == 0) p[p.size() - 1 - rng() % 4] = static_cast<std::uint8_t>(192 + rng() % 64);
    }
    return p;
  };
  for (int round = 0; round < 600; ++round) {
    const std::size_t items = 1 + rng() % 120;
    const std::uint8_t typeByte = std::array<std::uint8_t, 4>{0x0C, 0x0D, 0x13, 0x14}[round % 4];
    Bytes payload = typeByte == 0x13   ? eliminator128X(items)
                    : typeByte == 0x14 ? eliminator200Fix(items)
                                       : flatterX(typeByte == 0x0C ? 128 : 200, items);
    if (rng() % 2 == 0) payload.resize(rng() % (payload.size() + 1));
    const zelvo::testing::ExactCopy exact(payload);
    const DecodeResult want = ReferenceDecode(typeByte, payload);
    for (const FlatterMethod& m : FlatterMethods()) {
      if (m.typeByte != typeByte) continue;
      const DecodeResult got = m.decode(exact, MakeFormatType(typeByte));
      ASSERT_EQ(got.status, want.status) << m.name << " round " << round;
      if (want.status == DecodeStatus::Ok) {
        ASSERT_EQ(got.bytes, want.bytes) << m.name << " round " << round;
      }
    }
  }
}

// Flatter 100 Var with its code stream cut at every length, with bytes added after
// it, and with stored bytes above 99 (not encoder output): status, exhaustion flag
// and bytes match the BitIO decoder, around the sixteen-byte steps and the point
// where the stream can no longer be read a word at a time.
TEST_P(FlatterRoundTrip, Flatter100VarDecoderMatchesBitIOOnShortAndLongCodeStreams) {
  std::mt19937 rng(8080);
  std::vector<Bytes> inputs;
  for (std::size_t n = 1; n <= 90; ++n) {
    inputs.push_back(RandomBytes(n, rng));
    inputs.push_back(RandomBorders(n, rng));
  }
  for (const std::size_t n : {255, 256, 257, 1000, 4099}) inputs.push_back(RandomBorders(n, rng));
  inputs.push_back(Repeat(0xFF, 300));
  inputs.push_back(Repeat(0x00, 300));
  const auto check = [](const Bytes& p, const char* what) {
    const zelvo::testing::ExactCopy exact(p);
    const DecodeResult got = DecodeFlatter100Var(exact);
    const DecodeResult want = ReferenceDecodeFlatter100Var(p);
    ASSERT_EQ(got.status, want.status) << what << ", length " << p.size();
    ASSERT_EQ(got.streamExhausted, want.streamExhausted) << what << ", length " << p.size();
    ASSERT_EQ(got.bytes, want.bytes) << what << ", length " << p.size();
  };
  for (const Bytes& input : inputs) {
    const Bytes payload = EncodeFlatter100Var(input);
    const std::size_t streamStart = 4 + input.size();
    const std::size_t streamLength = payload.size() - streamStart;
    const std::size_t step = streamLength > 80 ? 1 + streamLength / 40 : 1;
    for (std::size_t keep = 0; keep <= streamLength; keep += step) {
      Bytes cut(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(streamStart + keep));
      check(cut, "code stream cut");
    }
    Bytes longer = payload;
    for (int extra = 0; extra < 9; ++extra) longer.push_back(static_cast<std::uint8_t>(rng()));
    check(longer, "bytes after the code stream");
    Bytes wild = payload;
    for (std::size_t j = 4; j < streamStart; j += 1 + rng() % 5) wild[j] = static_cast<std::uint8_t>(rng());
    check(wild, "stored bytes of any value");
    for (std::size_t keep = 0; keep <= streamLength; keep += 1 + streamLength / 3) {
      Bytes cutWild(wild.begin(), wild.begin() + static_cast<std::ptrdiff_t>(streamStart + keep));
      check(cutWild, "stored bytes of any value, code stream cut");
    }
  }
}

TEST_P(FlatterRoundTrip, PayloadsStayBelowTheirPromisedCeilings) {
  const std::vector<Bytes> inputs = Inputs();
  for (const Bytes& input : inputs) {
    const std::size_t n = input.size();
    const auto below = [](const Bytes& p, std::size_t from, std::size_t to, unsigned limit) {
      for (std::size_t i = from; i < to; ++i)
        if (p[i] >= limit) return false;
      return true;
    };
    const Bytes e64 = EncodeFlatter64Fix(input, MakeFormatType(0x10));
    EXPECT_TRUE(below(e64, 0, e64.size(), 64)) << "Eliminator 64 Fix, length " << n;
    const Bytes f64 = EncodeFlatter64Fix(input, MakeFormatType(0x08));
    // Only the first n bytes are checked, since a packed byte of four pairs can reach 255.
    EXPECT_TRUE(below(f64, 0, n, 64)) << "Flatter 64 Fix high part, length " << n;
    const Bytes e200 = EncodeFlatLessThanX(input, MakeFormatType(0x14));
    // The highest value is a full flag, 192 + 7 = 199; literals stay below 192 and reduced bytes
    // below 64.
    EXPECT_TRUE(below(e200, 0, e200.size(), 200)) << "Eliminator 200 Fix, length " << n;
    const Bytes low = EncodeEliminator128FixLow(input);
    EXPECT_TRUE(below(low, 0, low.size(), 128)) << "Eliminator 128 Fix Low, length " << n;
    const Bytes high = EncodeEliminator128FixHigh(input);
    EXPECT_TRUE(below(high, 0, high.size(), 128)) << "Eliminator 128 Fix High, length " << n;
    const Bytes x128 = EncodeEliminator128X(input);
    // Only the final run's last seven bytes may stay high.
    EXPECT_TRUE(below(x128, 0, x128.size() < 7 ? 0 : x128.size() - 7, 128)) << "Eliminator 128X, length " << n;
    const Bytes var100 = EncodeFlatter100Var(input);
    // The range leaves out the four count bytes and the code stream, which can hold any value.
    EXPECT_TRUE(below(var100, 4, 4 + n, 100)) << "Flatter 100 Var stored bytes, length " << n;
  }
}

TEST_P(FlatterRoundTrip, PayloadLengthsFollowTheInputLength) {
  std::mt19937 rng(7);
  for (std::size_t n = 1; n <= 70; ++n) {
    const Bytes input = RandomBytes(n, rng);
    // The added term is n divided by the group size, rounded up: 5 bytes with groups of four give
    // 5 + 2 = 7.
    EXPECT_EQ(EncodeFlatter64Fix(input, MakeFormatType(0x08)).size(), n + (n + 3) / 4);
    EXPECT_EQ(EncodeFlatter64Fix(input, MakeFormatType(0x10)).size(), n + (n + 2) / 3);
    EXPECT_EQ(EncodeEliminator128FixLow(input).size(), n + (n + 6) / 7);
    EXPECT_EQ(EncodeEliminator128FixHigh(input).size(), n + (n + 6) / 7);
  }
}

TEST_P(FlatterRoundTrip, InputWithoutHighBytesPassesUnchanged) {
  std::mt19937 rng(11);
  for (std::size_t n = 1; n <= 70; ++n) {
    Bytes low128(n);
    Bytes low192(n);
    Bytes low200(n);
    for (std::size_t i = 0; i < n; ++i) {
      low128[i] = static_cast<std::uint8_t>(rng() % 128);
      // The input limit here is 192 although the payload ceiling is 200, because bytes from 192 to
      // 199 would open a group.
      low192[i] = static_cast<std::uint8_t>(rng() % 192);
      low200[i] = static_cast<std::uint8_t>(rng() % 200);
    }
    EXPECT_EQ(EncodeFlatLessThanX(low128, MakeFormatType(0x0B)), low128);
    EXPECT_EQ(EncodeFlatLessThanX(low192, MakeFormatType(0x14)), low192);
    EXPECT_EQ(EncodeFlatterX(low128, MakeFormatType(0x0C)), low128);
    EXPECT_EQ(EncodeFlatterX(low200, MakeFormatType(0x0D)), low200);
  }
}

// Valid payloads with random stretches overwritten: every decoder returns an error
// or a result no longer than its bound, and never reads outside the payload (the
// sanitizer build checks the latter).
TEST_P(FlatterRoundTrip, NoisyPayloadsDecodeOrAreRefused) {
  const unsigned seed = 99;
  std::mt19937 rng(seed);
  for (const FlatterMethod& m : FlatterMethods()) {
    const FormatType tag = MakeFormatType(m.typeByte);
    for (int round = 0; round < 300; ++round) {
      Bytes payload = m.encode(RandomRuns(1 + rng() % 600, rng), tag);
      const std::size_t stretches = 1 + rng() % 4;
      for (std::size_t s = 0; s < stretches && !payload.empty(); ++s) {
        const std::size_t at = rng() % payload.size();
        const std::size_t len = std::min<std::size_t>(1 + rng() % 8, payload.size() - at);
        for (std::size_t i = 0; i < len; ++i) payload[at + i] = static_cast<std::uint8_t>(rng());
      }
      payload.resize(rng() % (payload.size() + 1));  // often cut short as well
      const zelvo::testing::ExactCopy exact(payload);
      const DecodeResult r = m.decode(exact, tag);
      if (r.status == DecodeStatus::Ok) {
        EXPECT_LE(r.bytes.size(), exact.size()) << m.name << " seed " << seed;
      } else {
        EXPECT_EQ(r.status, DecodeStatus::BadPayload) << m.name << " seed " << seed;
      }
    }
  }
}

// The portable build of the codecs is tested without the method table, which
// links the shipped build.
#ifndef ZELVO_FLATTER_PORTABLE
TEST_P(FlatterRoundTrip, MethodTableRowsRunTheseCodecs) {
  std::mt19937 rng(3);
  const Bytes input = RandomBorders(1000, rng);
  for (const FlatterMethod& m : FlatterMethods()) {
    const MethodRow* row = FindMethodByTypeByte(m.typeByte);
    ASSERT_NE(row, nullptr) << m.name;
    ASSERT_NE(row->encode, nullptr) << m.name;
    ASSERT_NE(row->decode, nullptr) << m.name;
    const Bytes payload = row->encode(input, row->Tag());
    EXPECT_EQ(payload, m.encode(input, MakeFormatType(m.typeByte))) << m.name;
    const DecodeResult r = row->decode(payload, row->Tag());
    ASSERT_EQ(r.status, DecodeStatus::Ok) << m.name;
    EXPECT_EQ(r.bytes, input) << m.name;
  }
}

#endif

}  // namespace
