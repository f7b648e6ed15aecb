// Layout detection: headers built here give their exact layout and header
// length, synthetic signals put the right layout first, and damaged headers
// give no guess from the header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "workbench/Detect.h"

namespace zelvo {
namespace {

void Put(Bytes& out, std::string_view text) {
  for (const char c : text) out.push_back(static_cast<std::uint8_t>(c));
}
void PutLE(Bytes& out, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutBE(Bytes& out, std::uint64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A deterministic noise of -2..2.
struct Noise {
  std::uint32_t state = 12345;
  int operator()() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) % 5) - 2;
  }
};

// Smooth 16-bit samples: one channel per phase.
Bytes Samples(std::size_t count, int channels, bool bigEndian) {
  Bytes out;
  Noise noise;
  for (std::size_t i = 0; i < count; ++i)
    for (int c = 0; c < channels; ++c) {
      const auto v = static_cast<std::uint16_t>(static_cast<int>(9000 * std::sin(0.0123 * i + c)) + noise());
      bigEndian ? PutBE(out, v, 2) : PutLE(out, v, 2);
    }
  return out;
}

Bytes Wav() {
  const Bytes samples = Samples(4000, 2, false);
  Bytes out;
  Put(out, "RIFF");
  PutLE(out, 36 + samples.size(), 4);
  Put(out, "WAVEfmt ");
  PutLE(out, 16, 4);
  PutLE(out, 1, 2);      // PCM
  PutLE(out, 2, 2);      // channels
  PutLE(out, 44100, 4);  // sample rate
  PutLE(out, 44100 * 4, 4);
  PutLE(out, 4, 2);
  PutLE(out, 16, 2);
  Put(out, "data");
  PutLE(out, samples.size(), 4);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

Bytes Pgm() {
  Bytes out;
  Put(out, "P5\n# grey\n403 10\n65535\n");
  const Bytes samples = Samples(403 * 10, 1, true);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

Bytes Npy() {
  std::string dict = "{'descr': '<f4', 'fortran_order': False, 'shape': (100, 3), }";
  while ((10 + dict.size() + 1) % 64 != 0) dict += ' ';
  dict += '\n';
  Bytes out;
  Put(out, std::string_view("\x93NUMPY\x01\x00", 8));
  PutLE(out, dict.size(), 2);
  Put(out, dict);
  for (int i = 0; i < 300; ++i) {
    const float f = static_cast<float>(std::sin(0.01 * i));
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutLE(out, bits, 4);
  }
  return out;
}

Bytes Bmp() {
  Bytes out;
  Put(out, "BM");
  const std::uint32_t stride = 16, height = 4;  // 5 pixels of 3 bytes, padded to 16
  PutLE(out, 54 + stride * height, 4);
  PutLE(out, 0, 4);
  PutLE(out, 54, 4);
  PutLE(out, 40, 4);
  PutLE(out, 5, 4);
  PutLE(out, height, 4);
  PutLE(out, 1, 2);
  PutLE(out, 24, 2);
  PutLE(out, 0, 4);
  PutLE(out, stride * height, 4);
  PutLE(out, 2835, 4);
  PutLE(out, 2835, 4);
  PutLE(out, 0, 4);
  PutLE(out, 0, 4);
  for (std::uint32_t i = 0; i < stride * height; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

// A big-endian TIFF of 8 x 4 pixels, 16 bits, in two contiguous strips.
Bytes Tiff() {
  Bytes out;
  Put(out, std::string_view("MM\0*", 4));
  PutBE(out, 8, 4);
  const std::uint32_t entries = 8, dataAt = 8 + 2 + entries * 12 + 4;
  PutBE(out, entries, 2);
  auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
    PutBE(out, tag, 2);
    PutBE(out, type, 2);
    PutBE(out, count, 4);
    if (type == 3 && count == 1) {
      PutBE(out, value, 2);
      PutBE(out, 0, 2);
    } else {
      PutBE(out, value, 4);
    }
  };
  entry(256, 3, 1, 8);            // ImageWidth
  entry(257, 3, 1, 4);            // ImageLength
  entry(258, 3, 1, 16);           // BitsPerSample
  entry(259, 3, 1, 1);            // Compression: none
  entry(262, 3, 1, 1);            // PhotometricInterpretation
  entry(273, 4, 2, dataAt + 16);  // StripOffsets, stored after the IFD
  entry(277, 3, 1, 1);            // SamplesPerPixel
  entry(279, 4, 2, dataAt + 24);  // StripByteCounts
  PutBE(out, 0, 4);               // no next IFD
  PutBE(out, 0, 8);               // room up to dataAt + 16
  PutBE(out, 0, 8);
  PutBE(out, dataAt + 32, 4);
  PutBE(out, dataAt + 32 + 32, 4);
  PutBE(out, 32, 4);
  PutBE(out, 32, 4);
  for (int i = 0; i < 32; ++i) PutBE(out, static_cast<std::uint32_t>(1000 + 3 * i), 2);
  return out;
}

Bytes Fits() {
  Bytes out;
  auto card = [&](std::string text) {
    text.resize(80, ' ');
    Put(out, text);
  };
  card("SIMPLE  =                    T");
  card("BITPIX  =                   16 / bits per pixel");
  card("NAXIS   =                    2");
  card("NAXIS1  =                   50");
  card("NAXIS2  =                   20");
  card("END");
  out.resize(2880, ' ');
  const Bytes samples = Samples(50 * 20, 1, true);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

struct Expected {
  const char* name;
  Bytes bytes;
  std::uint8_t width;
  bool bigEndian;
  std::uint32_t distance, rowLength, headerLength;
  const char* reason;
};

// The report's order: measured guesses that pass the header's best score by
// kHeaderMargin, then the header's layouts, then the other measured guesses,
// each part by score. Exactly the guesses ahead of the header's say so.
void ExpectHeaderRanking(const DetectReport& report, const std::string& name) {
  const auto& g = report.guesses;
  double best = -1;
  for (const LayoutGuess& h : g)
    if (h.fromHeader) best = std::max(best, h.score);
  ASSERT_GE(best, 0) << name;
  int part = 0;  // 0: ahead, 1: the header's, 2: behind
  for (std::size_t i = 0; i < g.size(); ++i) {
    const int p = g[i].fromHeader ? 1 : (g[i].score >= best + kHeaderMargin ? 0 : 2);
    EXPECT_GE(p, part) << name << ": " << g[i].reason;
    if (i > 0 && p == part) {
      EXPECT_GE(g[i - 1].score + 1e-3, g[i].score) << name << ": " << g[i].reason;
    }
    part = p;
    EXPECT_EQ(g[i].reason.find("header's layout") != std::string::npos, p == 0) << name << ": " << g[i].reason;
  }
}

std::vector<Expected> HeaderCases() {
  return {
      {"WAV", Wav(), 2, false, 2, 0, 44, "2-byte little-endian samples, 2 channels (from the WAV header)"},
      {"PGM", Pgm(), 2, true, 1, 403, 23, "2-byte big-endian samples, rows of 403 (from the PGM header)"},
      {"npy", Npy(), 4, false, 3, 0, 128, "4-byte little-endian samples, 3 channels (from the .npy header)"},
      {"BMP", Bmp(), 1, false, 3, 16, 54, "1-byte samples, 3 channels, rows of 16 (from the BMP header)"},
      {"TIFF", Tiff(), 2, true, 1, 8, 8 + 2 + 8 * 12 + 4 + 32,
       "2-byte big-endian samples, rows of 8 (from the TIFF header)"},
      {"FITS", Fits(), 2, true, 1, 50, 2880, "2-byte big-endian samples, rows of 50 (from the FITS header)"},
  };
}

TEST(Detect, HeadersGiveTheirLayoutAndHeaderLength) {
  for (const Expected& c : HeaderCases()) {
    const auto header = ReadHeaderLayout(c.bytes);
    ASSERT_TRUE(header.has_value()) << c.name;
    EXPECT_EQ(header->width, c.width) << c.name;
    EXPECT_EQ(header->bigEndian, c.bigEndian) << c.name;
    EXPECT_EQ(header->distance, c.distance) << c.name;
    EXPECT_EQ(header->rowLength, c.rowLength) << c.name;
    EXPECT_EQ(header->headerLength, c.headerLength) << c.name;
    EXPECT_EQ(header->reason, c.reason) << c.name;

    // The report holds the header's layout, measured like the others.
    const DetectReport report = DetectLayout(c.bytes);
    const auto it = std::find_if(report.guesses.begin(), report.guesses.end(),
                                 [&](const LayoutGuess& g) { return g.fromHeader && g.reason == c.reason; });
    ASSERT_NE(it, report.guesses.end()) << c.name;
    EXPECT_EQ(it->headerLength, c.headerLength) << c.name;
    ExpectHeaderRanking(report, c.name);
  }
}

TEST(Detect, StepsSpellTheLayout) {
  const auto wav = ReadHeaderLayout(Wav());
  ASSERT_TRUE(wav.has_value());
  EXPECT_EQ(PrintStep(wav->Step()), "delta:2:dist=2:head=44");
  const auto pgm = ReadHeaderLayout(Pgm());
  ASSERT_TRUE(pgm.has_value());
  EXPECT_EQ(PrintStep(pgm->Step()), "grid:2:row=403:pred=gradient:be:head=23");
  LayoutGuess grouped;
  grouped.width = 4;
  grouped.distance = 0;
  EXPECT_EQ(PrintStep(grouped.Step()), "transpose:4");
}

TEST(Detect, SyntheticSignalsPutTheRightLayoutFirst) {
  const Bytes sine = Samples(100'000, 1, false);
  const Bytes ramp = [] {
    Bytes out;
    Noise noise;
    for (std::uint32_t i = 0; i < 60'000; ++i)
      for (std::uint32_t c = 0; c < 3; ++c)
        PutLE(out, static_cast<std::uint16_t>(1000 * c + (3 + 2 * c) * i + noise()), 2);
    return out;
  }();
  const Bytes grid = [] {
    Bytes out;
    Noise noise;
    for (int r = 0; r < 120; ++r)
      for (int c = 0; c < 403; ++c)
        PutLE(out, static_cast<std::uint16_t>(static_cast<int>(8000 * std::sin(0.3 * c)) + 30 * r + noise()), 2);
    return out;
  }();
  struct Case {
    const char* name;
    const Bytes& bytes;
    std::uint32_t distance, rowLength;
  };
  for (const Case& c : {Case{"sine", sine, 1, 0}, Case{"ramp", ramp, 3, 0}, Case{"grid", grid, 1, 403}}) {
    const DetectReport report = DetectLayout(c.bytes);
    ASSERT_FALSE(report.guesses.empty()) << c.name;
    const LayoutGuess& top = report.guesses.front();
    EXPECT_EQ(top.width, 2) << c.name << ": " << top.reason;
    EXPECT_FALSE(top.bigEndian) << c.name << ": " << top.reason;
    EXPECT_FALSE(top.fromHeader) << c.name;
    EXPECT_GT(top.score, 0.2) << c.name;
    if (c.rowLength > 0) {
      EXPECT_EQ(top.rowLength, c.rowLength) << c.name << ": " << top.reason;
    } else {
      EXPECT_EQ(top.distance, c.distance) << c.name << ": " << top.reason;
    }
  }
}

// A WAV file of `frames` frames of two 16-bit channels: sines of two
// frequencies with noise.
Bytes TwoSineWav(std::size_t frames) {
  Bytes samples;
  Noise noise;
  for (std::size_t i = 0; i < frames; ++i) {
    PutLE(samples, static_cast<std::uint16_t>(static_cast<int>(9000 * std::sin(0.0627 * i)) + 7 * noise()), 2);
    PutLE(samples, static_cast<std::uint16_t>(static_cast<int>(7000 * std::sin(0.0941 * i)) + 7 * noise()), 2);
  }
  Bytes out = Wav();
  out.resize(44);
  const auto put32 = [&](std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(4, 36 + samples.size());
  put32(40, samples.size());
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

// A big-endian 16-bit PGM of smooth rows with noise.
Bytes SmoothPgm(int width, int height) {
  Bytes out;
  Put(out, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n65535\n");
  Noise noise;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      PutBE(out, static_cast<std::uint16_t>(30000 + 12000 * std::sin(0.02 * x) * std::cos(0.03 * y) + 7 * noise()), 2);
  return out;
}

TEST(Detect, ByteOrderIsToldApart) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::uint32_t distance;
    bool bigEndian;
  };
  for (const Case& c : {Case{"WAV", TwoSineWav(20'000), 2, false}, Case{"PGM", SmoothPgm(300, 100), 1, true}}) {
    const auto header = ReadHeaderLayout(c.bytes);
    ASSERT_TRUE(header.has_value()) << c.name;
    LayoutGuess right = *header, wrong = *header;
    right.rowLength = wrong.rowLength = 0;
    ASSERT_EQ(right.distance, c.distance) << c.name;
    ASSERT_EQ(right.bigEndian, c.bigEndian) << c.name;
    wrong.bigEndian = !c.bigEndian;
    const double rightScore = MeasureLayout(c.bytes, right), wrongScore = MeasureLayout(c.bytes, wrong);
    EXPECT_GT(rightScore, 0.2) << c.name;
    EXPECT_GT(rightScore, wrongScore + 0.1) << c.name;

    // The report agrees: the best delta is the header's, and no guess in the
    // other byte order comes near it.
    const DetectReport report = DetectLayout(c.bytes);
    ExpectHeaderRanking(report, c.name);
    const auto delta = std::find_if(report.guesses.begin(), report.guesses.end(),
                                    [](const LayoutGuess& g) { return g.rowLength == 0; });
    ASSERT_NE(delta, report.guesses.end()) << c.name;
    EXPECT_TRUE(delta->fromHeader) << c.name << ": " << delta->reason;
    for (const LayoutGuess& g : report.guesses) {
      if (g.width == 2 && g.bigEndian != c.bigEndian) {
        EXPECT_LT(g.score, rightScore - 0.1) << c.name << ": " << g.reason;
      }
    }
  }
}

TEST(Detect, RandomBytesGiveNoGuess) {
  Bytes random(200'000);
  std::uint64_t s = 88172645463325252ull;
  for (auto& b : random) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    b = static_cast<std::uint8_t>(s >> 32);
  }
  EXPECT_TRUE(DetectLayout(random).guesses.empty());
  EXPECT_TRUE(DetectLayout({}).guesses.empty());

  // A short text: its few bytes split over the positions of wide elements
  // would look ordered by their sparse counts alone.
  Bytes text;
  Put(text,
      "Permission is granted to copy, distribute and modify this document under the terms of the licence, "
      "provided that the notice above is kept in every copy. The software is gi");
  for (const LayoutGuess& g : DetectLayout(text).guesses) ADD_FAILURE() << PrintStep(g.Step()) << ": " << g.score;
}

Bytes With(Bytes b, std::size_t at, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// A signal that scores high as 2-byte samples gets no guess once it begins as
// an executable does, and keeps its guesses under magics that only look alike.
TEST(Detect, ExecutablesGetNoGuess) {
  const Bytes signal = Samples(50'000, 1, false);
  ASSERT_FALSE(DetectLayout(signal).guesses.empty());
  ASSERT_GT(DetectLayout(signal).guesses.front().score, 0.3);
  struct Case {
    const char* name;
    Bytes bytes;
    bool executable;
  };
  const Case cases[] = {
      {"ELF", With(signal, 0, {0x7F, 'E', 'L', 'F'}), true},
      {"Mach-O 32", With(signal, 0, {0xFE, 0xED, 0xFA, 0xCE}), true},
      {"Mach-O 64", With(signal, 0, {0xFE, 0xED, 0xFA, 0xCF}), true},
      {"Mach-O 32 little-endian", With(signal, 0, {0xCE, 0xFA, 0xED, 0xFE}), true},
      {"Mach-O 64 little-endian", With(signal, 0, {0xCF, 0xFA, 0xED, 0xFE}), true},
      {"PE", With(With(With(signal, 0, {'M', 'Z'}), 0x3C, {0x80, 0, 0, 0}), 0x80, {'P', 'E', 0, 0}), true},
      {"MZ without a PE signature", With(With(signal, 0, {'M', 'Z'}), 0x3C, {0x80, 0, 0, 0}), false},
      {"MZ whose PE offset is past the end", With(With(signal, 0, {'M', 'Z'}), 0x3C, {0xFF, 0xFF, 0xFF, 0x7F}), false},
      {"ELF cut short", Bytes{0x7F, 'E', 'L'}, false},
      {"ELF in the middle", With(signal, 40, {0x7F, 'E', 'L', 'F'}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsExecutable(c.bytes), c.executable) << c.name;
    if (c.executable) {
      EXPECT_TRUE(DetectLayout(c.bytes).guesses.empty()) << c.name;
    } else if (c.bytes.size() > 1000) {
      EXPECT_FALSE(DetectLayout(c.bytes).guesses.empty()) << c.name;
    }
  }
}

TEST(Detect, DamagedHeadersGiveNoGuessFromTheHeader) {
  std::vector<std::pair<std::string, Bytes>> cases;
  // Every cut inside a header.
  for (const Expected& c : HeaderCases())
    for (std::size_t n = 0; n < c.headerLength; ++n)
      cases.emplace_back(std::string(c.name) + " cut at " + std::to_string(n),
                         Bytes(c.bytes.begin(), c.bytes.begin() + n));
  cases.emplace_back("WAV chunk size past the end", With(Wav(), 16, {0xFF, 0xFF, 0xFF, 0x7F}));
  cases.emplace_back("WAV no channels", With(Wav(), 22, {0, 0}));
  cases.emplace_back("WAV 12-bit samples", With(Wav(), 34, {12, 0}));
  cases.emplace_back("PGM maxval 0", [] {
    Bytes b;
    Put(b, "P5 4 4 0\n");
    b.resize(b.size() + 16);
    return b;
  }());
  cases.emplace_back("PGM maxval 70000", [] {
    Bytes b;
    Put(b, "P5 4 4 70000\n");
    b.resize(b.size() + 64);
    return b;
  }());
  cases.emplace_back("PGM width past 32 bits", [] {
    Bytes b;
    Put(b, "P5 99999999999999999999 4 255\n");
    return b;
  }());
  cases.emplace_back("npy header length past the end", With(Npy(), 8, {0xFF, 0xFF}));
  cases.emplace_back("npy complex elements", With(Npy(), 22, {'c'}));
  cases.emplace_back("npy width 3", With(Npy(), 23, {'3'}));
  cases.emplace_back("BMP pixels past the end", With(Bmp(), 10, {0xFF, 0xFF, 0, 0}));
  cases.emplace_back("BMP negative width", With(Bmp(), 18, {0xFF, 0xFF, 0xFF, 0xFF}));
  cases.emplace_back("BMP compressed", With(Bmp(), 30, {1}));
  cases.emplace_back("BMP 5 bits", With(Bmp(), 28, {5}));
  cases.emplace_back("TIFF IFD past the end", With(Tiff(), 4, {0x7F, 0xFF, 0xFF, 0xFF}));
  cases.emplace_back("TIFF entry count past the end", With(Tiff(), 8, {0xFF, 0xFF}));
  cases.emplace_back("TIFF compressed", With(Tiff(), 10 + 3 * 12 + 8, {0, 5}));
  cases.emplace_back("TIFF strips apart", With(Tiff(), 133, {0x99}));
  cases.emplace_back("TIFF strip counts past the end", With(Tiff(), 10 + 7 * 12 + 8, {0x7F}));
  cases.emplace_back("FITS no END", [] {
    Bytes b = Fits();
    std::memcpy(b.data() + 400, "XYZ", 3);
    return b;
  }());
  cases.emplace_back("FITS BITPIX 12", With(Fits(), 80 + 28, {'1', '2'}));
  cases.emplace_back("FITS NAXIS1 not a number", With(Fits(), 240 + 29, {'x'}));
  for (const auto& [name, bytes] : cases) {
    EXPECT_FALSE(ReadHeaderLayout(bytes).has_value()) << name;
    for (const LayoutGuess& g : DetectLayout(bytes).guesses) EXPECT_FALSE(g.fromHeader) << name;
  }
}

}  // namespace
}  // namespace zelvo
