#include "workbench/Pipelines.h"

#include <gtest/gtest.h>

#include "codecs/zlib/Zlib.h"
#include "core/ByteIO.h"
#include "tests/support/RecordingPort.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

const FormatType kZLib = MakeFormatType(0x50);

// Builds the expected result without the pipeline: the tag in little-endian order, 50 5A 4C 56,
// followed by the output of the encoder.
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
    EXPECT_FALSE(EncodeSource(state, port, row));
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
  ASSERT_TRUE(EncodeSource(state, port, *FindMethod(kZLib)));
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
    EXPECT_FALSE(EncodeSource(state, port, *FindMethod(kZLib)));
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
    EXPECT_FALSE(DecodeSource(state, port, *shuffle));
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
  ASSERT_TRUE(EncodeSource(state, port, *FindMethod(kZLib)));
  state.Source = state.Target;
  ASSERT_TRUE(DecodeSource(state, port, *FindMethod(kZLib)));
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
  EXPECT_FALSE(DecodeSource(state, port, *FindMethod(kZLib)));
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
    EXPECT_FALSE(DecodeByTag(state, port, *FindMethod(kZLib), false));
    EXPECT_TRUE(state.Target.Content().empty());
  }
}

TEST(Formatting, SecondsHaveThreeDecimals) {
  EXPECT_EQ(FormatSeconds(0.0474), "0.047");
  EXPECT_EQ(FormatSeconds(0), "0.000");
  // The last digit is rounded and not cut off: 12.3456 gives 12.346.
  EXPECT_EQ(FormatSeconds(12.3456), "12.346");
}

}  // namespace

namespace {

// The size limit, set for one test and put back after it.
class LimitedTo {
 public:
  // The destructor sets the default limit and not the one found before, so two of these objects
  // must not be nested. It also runs when an ASSERT leaves the test early.
  explicit LimitedTo(std::size_t bytes) { SetSizeLimit(bytes); }
  ~LimitedTo() { SetSizeLimit(kDefaultSizeLimit); }
};

TEST(SizeLimit, BothPipelinesRefuseResultsPastItAndKeepTarget) {
  const Bytes plain(5000, 'z');
  const Bytes tagged = TaggedZLib(plain);
  const LimitedTo limit(4999);
  struct Case {
    const char* name;
    bool encode;
    std::uint8_t type;
    Bytes source;
    std::string text;
  };
  const std::vector<Case> cases = {
      // Shuffle gives 5,004 tagged bytes; ZLib states 5,000; Shuffle's decoder has no stated size.
      {"encode", true, 0x02, plain, "The result would be larger than the limit of 4,999 bytes; raise it with --max-size"},
      {"decode with a stated size", false, 0x50, tagged,
       "Source can not be decoded: the decoded data would be larger than the limit of 4,999 bytes; raise it with "
       "--max-size\r\n(the stored length 5000 is beyond the size limit)"},
      {"decode without one", false, 0x02, [] {
         Bytes b{0x02, 0x5A, 0x4C, 0x56};
         b.insert(b.end(), 5000, 1);
         return b;
       }(),
       "Source can not be decoded: the decoded data would be larger than the limit of 4,999 bytes; raise it with "
       "--max-size\r\n(the decoded data is 5000 bytes long)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkbenchState state;
    state.Source.SetContent(c.source);
    state.Target.SetContent(Bytes{7, 7});
    RecordingPort port;
    const MethodRow& row = *FindMethodByTypeByte(c.type);
    EXPECT_FALSE(c.encode ? EncodeSource(state, port, row) : DecodeSource(state, port, row));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0].text, c.text);
    EXPECT_EQ(port.messages[0].title, c.encode ? row.encodeTitle : row.decodeTitle);
    EXPECT_EQ(state.Target.Content(), (Bytes{7, 7}));
    EXPECT_EQ(port.busyDepth, 0);
  }
}

TEST(SizeLimit, SizesAsUsersWriteThem) {
  const std::vector<std::pair<const char*, std::optional<std::size_t>>> cases = {
      {"1000", 1000},        {"1G", 1u << 30},     {"256m", 256u << 20}, {"64KiB", 64u << 10},
      {"2147483647", 0x7FFFFFFFu}, {"3MB", 3u << 20}, {"", std::nullopt},  {"G", std::nullopt},
      {"12x", std::nullopt}, {"-5", std::nullopt}, {"1.5G", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseSize(text), expected) << text;
  EXPECT_EQ(GroupDigits(268'435'456), "268,435,456");
  EXPECT_EQ(GroupDigits(999), "999");
  SetSizeLimit(std::size_t{1} << 40);
  EXPECT_EQ(SizeLimit(), kLargestSizeLimit);
  SetSizeLimit(kDefaultSizeLimit);
}

}  // namespace
