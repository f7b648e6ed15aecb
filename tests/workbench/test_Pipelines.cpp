#include "workbench/Pipelines.h"

#include <gtest/gtest.h>

#include "codecs/zlib/Zlib.h"
#include "core/ByteIO.h"
#include "tests/support/RecordingPort.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

const FormatType kZLib = MakeFormatType(0x50);

Bytes TaggedZLib(const Bytes& input) {
  Bytes out(4);
  WriteLE32(out.data(), kZLib);
  const Bytes payload = EncodeZlib(input);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

TEST(EncodePipeline, EmptySourceOnlyShowsTheMessage) {
  for (const auto& row : MethodTable()) {
    WorkbenchState state;
    state.Target.SetContent(Bytes{1, 2, 3});
    RecordingPort port;
    EXPECT_FALSE(EncodeSource(state, port, row.Tag()));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0],
              (Message{"Source is empty !", std::string(row.encodeTitle), MessageIcon::Information, MessageButtons::Ok}));
    EXPECT_EQ(port.busyCalls, 0);
    EXPECT_EQ(state.Target.Content(), (Bytes{1, 2, 3}));
  }
  EXPECT_EQ(FindMethodByTypeByte(0x04)->encodeTitle, "");  // Sort & Swap's empty title
}

TEST(EncodePipeline, ZLibSuccessTagsTheResult) {
  WorkbenchState state;
  state.Source.SetContent(Bytes(1000, 0));
  RecordingPort port;
  ASSERT_TRUE(EncodeSource(state, port, kZLib));
  EXPECT_TRUE(port.messages.empty());
  EXPECT_EQ(state.Target.Content(), TaggedZLib(Bytes(1000, 0)));
  EXPECT_EQ(state.Target.Left(8), (Bytes{0x50, 0x5A, 0x4C, 0x56, 0xE8, 0x03, 0x00, 0x00}));
  EXPECT_EQ(port.refreshedPanes, std::vector<int>{1});
  ASSERT_EQ(port.elapsed.size(), 1u);
  EXPECT_EQ(port.elapsed[0].size(), 5u);  // "0.000"
  EXPECT_EQ(port.busyDepth, 0);
  EXPECT_EQ(state.Source.Content(), Bytes(1000, 0));
}

TEST(EncodePipeline, ZLibRefusalPutsTheOldTargetBack) {
  for (const Bytes& oldTarget : {Bytes{}, Bytes{9, 9}}) {
    WorkbenchState state;
    state.Source.SetContent(Bytes{0x41});
    state.Target.SetContent(oldTarget);
    RecordingPort port;
    EXPECT_FALSE(EncodeSource(state, port, kZLib));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0], (Message{"Target length is greater than source length", "ZLib Compress Error",
                                         MessageIcon::None, MessageButtons::Ok}));
    EXPECT_EQ(state.Target.Content(), oldTarget);
    EXPECT_TRUE(port.elapsed.empty());
    EXPECT_TRUE(port.refreshedPanes.empty());
    EXPECT_EQ(port.busyDepth, 0);
  }
}

TEST(DecodePipeline, TagTestAndEmptySource) {
  const auto* shuffle = FindMethodByTypeByte(0x02);
  struct Case {
    Bytes source;
    std::string text;
  };
  const std::vector<Case> cases = {
      {{}, "Source is empty !"},
      {{0x02, 0x5A}, "Format Type is different"},
      {{0x01, 0x5A, 0x4C, 0x56, 0x00}, "Format Type is different"},
  };
  for (const auto& c : cases) {
    WorkbenchState state;
    state.Source.SetContent(c.source);
    state.Target.SetContent(Bytes{7});
    RecordingPort port;
    EXPECT_FALSE(DecodeSource(state, port, shuffle->Tag()));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0], (Message{c.text, "UnShuffle Error", MessageIcon::Information, MessageButtons::Ok}));
    EXPECT_EQ(state.Target.Content(), Bytes{7});
    EXPECT_TRUE(port.elapsed.empty());
  }
}

TEST(DecodePipeline, ZLibRoundTripThroughBothPipelines) {
  WorkbenchState state;
  const std::string text(5000, 'z');
  state.Source.SetContent(Bytes(text.begin(), text.end()));
  RecordingPort port;
  ASSERT_TRUE(EncodeSource(state, port, kZLib));
  state.Source = state.Target;
  ASSERT_TRUE(DecodeSource(state, port, kZLib));
  EXPECT_EQ(state.Target.Content(), Bytes(text.begin(), text.end()));
  EXPECT_EQ(port.elapsed.size(), 2u);
  EXPECT_TRUE(port.messages.empty());
}

TEST(DecodePipeline, DamagedZLibKeepsTargetAndStillShowsTimeAndPane) {
  WorkbenchState state;
  Bytes damaged = TaggedZLib(Bytes(1000, 3));
  damaged.resize(damaged.size() - 4);
  state.Source.SetContent(damaged);
  state.Target.SetContent(Bytes{5, 5});
  RecordingPort port;
  EXPECT_FALSE(DecodeSource(state, port, kZLib));
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0], (Message{"DeCompress ZLib Error", "", MessageIcon::None, MessageButtons::Ok}));
  EXPECT_EQ(state.Target.Content(), (Bytes{5, 5}));
  EXPECT_EQ(port.elapsed.size(), 1u);
  EXPECT_EQ(port.refreshedPanes, std::vector<int>{1});
  EXPECT_EQ(port.busyDepth, 0);
}

TEST(DecodePipeline, ShortZLibBuffersAreRefusedNotRead) {
  for (std::size_t extra = 0; extra < 5; ++extra) {
    WorkbenchState state;
    Bytes source{0x50, 0x5A, 0x4C, 0x56};
    source.insert(source.end(), extra, 0xFF);
    state.Source.SetContent(source);
    RecordingPort port;
    EXPECT_TRUE(DecodeByTag(state, port, kZLib, false));
    EXPECT_TRUE(state.Target.Content().empty());
  }
}

TEST(Formatting, SecondsHaveThreeDecimals) {
  EXPECT_EQ(FormatSeconds(0.0474), "0.047");
  EXPECT_EQ(FormatSeconds(0), "0.000");
  EXPECT_EQ(FormatSeconds(12.3456), "12.346");
}

}  // namespace
