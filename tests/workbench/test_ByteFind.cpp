// Find against a plain search, the encodings of a text pattern, and the hex
// patterns refused.
#include <gtest/gtest.h>

#include <random>

#include "workbench/ByteFind.h"

using namespace zelvo;

namespace {

// Every match start, as a search that goes on after each match.
std::vector<std::size_t> PlainMatches(const Bytes& hay, const Bytes& pattern) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + pattern.size() <= hay.size();) {
    if (std::equal(pattern.begin(), pattern.end(), hay.begin() + static_cast<std::ptrdiff_t>(i))) {
      starts.push_back(i);
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return starts;
}

bool MatchesAt(const Bytes& hay, const Bytes& pattern, std::size_t i) {
  return i + pattern.size() <= hay.size() &&
         std::equal(pattern.begin(), pattern.end(), hay.begin() + static_cast<std::ptrdiff_t>(i));
}

TEST(ByteFind, AgainstAPlainSearch) {
  std::mt19937 rng(3);
  Bytes hay(20'000);
  for (auto& v : hay) v = static_cast<std::uint8_t>(rng() % 3);  // many matches, overlapping ones too
  for (const Bytes& pattern : {Bytes{0}, Bytes{1, 1}, Bytes{0, 1, 2}, Bytes{2, 2, 2, 2}, Bytes(9, 1), Bytes{7}}) {
    const auto starts = PlainMatches(hay, pattern);
    EXPECT_EQ(CountMatches(hay, pattern), starts.size());
    for (std::size_t n = 0; n < starts.size(); n += 97) EXPECT_EQ(MatchNumber(hay, pattern, starts[n]), n);
    for (std::size_t from = 0; from < hay.size(); from += 331) {
      std::optional<std::size_t> next, previous;
      for (std::size_t i = from; i < hay.size() && !next; ++i)
        if (MatchesAt(hay, pattern, i)) next = i;
      for (std::size_t i = from; i-- > 0 && !previous;)
        if (MatchesAt(hay, pattern, i)) previous = i;
      EXPECT_EQ(FindNext(hay, pattern, from), next);
      EXPECT_EQ(FindPrevious(hay, pattern, from), previous);
    }
  }
  EXPECT_EQ(CountMatches(Bytes{'a', 'a', 'a', 'a'}, Bytes{'a', 'a'}), 2u);
  EXPECT_EQ(FindNext(hay, Bytes{}, 0), std::nullopt);
  EXPECT_EQ(FindNext(Bytes{1, 2}, Bytes{1, 2, 3}, 0), std::nullopt);
  EXPECT_EQ(FindPrevious(Bytes{1, 2, 1}, Bytes{1, 2}, 3), 0u);
}

TEST(ByteFind, PatternsInEachEncoding) {
  struct Case {
    std::string text;
    FindEncoding encoding;
    std::optional<Bytes> bytes;
  };
  const std::vector<Case> cases = {
      {"DE ad BE ef", FindEncoding::Hex, Bytes{0xDE, 0xAD, 0xBE, 0xEF}},
      {"0x5A4C56", FindEncoding::Hex, Bytes{0x5A, 0x4C, 0x56}},
      {"  01  02 ", FindEncoding::Hex, Bytes{1, 2}},
      {"ABC", FindEncoding::Hex, std::nullopt},
      {"A BC", FindEncoding::Hex, std::nullopt},
      {"ZZ", FindEncoding::Hex, std::nullopt},
      {"0x", FindEncoding::Hex, std::nullopt},
      {"", FindEncoding::Ascii, std::nullopt},
      {"ZLV", FindEncoding::Ascii, Bytes{'Z', 'L', 'V'}},
      {"caf\xC3\xA9", FindEncoding::Ascii, std::nullopt},
      {"caf\xC3\xA9", FindEncoding::Utf8, Bytes{'c', 'a', 'f', 0xC3, 0xA9}},
      {"\xC3", FindEncoding::Utf8, std::nullopt},
      {"\xC0\x80", FindEncoding::Utf8, std::nullopt},  // an over-long zero
      {"a\xC3\xA9", FindEncoding::Utf16Little, Bytes{'a', 0, 0xE9, 0}},
      {"a\xC3\xA9", FindEncoding::Utf16Big, Bytes{0, 'a', 0, 0xE9}},
      {"\xF0\x9F\x98\x80", FindEncoding::Utf16Little, Bytes{0x3D, 0xD8, 0x00, 0xDE}},  // U+1F600
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(FindPattern(c.text, c.encoding, &error), c.bytes) << c.text;
    EXPECT_EQ(error.empty(), c.bytes.has_value()) << c.text;
  }
}

}  // namespace
