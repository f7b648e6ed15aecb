// The group methods through the encode and decode pipelines: the size rule and
// its messages, tagging, and a damaged payload under the decode title.
#include <gtest/gtest.h>

#include "codecs/group/GroupCompress.h"
#include "workbench/Pipelines.h"
#include "core/ByteIO.h"
#include "tests/support/RecordingPort.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

const Message kTooLong{"Target length is greater than source length", "", MessageIcon::None, MessageButtons::Ok};

Message TooLong(std::string_view title, std::string number = "") {
  Message m = kTooLong;
  m.title = std::string(title);
  if (!number.empty()) m.text += " " + number;
  return m;
}

Bytes Letters(std::size_t n) {
  Bytes out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(0x41 + i % 26));
  return out;
}

// C8 64 C8 then `zeros` zero bytes: a payload of 17 + 3 (zeros / 4) + zeros mod 4 bytes.
Bytes NoiseThenZeros(std::size_t zeros) {
  Bytes out(3 + zeros, 0);
  out[0] = 0xC8;
  out[1] = 0x64;
  out[2] = 0xC8;
  return out;
}

struct Refusal {
  std::uint8_t type;
  Bytes source;
  std::string number;  // "" when the encoder itself refused
};

TEST(GroupPipeline, RefusedResultsShowTheSizeMessageAndKeepTarget) {
  Bytes lowBand;
  for (int i = 0; i < 64; ++i) lowBand.push_back(static_cast<std::uint8_t>(16 + i % 40));
  const std::vector<Refusal> cases = {
      {0x40, Bytes(16, 0), ""},  // at most M bytes: the encoder refuses
      {0x41, Bytes(24, 0), ""},         {0x42, Bytes(24, 0), ""}, {0x43, Bytes(32, 0), ""},
      {0x40, Letters(23), ""},          {0x40, lowBand, "62"},  // 62 + 4 >= 64
      {0x40, NoiseThenZeros(72), "71"},                         // 71 + 4 = 75, the Source length
  };
  for (const Refusal& c : cases) {
    for (const Bytes& oldTarget : {Bytes{}, Bytes{9, 9}}) {
      const MethodRow* row = FindMethodByTypeByte(c.type);
      ASSERT_NE(row, nullptr);
      WorkbenchState state;
      state.Source.SetContent(c.source);
      state.Target.SetContent(oldTarget);
      RecordingPort port;
      EXPECT_FALSE(EncodeSource(state, port, *row));
      ASSERT_EQ(port.messages.size(), 1u);
      EXPECT_EQ(port.messages[0], TooLong(row->encodeTitle, c.number)) << int(c.type);
      EXPECT_EQ(state.Target.Content(), oldTarget);
      EXPECT_TRUE(port.elapsed.empty());
      EXPECT_EQ(port.pendingEvents, 1);
      EXPECT_EQ(port.busyDepth, 0);
    }
  }
  EXPECT_EQ(FindMethodByTypeByte(0x40)->encodeTitle, "Compress 64 Error");
  EXPECT_EQ(FindMethodByTypeByte(0x41)->encodeTitle, "Compress 100 Error");
  EXPECT_EQ(FindMethodByTypeByte(0x42)->encodeTitle, "Compress X100 Hybrid Error");
  EXPECT_EQ(FindMethodByTypeByte(0x43)->encodeTitle, "Compress 128 Error");
}

TEST(GroupPipeline, AcceptedResultsAreTaggedAndDecodeBack) {
  struct Case {
    std::uint8_t type;
    Bytes source;
    std::size_t targetLength;
  };
  const std::vector<Case> cases = {
      {0x40, Letters(100), 94},
      {0x40, NoiseThenZeros(76), 78},  // payload 74: 74 + 4 < 79
      {0x41, Letters(600), 0},
      {0x43, Letters(600), 0},
  };
  for (const Case& c : cases) {
    const FormatType tag = MakeFormatType(c.type);
    WorkbenchState state;
    state.Source.SetContent(c.source);
    RecordingPort port;
    ASSERT_TRUE(EncodeSource(state, port, *FindMethod(tag))) << int(c.type);
    EXPECT_TRUE(port.messages.empty());
    const Bytes target = state.Target.Content();
    if (c.targetLength != 0) {
      EXPECT_EQ(target.size(), c.targetLength);
    }
    ASSERT_GE(target.size(), 4u);
    EXPECT_EQ(ReadLE32(target, 0), tag);
    EXPECT_EQ(Bytes(target.begin() + 4, target.end()), EncodeGroup(c.source, tag));
    EXPECT_EQ(port.refreshedPanes, std::vector<int>{1});

    WorkbenchState back;
    back.Source.SetContent(target);
    RecordingPort decodePort;
    ASSERT_TRUE(DecodeSource(back, decodePort, *FindMethod(tag)));
    EXPECT_TRUE(decodePort.messages.empty());
    EXPECT_EQ(back.Target.Content(), c.source);
  }
}

TEST(GroupPipeline, DamagedPayloadIsReportedUnderTheDecodeTitle) {
  const FormatType tag = MakeFormatType(0x40);
  Bytes source(4);
  WriteLE32(source.data(), tag);
  AppendLE32(source, 50);  // control stream length past the payload
  AppendLE32(source, 0);
  AppendLE32(source, 0);
  source.push_back(0);
  WorkbenchState state;
  state.Source.SetContent(source);
  state.Target.SetContent(Bytes{1, 2, 3});
  RecordingPort port;
  EXPECT_FALSE(DecodeSource(state, port, *FindMethod(tag)));
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0].title, "DeCompress 64 Error");
  EXPECT_EQ(port.messages[0].icon, MessageIcon::Critical);
  EXPECT_EQ(state.Target.Content(), (Bytes{1, 2, 3}));
}

TEST(GroupPipeline, X100HybridEncodesButHasNoDecoder) {
  const MethodRow* row = FindMethodByTypeByte(0x42);
  ASSERT_NE(row, nullptr);
  EXPECT_NE(row->encode, nullptr);
  EXPECT_EQ(row->decode, nullptr);
  EXPECT_FALSE(row->menu.enabled);
  EXPECT_FALSE(row->autoDecodable);
}

}  // namespace
