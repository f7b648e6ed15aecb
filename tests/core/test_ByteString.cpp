#include "core/ByteString.h"

#include <gtest/gtest.h>

#include <functional>

using zelvo::ByteString;
using Bytes = std::vector<std::uint8_t>;

namespace {

ByteString Make(const Bytes& b) { return ByteString(b); }
const Bytes kABCDE{0x41, 0x42, 0x43, 0x44, 0x45};
const Bytes kABC{0x41, 0x42, 0x43};

// The operation takes a const instance and returns its bytes, so one shared instance can serve all
// the rows.
struct SliceCase {
  const char* name;
  std::function<Bytes(const ByteString&)> op;
  Bytes expected;
};

TEST(ByteString, NewInstanceIsEmpty) {
  ByteString s;
  EXPECT_EQ(s.Length(), 0);
  EXPECT_TRUE(s.Content().empty());
  EXPECT_TRUE(s.Left(4).empty());
  EXPECT_TRUE(s.Right(4).empty());
  EXPECT_TRUE(s.Mid(1, 1).empty());
}

TEST(ByteString, SlicesOfABCDE) {
  // Mid takes a start and a count. Mid(4,9) on five bytes is clipped to the two bytes from
  // position 4, whereas a start of 0 or 6 lies outside and gives nothing. Left and Right clip a
  // count that is too large in the same way, and Right takes a negative count as none.
  const std::vector<SliceCase> cases = {
      {"Left(2)", [](auto& s) { return s.Left(2); }, {0x41, 0x42}},
      {"Right(2)", [](auto& s) { return s.Right(2); }, {0x44, 0x45}},
      {"Left(9)", [](auto& s) { return s.Left(9); }, kABCDE},
      {"Right(9)", [](auto& s) { return s.Right(9); }, kABCDE},
      {"Left(0)", [](auto& s) { return s.Left(0); }, {}},
      {"Right(-1)", [](auto& s) { return s.Right(-1); }, {}},
      {"Mid(2,3)", [](auto& s) { return s.Mid(2, 3); }, {0x42, 0x43, 0x44}},
      {"Mid(4,9)", [](auto& s) { return s.Mid(4, 9); }, {0x44, 0x45}},
      {"Mid(6,1)", [](auto& s) { return s.Mid(6, 1); }, {}},
      {"Mid(0,2)", [](auto& s) { return s.Mid(0, 2); }, {}},
      {"Mid(1,0)", [](auto& s) { return s.Mid(1, 0); }, {}},
  };
  const ByteString s = Make(kABCDE);
  for (const auto& c : cases) EXPECT_EQ(c.op(s), c.expected) << c.name;
  EXPECT_EQ(s.Content(), kABCDE);
}

// The operation changes the instance it is given, so each row also carries the content it starts
// from.
struct EditCase {
  const char* name;
  Bytes start;
  std::function<void(ByteString&)> op;
  Bytes expected;
};

TEST(ByteString, InPlaceEdits) {
  // Insert puts bytes before a position that must already exist: 4 is refused on three bytes,
  // though 1 is accepted on an empty instance. Replace overwrites without growing, so XYZ at
  // position 2 of ABC stores X and Y and drops Z. SetLength pads with zero bytes and ignores a
  // negative length. AddInteger appends two bytes and AddLong four, low byte first: -2 becomes FE
  // FF FF FF.
  const std::vector<EditCase> cases = {
      {"Remove(2,2)", kABCDE, [](auto& s) { s.Remove(2, 2); }, {0x41, 0x44, 0x45}},
      {"Remove(1,2)", kABCDE, [](auto& s) { s.Remove(1, 2); }, {0x43, 0x44, 0x45}},
      {"Remove(4,9)", kABCDE, [](auto& s) { s.Remove(4, 9); }, {0x41, 0x42, 0x43}},
      {"Remove(1,5)", kABCDE, [](auto& s) { s.Remove(1, 5); }, {}},
      {"Remove(6,1)", kABCDE, [](auto& s) { s.Remove(6, 1); }, kABCDE},
      {"Remove(2,0)", kABCDE, [](auto& s) { s.Remove(2, 0); }, kABCDE},
      {"Insert(1,X)", kABC, [](auto& s) { s.Insert(1, Bytes{0x58}); }, {0x58, 0x41, 0x42, 0x43}},
      {"Insert(3,XY)", kABC, [](auto& s) { s.Insert(3, Bytes{0x58, 0x59}); }, {0x41, 0x42, 0x58, 0x59, 0x43}},
      {"Insert(4,X)", kABC, [](auto& s) { s.Insert(4, Bytes{0x58}); }, kABC},
      {"Insert(0,X)", kABC, [](auto& s) { s.Insert(0, Bytes{0x58}); }, kABC},
      {"Insert(1,X) empty", {}, [](auto& s) { s.Insert(1, Bytes{0x58}); }, {0x58}},
      {"Replace(2,XYZ)", kABC, [](auto& s) { s.Replace(2, Bytes{0x58, 0x59, 0x5A}); }, {0x41, 0x58, 0x59}},
      {"Replace(0,X)", kABC, [](auto& s) { s.Replace(0, Bytes{0x58}); }, kABC},
      {"Replace(4,X)", kABC, [](auto& s) { s.Replace(4, Bytes{0x58}); }, kABC},
      {"Length=3", {0x41, 0x42}, [](auto& s) { s.SetLength(3); }, {0x41, 0x42, 0x00}},
      {"Length=1", {0x41, 0x42}, [](auto& s) { s.SetLength(1); }, {0x41}},
      {"Length=-1", {0x41, 0x42}, [](auto& s) { s.SetLength(-1); }, {0x41, 0x42}},
      {"Length=0", {0x41, 0x42}, [](auto& s) { s.SetLength(0); }, {}},
      {"AddInteger,AddLong", {}, [](auto& s) { s.AddInteger(1); s.AddLong(-2); },
       {0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"AddLong(16)", {}, [](auto& s) { s.AddLong(16); }, {0x10, 0, 0, 0}},
      {"InsertEndN", {0x41}, [](auto& s) { s.InsertEndN(Bytes{1, 2, 3}, 2); s.InsertEndN(Bytes{9}, 0); },
       {0x41, 1, 2}},
      {"InsertEnd", {}, [](auto& s) { s.InsertEnd(Bytes{1, 2}); s.AddByte(3); }, {1, 2, 3}},
      {"Reverse", kABC, [](auto& s) { s.Reverse(); }, {0x43, 0x42, 0x41}},
      {"ToLowerCase", {'A', 'z', '[', '@', 'Z'}, [](auto& s) { s.ToLowerCase(); }, {'a', 'z', '[', '@', 'z'}},
      {"ToUpperCase", {'a', 'Z', '{', '`', 'z'}, [](auto& s) { s.ToUpperCase(); }, {'A', 'Z', '{', '`', 'Z'}},
  };
  for (const auto& c : cases) {
    ByteString s = Make(c.start);
    c.op(s);
    EXPECT_EQ(s.Content(), c.expected) << c.name;
  }
}

TEST(ByteString, ProperCaseOnlySpaceStartsAWord) {
  // Letters inside a word are lowered as well, so wORLD becomes World. A hyphen or a digit does
  // not start a word, which leaves the w of hello-world and the a of 1abc small.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"hello world", "Hello World"}, {"hello-world", "Hello-world"}, {"x1y", "X1y"},
      {"HELLO wORLD", "Hello World"}, {"1abc", "1abc"}, {"", ""}};
  for (const auto& [in, out] : cases) {
    ByteString s = Make(Bytes(in.begin(), in.end()));
    s.ToProperCase();
    EXPECT_EQ(s.Content(), Bytes(out.begin(), out.end())) << in;
  }
}

TEST(ByteString, SearchFromFrontAndBack) {
  // SearchReverse finds the last match but counts its start from the end. In abcabc the last bc
  // starts at position 5, which is 6 - 5 + 1 = 2 from the end; ca starts at 3, giving 4. A result
  // of 0 means no match, as for a pattern of seven bytes in six.
  const ByteString s = Make({0x61, 0x62, 0x63, 0x61, 0x62, 0x63});
  EXPECT_EQ(s.Search(Bytes{0x62, 0x63}), 2);
  EXPECT_EQ(s.SearchReverse(Bytes{0x62, 0x63}), 2);
  EXPECT_EQ(s.Search(Bytes{0x63, 0x61}), 3);
  EXPECT_EQ(s.SearchReverse(Bytes{0x63, 0x61}), 4);
  EXPECT_EQ(s.Search(Bytes{0x64}), 0);
  EXPECT_EQ(s.SearchReverse(Bytes{0x64}), 0);
  EXPECT_EQ(s.Search(Bytes(7, 0x61)), 0);
  EXPECT_EQ(s.SearchReverse(Bytes(7, 0x61)), 0);
  EXPECT_EQ(s.Search(Bytes{}), 0);
}

TEST(ByteString, CopiesInAndOut) {
  Bytes source{1, 2, 3};
  ByteString s;
  s.SetContent(source);
  // Both the source and the returned bytes are changed, so an instance that shared storage with
  // either would show a 9.
  source[0] = 9;
  Bytes out = s.Content();
  out[1] = 9;
  EXPECT_EQ(s.Content(), (Bytes{1, 2, 3}));
}

}  // namespace
