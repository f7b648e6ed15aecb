// Commands stopped in the middle: whatever has been done is dropped, both buffers
// are as they were and no message is shown; progress and stages are reported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <random>

#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"
#include "workbench/AutoDecode.h"
#include "workbench/ContentStatistics.h"
#include "workbench/CrcWord.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "workbench/TagChain.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

// Both names are looked up and dereferenced while the test program starts, so they have to be in
// the method table before the first test runs.
const FormatType kZlib = FindMethodByName("zlib")->Tag();
const FormatType kShuffle = FindMethodByName("shuffle")->Tag();

// Text-like bytes that ZLib takes several chunks over.
Bytes Sample(std::size_t n) {
  // The seed is fixed, so the same n gives the same bytes and a test can call Sample again instead
  // of keeping a copy. The six letters come about equally often.
  std::mt19937 rng(11);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>('a' + rng() % 6);
  return b;
}

TEST(Cancel, EncodeAndDecodeDropTheirResult) {
  WorkbenchState state;
  state.Source.SetContent(Sample(2'000'000));
  state.Target.SetContent(Bytes{1, 2, 3});
  RecordingPort port;
  port.cancelAtProgress = 2;
  EXPECT_FALSE(EncodeSource(state, port, *FindMethod(kZlib)));
  EXPECT_EQ(port.progressReports, 2);
  EXPECT_EQ(state.Target.Content(), (Bytes{1, 2, 3}));
  EXPECT_TRUE(port.messages.empty());
  EXPECT_TRUE(port.elapsed.empty());
  EXPECT_TRUE(port.refreshedPanes.empty());
  EXPECT_EQ(port.busyDepth, 0);

  // A codec that runs in one piece: its result is dropped when it returns.
  RecordingPort late;
  late.cancelled = true;
  EXPECT_FALSE(EncodeSource(state, late, *FindMethod(kShuffle)));
  EXPECT_EQ(state.Target.Content(), (Bytes{1, 2, 3}));
  EXPECT_TRUE(late.messages.empty());

  RecordingPort ok;
  ASSERT_TRUE(EncodeSource(state, ok, *FindMethod(kZlib)));
  EXPECT_GT(ok.progressReports, 3);
  state.Source = state.Target;
  state.Target.SetContent(Bytes{4});
  RecordingPort decode;
  decode.cancelAtProgress = 1;
  EXPECT_FALSE(DecodeSource(state, decode, *FindMethod(kZlib)));
  EXPECT_EQ(state.Target.Content(), (Bytes{4}));
  EXPECT_TRUE(decode.messages.empty());
  EXPECT_TRUE(decode.elapsed.empty());
}

TEST(Cancel, AutoDecodeGivesBackBothBuffers) {
  // ZLib, then Shuffle: two steps, the second one fed in chunks.
  WorkbenchState state;
  state.Source.SetContent(Sample(3'000'000));
  RecordingPort build;
  for (const FormatType tag : {kZlib, kShuffle}) {
    ASSERT_TRUE(EncodeSource(state, build, *FindMethod(tag)));
    state.Source = state.Target;
  }
  const Bytes stacked = state.Source.Content();
  state.Target.SetContent(Bytes{9, 9});
  EXPECT_EQ(DescribeTagChain(PeekTagChain(state.Source.View())), "Shuffle \u25B8 \u2026");

  for (const int at : {1, 3}) {
    SCOPED_TRACE(at);
    RecordingPort port;
    port.answers = {MessageAnswer::Yes};
    port.cancelAtProgress = at;
    const AutoDecodeOutcome outcome = CommandAutoDecode(state, port);
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(state.Source.Content(), stacked);
    EXPECT_EQ(state.Target.Content(), (Bytes{9, 9}));
    EXPECT_EQ(port.messages.size(), 1u);  // the question only
    EXPECT_TRUE(port.refreshedPanes.empty());
    EXPECT_FALSE(port.stages.empty());
    EXPECT_EQ(port.stages.back(), "step 2: ZLib");
  }
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const AutoDecodeOutcome outcome = CommandAutoDecode(state, port);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(outcome.goodSteps, 2);
  EXPECT_EQ(port.stages, (std::vector<std::string>{"step 1: Shuffle", "step 2: ZLib"}));
  EXPECT_EQ(state.Target.Content(), Sample(3'000'000));
}

TEST(Cancel, OpenAndRestoreKeepTheSource) {
  const zelvo::testing::TempFolder folder("zelvo-cancel");
  const std::filesystem::path path = folder.Path() / "input.bin";
  const Bytes content = Sample(5'000'000);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                              static_cast<std::streamsize>(content.size()));
  WorkbenchState state;
  state.Source.SetContent(Bytes{5, 6});
  RecordingPort port;
  port.cancelAtProgress = 2;
  EXPECT_FALSE(OpenFilePath(state, port, path.string()));
  EXPECT_EQ(state.Source.Content(), (Bytes{5, 6}));
  EXPECT_TRUE(state.OriginalFileName.empty());
  EXPECT_TRUE(port.messages.empty());
  EXPECT_TRUE(port.captions.empty());

  RecordingPort open;
  ASSERT_TRUE(OpenFilePath(state, open, path.string()));
  EXPECT_GE(open.progressReports, 5);
  state.Source.SetContent(Bytes{7});
  RecordingPort restore;
  restore.cancelAtProgress = 1;
  EXPECT_FALSE(CommandRestoreOriginalSource(state, restore));
  EXPECT_EQ(state.Source.Content(), (Bytes{7}));
  EXPECT_TRUE(restore.messages.empty());
}

TEST(Cancel, StatisticsInPartsAndEntropy) {
  const Bytes data = Sample(9'000'000);
  int reports = 0;
  // The callback answers false at each report, and the comparison with the plain count shows that
  // the figures still cover all the data.
  const ContentStatistics parts = CountContentFrequency(data, [&](std::uint64_t, std::uint64_t) {
    ++reports;
    return false;  // the count goes on: a buffer's figures are never half made
  });
  const ContentStatistics whole = CountContentFrequency(data);
  EXPECT_EQ(parts.counts, whole.counts);
  EXPECT_EQ(parts.rankedValues, whole.rankedValues);
  EXPECT_EQ(reports, 3);
  EXPECT_DOUBLE_EQ(OrderZeroEntropy(CountContentFrequency(Bytes(1000, 0))), 0.0);
  EXPECT_DOUBLE_EQ(OrderZeroEntropy(CountContentFrequency(Bytes{})), 0.0);
  Bytes each(512);
  // The index wraps at 256, so each value occurs twice in 512 bytes. Its share is 1/256, which
  // gives exactly 8 bits per byte.
  for (std::size_t i = 0; i < each.size(); ++i) each[i] = static_cast<std::uint8_t>(i);
  EXPECT_DOUBLE_EQ(OrderZeroEntropy(CountContentFrequency(each)), 8.0);
  // Six letters drawn at random are only nearly even, hence the tolerance around log2(6), about
  // 2.585.
  EXPECT_NEAR(OrderZeroEntropy(whole), std::log2(6.0), 1e-3);
}

TEST(Cancel, TagChainsAsFarAsTheyCanBeSeen) {
  WorkbenchState state;
  state.Source.SetContent(Sample(10'000));
  RecordingPort port;
  ASSERT_TRUE(EncodeSource(state, port, *FindMethod(kZlib)));
  state.Source = state.Target;
  ASSERT_TRUE(CommandCRCAdd(state, port));
  const std::string withWord = DescribeTagChain(PeekTagChain(state.Target.View()));
  EXPECT_EQ(withWord, "CRC \u25B8 ZLib");
  EXPECT_EQ(DescribeTagChain(PeekTagChain(Sample(100))), "no format tag");
  EXPECT_EQ(DescribeTagChain(PeekTagChain(AddCRC(Sample(100)))), "CRC \u25B8 no format tag");
  EXPECT_EQ(DescribeTagChain(PeekTagChain(Bytes{})), "no format tag");
  Bytes rle = {0x01, 0x5A, 0x4C, 0x56, 0, 0};
  EXPECT_EQ(DescribeTagChain(PeekTagChain(rle)), "RLE \u25B8 \u2026");
  // A damaged stream ends the chain at its own layer.
  Bytes broken = state.Source.Content();
  for (std::size_t i = 10; i < broken.size(); ++i) broken[i] = 0xFF;
  EXPECT_EQ(DescribeTagChain(PeekTagChain(broken)), "ZLib");
}

}  // namespace
