// The byte-level methods through the encode and decode pipelines: size rules and
// their messages, the Separator's Source limit, refused payloads and the
// exhausted-stream message.
#include <gtest/gtest.h>

#include "codecs/bytes/Rle.h"
#include "codecs/bytes/Separator.h"
#include "codecs/bytes/VariableBit.h"
#include "workbench/Pipelines.h"
#include "tests/support/HexBytes.h"
#include "tests/support/RecordingPort.h"

using namespace zelvo;
using zelvo::testing::Concat;
using zelvo::testing::Hex;
using zelvo::testing::RecordingPort;
using zelvo::testing::Repeat;

namespace {

// Drives encoding and decoding through the workbench state, with a recording port that captures
// messages, timings and refreshes. Encoding reads Source and writes a four-byte tag and the
// payload to Target; decoding takes such tagged bytes from Source. The tests check both what
// reaches Target and what the user is told. A refusal leaves the old Target in place, whereas an
// exhausted stream is reported but its result is still stored.
const FormatType kRLE = MakeFormatType(0x01);
const FormatType kVarBit = MakeFormatType(0x46);
const FormatType kSeparator = MakeFormatType(0x52);

// Size refusals carry no icon, unlike the Separator's limit message, which is informational, and
// the critical ones for damaged payloads.
Message Refusal(std::string text, std::string title) {
  return {std::move(text), std::move(title), MessageIcon::None, MessageButtons::Ok};
}

struct SizeCase {
  const char* name;
  FormatType tag;
  Bytes source;
  std::string refusal;  // empty: accepted
};

TEST(BytesPipeline, SizeRulesOfRLEAndVariableBit) {
  const std::string kTooLong = "Target length is greater than source length";
  const std::vector<SizeCase> cases = {
      {"RLE 17 bytes", kRLE, Concat({Repeat(0x41, 10), Hex("42 43"), Repeat(0x44, 5)}), ""},
      {"RLE seven equal bytes", kRLE, Repeat(0x41, 7), kTooLong + " 7"},
      {"RLE payload longer than the input", kRLE, Hex("41 41 41 41 42"), kTooLong},
      {"RLE one byte", kRLE, Hex("41"), kTooLong},
      {"RLE payload of Source length - 4", kRLE, Repeat(0x41, 11), kTooLong + " 7"},
      {"RLE payload of Source length - 5", kRLE, Repeat(0x41, 12), ""},
      {"VarBit four equal bytes", kVarBit, Hex("41 41 41 41"), kTooLong + " 11"},
      {"VarBit random-looking", kVarBit, Hex("80 FF 80 FF 80 FF 80 FF 80 FF"), kTooLong + " 21"},
      {"VarBit hundred equal bytes", kVarBit, Repeat(0x41, 100), ""},
  };
  for (const auto& c : cases) {
    for (const Bytes& oldTarget : {Bytes{}, Bytes{9, 8, 7}}) {
      WorkbenchState state;
      state.Source.SetContent(c.source);
      state.Target.SetContent(oldTarget);
      RecordingPort port;
      const bool accepted = EncodeSource(state, port, *FindMethod(c.tag));
      const std::string title = c.tag == kRLE ? "Compress RLE Error" : "Compress VarBit Error";
      if (c.refusal.empty()) {
        ASSERT_TRUE(accepted) << c.name;
        EXPECT_TRUE(port.messages.empty()) << c.name;
        const Bytes payload = c.tag == kRLE ? EncodeRle(c.source) : EncodeVariableBit(c.source);
        const Bytes tagged = Concat({Bytes{static_cast<std::uint8_t>(c.tag & 0xFF), 0x5A, 0x4C, 0x56}, payload});
        EXPECT_EQ(state.Target.Content(), tagged) << c.name;
        EXPECT_LT(tagged.size(), c.source.size()) << c.name;
        EXPECT_EQ(port.elapsed.size(), 1u) << c.name;
      } else {
        EXPECT_FALSE(accepted) << c.name;
        ASSERT_EQ(port.messages.size(), 1u) << c.name;
        EXPECT_EQ(port.messages[0].text, c.refusal) << c.name;
        EXPECT_EQ(port.messages[0], Refusal(c.refusal, title)) << c.name;
        EXPECT_EQ(state.Target.Content(), oldTarget) << c.name;
        EXPECT_TRUE(port.elapsed.empty()) << c.name;
        EXPECT_TRUE(port.refreshedPanes.empty()) << c.name;
      }
      EXPECT_EQ(port.busyDepth, 0) << c.name;
    }
  }
}

TEST(BytesPipeline, RLEWorkedExampleTarget) {
  WorkbenchState state;
  state.Source.SetContent(Concat({Repeat(0x41, 10), Hex("42 43"), Repeat(0x44, 5)}));
  RecordingPort port;
  ASSERT_TRUE(EncodeSource(state, port, *FindMethod(kRLE)));
  EXPECT_EQ(state.Target.Content(), Hex("01 5A 4C 56 | 04 00 00 00 | 00 0A 02 05 | 41 42 43 44"));
  state.Source.SetContent(state.Target.Content());
  ASSERT_TRUE(DecodeSource(state, port, *FindMethod(kRLE)));
  EXPECT_EQ(state.Target.Content(), Concat({Repeat(0x41, 10), Hex("42 43"), Repeat(0x44, 5)}));
}

TEST(BytesPipeline, SeparatorTakesSourcesUpToItsLongestRun) {
  {
    WorkbenchState state;
    state.Source.SetContent(Repeat(0x00, kSeparatorMaxRun + 1));
    RecordingPort port;
    EXPECT_FALSE(EncodeSource(state, port, *FindMethod(kSeparator)));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0], (Message{"Source is too large for this method, it takes at most 17895693 bytes",
                                         "Separator Error", MessageIcon::Information, MessageButtons::Ok}));
    EXPECT_TRUE(state.Target.Content().empty());
  }
  {
    WorkbenchState state;
    state.Source.SetContent(Repeat(0x00, kSeparatorMaxRun));
    RecordingPort port;
    ASSERT_TRUE(EncodeSource(state, port, *FindMethod(kSeparator)));
    const Bytes target = state.Target.Content();
    // One run of 17,895,693 bytes: the packed value 17,895,692 in 11 bytes.
    EXPECT_EQ(Bytes(target.begin(), target.begin() + 20),
              Hex("52 5A 4C 56 | 01 | 0B 00 00 00 | FF FF FF FF FF FF FF BF FF FF 3F"));
    state.Source.SetContent(target);
    ASSERT_TRUE(DecodeSource(state, port, *FindMethod(kSeparator)));
    EXPECT_EQ(state.Target.Content(), Repeat(0x00, kSeparatorMaxRun));
    EXPECT_TRUE(port.messages.empty());
  }
}

TEST(BytesPipeline, RefusedPayloadKeepsTheTarget) {
  struct Case {
    FormatType tag;
    Bytes source;
    std::string title;
  };
  const std::vector<Case> cases = {
      {kRLE, Hex("01 5A 4C 56"), "DeCompress RLE Error"},
      {kRLE, Hex("01 5A 4C 56 | 05 00 00 00 00 04 41"), "DeCompress RLE Error"},
      {MakeFormatType(0x04), Hex("04 5A 4C 56 | 05 01"), "Un Sort & Swap Error"},
      {kSeparator, Hex("52 5A 4C 56 | 01 05 00 00 00"), ""},
      {kVarBit, Hex("46 5A 4C 56 | 01 00 00 00 01 00 00 00 00"), ""},
  };
  for (const auto& c : cases) {
    WorkbenchState state;
    state.Source.SetContent(c.source);
    state.Target.SetContent(Bytes{1, 2, 3});
    RecordingPort port;
    EXPECT_FALSE(DecodeSource(state, port, *FindMethod(c.tag)));
    ASSERT_EQ(port.messages.size(), 1u) << c.title;
    EXPECT_EQ(port.messages[0].title, c.title);
    EXPECT_EQ(port.messages[0].icon, MessageIcon::Critical);
    EXPECT_NE(port.messages[0].text.find("damaged"), std::string::npos) << port.messages[0].text;
    EXPECT_EQ(state.Target.Content(), (Bytes{1, 2, 3}));
  }
}

TEST(BytesPipeline, ExhaustedStreamIsReportedOnce) {
  struct Case {
    FormatType tag;
    Bytes source;
    Bytes decoded;
  };
  const std::vector<Case> cases = {
      // A thousand bytes from one class code and one offset: the class stream runs out
      // after two codes and every later read is another refill past the end.
      {kVarBit, Hex("46 5A 4C 56 | E8 03 00 00 01 00 00 00 07 | 7F"), Repeat(0xFF, 1000)},
      {kSeparator, Hex("52 5A 4C 56 | 00 | 00 00 00 00 | 01 00 00 00 | 41 | 42 43"), Hex("C2 41 C3")},
  };
  for (const auto& c : cases) {
    WorkbenchState state;
    state.Source.SetContent(c.source);
    RecordingPort port;
    EXPECT_TRUE(DecodeSource(state, port, *FindMethod(c.tag)));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0],
              (Message{"ContentBytes is empty", "BitIO Fatal Error", MessageIcon::Critical, MessageButtons::Ok}));
    EXPECT_EQ(state.Target.Content(), c.decoded);
  }
}

}  // namespace
