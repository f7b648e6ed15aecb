#include "workbench/AutoDecode.h"

#include <gtest/gtest.h>

#include <functional>

#include "workbench/Pipelines.h"
#include "workbench/CrcWord.h"
#include "core/SizeLimit.h"
#include "tests/support/RecordingPort.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

const std::string kConfirm =
    "This operation will take a while\r\n\r\nAre you ready ?\r\n\r\nPress Yes to process, No to stop / cancel";
const std::string kCrcQuestion =
    "Unknow Format Type\r\n\r\nMaybe CRC is existed, so it have to be removed first\r\n\r\nDo you want to try remove CRC ?";
// Messages are compared exactly, so the trailing space counts. The empty-Source message has the
// same words as its title but no space at the end.
const std::string kErrTitle = "Auto Decode / DeCompress Error ";

// Encodes `input` with the methods in order, as Replace Source With Target stacks them.
Bytes Stack(const Bytes& input, const std::vector<std::uint8_t>& types) {
  WorkbenchState state;
  state.Source.SetContent(input);
  RecordingPort port;
  for (const auto t : types) {
    EXPECT_TRUE(EncodeSource(state, port, *FindMethodByTypeByte(t))) << int(t);
    state.Source = state.Target;
  }
  return state.Source.Content();
}

// Whole phrases are appended and the surplus is cut off, so the length is exactly n. The text
// starts with "zelv", which is no tag, so a chain that reaches it ends there.
Bytes Text(std::size_t n) {
  Bytes b;
  const std::string words = "zelvo stacks transforms and peels them off again; ";
  while (b.size() < n) b.insert(b.end(), words.begin(), words.end());
  b.resize(n);
  return b;
}

TEST(AutoDecode, ZLibTwiceAndSourceGivenBack) {
  const Bytes plain = Text(20000);
  const Bytes stacked = Stack(plain, {0x50, 0x50});
  WorkbenchState state;
  state.Source.SetContent(stacked);
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const auto outcome = CommandAutoDecode(state, port);
  EXPECT_TRUE(outcome.decoded);
  EXPECT_EQ(outcome.goodSteps, 2);
  EXPECT_EQ(state.Target.Content(), plain);
  // Source must still hold both layers afterwards, although the second step decoded the result of
  // the first.
  EXPECT_EQ(state.Source.Content(), stacked);
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0], (Message{kConfirm, "Auto Decode / DeCompress Warning", MessageIcon::Information,
                                       MessageButtons::YesNo}));
  // The pane refresh and the elapsed time are reported once for the whole chain, not once for each
  // of its two steps.
  EXPECT_EQ(port.refreshedPanes, std::vector<int>{1});
  EXPECT_EQ(port.elapsed.size(), 1u);
}

TEST(AutoDecode, NoAtTheFirstQuestionAndEmptySource) {
  WorkbenchState state;
  state.Source.SetContent(Stack(Text(5000), {0x50}));
  state.Target.SetContent(Bytes{4});
  RecordingPort port;
  port.answers = {MessageAnswer::No};
  // A No ends the command before any decoding: Target keeps its byte, and no elapsed time is
  // reported.
  EXPECT_FALSE(CommandAutoDecode(state, port).decoded);
  EXPECT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(state.Target.Content(), Bytes{4});
  EXPECT_TRUE(port.elapsed.empty());

  WorkbenchState empty;
  RecordingPort p;
  // An empty Source is reported before the confirmation is asked, so this port needs no prepared
  // answer.
  CommandAutoDecode(empty, p);
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0], (Message{"Source is empty", "Auto Decode / DeCompress Error", MessageIcon::Warning,
                                    MessageButtons::Ok}));
}

TEST(AutoDecode, CrcWordInFrontIsDroppedAfterYes) {
  const Bytes plain = Text(9000);
  WorkbenchState state;
  // With the CRC word in front, the first bytes are no longer a tag. The second Yes below answers
  // the question whether to remove it, after which the chain starts at the ZLib tag.
  state.Source.SetContent(AddCRC(Stack(plain, {0x50})));
  const Bytes withWord = state.Source.Content();
  RecordingPort port;
  port.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
  EXPECT_TRUE(CommandAutoDecode(state, port).decoded);
  EXPECT_EQ(state.Target.Content(), plain);
  // The word is dropped only for decoding; Source keeps it.
  EXPECT_EQ(state.Source.Content(), withWord);
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_EQ(port.messages[1], (Message{kCrcQuestion, kErrTitle, MessageIcon::Information, MessageButtons::YesNo}));
  EXPECT_EQ(port.elapsed.size(), 1u);
}

TEST(AutoDecode, NoTagCases) {
  struct Case {
    Bytes source;
    std::string last;  // the message after Yes to both questions
  };
  // None of these sources can start a chain, even after the CRC question. The message depends on
  // whether a valid CRC was found, and a single byte counts as having none. The last row carries
  // the three fixed tag bytes, yet its type is treated like an unknown one.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5, 6}, "CRC is not exist"},
      {{0x41, 0x42, 0x43, 0x44, 0x41, 0x42, 0x43, 0x44}, "CRC is valid, but Format Type is still unknown"},
      {{0x41}, "CRC is not exist"},
      {{0, 0}, "CRC is valid, but Format Type is still unknown"},
      {{0x42, 0x5A, 0x4C, 0x56, 1, 2, 3}, "CRC is not exist"},  // X100 Hybrid is not decodable
  };
  for (const auto& c : cases) {
    WorkbenchState state;
    state.Source.SetContent(c.source);
    state.Target.SetContent(Bytes{7});
    RecordingPort port;
    port.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
    EXPECT_FALSE(CommandAutoDecode(state, port).decoded);
    ASSERT_EQ(port.messages.size(), 3u);
    EXPECT_EQ(port.messages[1].text, kCrcQuestion);
    EXPECT_EQ(port.messages[2], (Message{c.last, kErrTitle, MessageIcon::Information, MessageButtons::Ok}));
    EXPECT_EQ(state.Source.Content(), c.source);
    EXPECT_EQ(state.Target.Content(), Bytes{7});
    // No step was run, so neither a time nor a refresh may be reported, even though both questions
    // were answered with Yes.
    EXPECT_TRUE(port.elapsed.empty());
    EXPECT_TRUE(port.refreshedPanes.empty());
  }
}

TEST(AutoDecode, DamagedZLibStepEndsTheChainAsSuccessOfTheLastGoodStep) {
  // Outer ZLib layer good; the inner ZLib buffer it gives back is damaged.
  Bytes inner = Stack(Text(30000), {0x50});
  // Cutting the end leaves the inner tag intact, so the chain recognises a second layer and fails
  // while decoding it. The outer layer is made after the cut and is itself whole.
  inner.resize(inner.size() - 5);
  const Bytes outer = Stack(inner, {0x50});
  WorkbenchState state;
  state.Source.SetContent(outer);
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const auto outcome = CommandAutoDecode(state, port);
  // A failed later step does not undo the earlier one: decoded and stepFailed are both true, and
  // Target holds the damaged inner buffer, tag included.
  EXPECT_TRUE(outcome.decoded);
  EXPECT_TRUE(outcome.stepFailed);
  EXPECT_EQ(outcome.goodSteps, 1);
  EXPECT_EQ(state.Target.Content(), inner);
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_EQ(port.messages[1], (Message{"DeCompress ZLib Error", "", MessageIcon::None, MessageButtons::Ok}));
  EXPECT_EQ(port.refreshedPanes, std::vector<int>{1});
  EXPECT_EQ(port.elapsed.size(), 1u);
  EXPECT_EQ(state.Source.Content(), outer);
}

}  // namespace

namespace {

TEST(AutoDecode, RleThenShuffleAreUndoneInReverseOrder) {
  Bytes plain;
  for (int i = 0; i < 3000; ++i) plain.push_back(static_cast<std::uint8_t>((i / 40) % 7));
  const Bytes rle = Stack(plain, {0x01});
  const Bytes stacked = Stack(plain, {0x01, 0x02});
  ASSERT_EQ(stacked[0], 0x02);
  WorkbenchState state;
  state.Source.SetContent(stacked);
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const auto outcome = CommandAutoDecode(state, port);
  ASSERT_EQ(outcome.steps.size(), 2u);
  EXPECT_EQ(outcome.steps[0].method->typeByte, 0x02);
  EXPECT_EQ(outcome.steps[0].sizeAfter, static_cast<std::int32_t>(rle.size()));
  EXPECT_EQ(outcome.steps[1].method->typeByte, 0x01);
  EXPECT_EQ(state.Target.Content(), plain);
  EXPECT_EQ(state.Source.Content(), stacked);
  EXPECT_EQ(port.messages.size(), 1u);
}

TEST(AutoDecode, SlidingWindowEndsTheChainWithAnEmptyTarget) {
  // Shuffle over a Sliding Window buffer: the second step empties Target.
  const Bytes stacked = Stack({0x45, 0x5A, 0x4C, 0x56, 1, 2, 3}, {0x02});
  WorkbenchState state;
  state.Source.SetContent(stacked);
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const auto outcome = CommandAutoDecode(state, port);
  // The 0x45 step counts as good although it yields nothing, and the empty result then ends the
  // chain without a message.
  EXPECT_EQ(outcome.goodSteps, 2);
  EXPECT_EQ(state.Target.Length(), 0);
  EXPECT_EQ(port.elapsed.size(), 1u);
}

TEST(AutoDecode, DamagedPayloadInsideTheChainStopsWithItsMessage) {
  // A ZLib layer around an RLE buffer whose count stream length runs past its end.
  const Bytes damagedRle{0x01, 0x5A, 0x4C, 0x56, 0xF0, 0xFF, 0xFF, 0x7F, 0x00, 0x07, 0x41};
  // The damaged buffer keeps a proper tag, so automatic decoding goes on into it after the ZLib
  // layer comes off.
  Bytes padded = damagedRle;
  padded.insert(padded.end(), 2000, 0x20);  // something zlib can shrink
  const Bytes stacked = Stack(padded, {0x50});
  WorkbenchState state;
  state.Source.SetContent(stacked);
  state.Target.SetContent(Bytes{9});
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const auto outcome = CommandAutoDecode(state, port);
  EXPECT_TRUE(outcome.stepFailed);
  EXPECT_EQ(outcome.goodSteps, 1);
  // Target's earlier byte 9 is gone: the first step succeeded, and its result stays when the
  // second one fails.
  EXPECT_EQ(state.Target.Content(), padded);
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_EQ(port.messages[1].title, "DeCompress RLE Error");
  EXPECT_EQ(port.messages[1].icon, MessageIcon::Critical);
  EXPECT_EQ(state.Source.Content(), stacked);
}

// The size limit, set for one test and put back after it.
struct LimitedTo {
  explicit LimitedTo(std::size_t bytes) { SetSizeLimit(bytes); }
  // The destructor runs even when a fatal assertion leaves the test early. It sets the default,
  // not the value found at construction, so nested uses would not bring back the outer limit.
  ~LimitedTo() { SetSizeLimit(kDefaultSizeLimit); }
};

TEST(AutoDecode, AStepsInputAndOutputTogetherStayWithinTheLimit) {
  // A few hundred bytes of RLE that make a 600,004-byte Shuffle buffer (its tag,
  // then zeros), and a Shuffle layer around 400,000 random bytes followed by
  // 500,000 zeros in RLE: each second step holds its input beside an output
  // about as long, which the first limit cannot hold and the second can.
  Bytes shuffleOfZeros{0x02, 0x5A, 0x4C, 0x56};
  shuffleOfZeros.resize(600'004, 0);
  Bytes randomThenZeros(400'000);
  std::uint32_t x = 7;
  for (auto& b : randomThenZeros) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  randomThenZeros.resize(900'000, 0);
  struct Case {
    const char* name;
    Bytes source;
    std::string firstResult;  // what the first step makes, the Target when the second is refused
    std::size_t tooSmall, enough;
    std::size_t decodedLength;
    std::string detail;
  };
  const Bytes rle = Stack(shuffleOfZeros, {0x01});
  const Bytes shuffled = Stack(randomThenZeros, {0x01, 0x02});
  const std::vector<Case> cases = {
      {"no stated size", rle, std::string(shuffleOfZeros.begin(), shuffleOfZeros.end()), 1'000'000, 1'300'000, 600'000,
       "(it may be as long as its payload, 600,000 bytes; automatic decoding holds the 600,004 bytes it is decoded "
       "from beside it)"},
      {"a stated size", shuffled, "", 1'200'000, 1'400'000, 900'000, "automatic decoding holds the "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::size_t limit : {c.tooSmall, c.enough}) {
      const LimitedTo limited(limit);
      WorkbenchState state;
      state.Source.SetContent(c.source);
      RecordingPort port;
      port.answers = {MessageAnswer::Yes};
      const auto outcome = CommandAutoDecode(state, port);
      if (limit == c.enough) {
        EXPECT_FALSE(outcome.stepFailed);
        EXPECT_EQ(outcome.goodSteps, 2);
        EXPECT_EQ(state.Target.Length(), static_cast<std::int32_t>(c.decodedLength));
        continue;
      }
      EXPECT_TRUE(outcome.stepFailed);
      EXPECT_EQ(outcome.goodSteps, 1);
      if (!c.firstResult.empty()) {
        EXPECT_EQ(state.Target.Content(), Bytes(c.firstResult.begin(), c.firstResult.end()));
      }
      ASSERT_EQ(port.messages.size(), 2u);
      EXPECT_EQ(port.messages[1].text.rfind("Source can not be decoded: the decoded data would be larger than the "
                                            "limit of " + GroupDigits(limit) + " bytes; raise it with --max-size",
                                            0),
                0u)
          << port.messages[1].text;
      EXPECT_NE(port.messages[1].text.find(c.detail), std::string::npos) << port.messages[1].text;
    }
  }
  // A single decode has the whole limit for its output.
  const LimitedTo limited(1'000'000);
  WorkbenchState state;
  state.Source.SetContent(Stack(shuffleOfZeros, {0x02}));
  RecordingPort port;
  EXPECT_TRUE(DecodeSource(state, port, *FindMethodByTypeByte(0x02)));
  EXPECT_EQ(state.Target.Content(), shuffleOfZeros);
}

// One byte under 1,001 Shuffle layers: every result but the last begins with the
// Shuffle tag again.
Bytes ShuffleLayers(int layers) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{'x'});
  RecordingPort encodePort;
  for (int i = 0; i < layers; ++i) {
    EXPECT_TRUE(EncodeSource(state, encodePort, *FindMethodByTypeByte(0x02)));
    state.Source = state.Target;
  }
  return state.Source.Content();
}

TEST(AutoDecode, ALongChainThatEndsIsDecodedToItsEndAndTheBoundIsASetting) {
  const Bytes top = ShuffleLayers(1001);
  {
    WorkbenchState state;
    state.Source.SetContent(top);
    RecordingPort port;
    port.answers = {MessageAnswer::Yes};
    const auto outcome = CommandAutoDecode(state, port);
    EXPECT_TRUE(outcome.Complete());
    EXPECT_EQ(outcome.goodSteps, 1001);
    EXPECT_EQ(state.Target.Content(), Bytes{'x'});
    EXPECT_EQ(port.messages.size(), 1u);
  }
  SetAutoDecodeMaxSteps(10);
  WorkbenchState state;
  state.Source.SetContent(top);
  RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const auto outcome = CommandAutoDecode(state, port);
  // The default returns before the first check, so a failing assertion below cannot leave the
  // bound at 10 for later tests.
  SetAutoDecodeMaxSteps(kDefaultAutoDecodeMaxSteps);
  EXPECT_TRUE(outcome.boundReached);
  // Reaching the bound is not a failed step, but Complete() must still tell it apart from a chain
  // that ran to its end.
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.goodSteps, 10);
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_NE(port.messages[1].text.find("stopped after 10 steps"), std::string::npos);
  EXPECT_EQ(state.Target.Length(), 1 + 4 * 991);  // the last good step: 991 layers left
  EXPECT_EQ(state.Source.Content(), top);
  EXPECT_EQ(port.elapsed.size(), 1u);
}

// Both buffers start with the Shuffle tag, so a step that returns either of them always gives the
// chain something more to decode. They differ only in the byte after the tag.
const Bytes kA{0x02, 0x5A, 0x4C, 0x56, 'a'};
const Bytes kB{0x02, 0x5A, 0x4C, 0x56, 'b'};

TEST(AutoDecode, AResultMetAgainEndsTheChainAsACycle) {
  struct Case {
    const char* name;
    std::function<Bytes(ByteSpan)> step;
    int goodSteps;
  };
  const std::vector<Case> cases = {
      {"result equal to its input", [](ByteSpan in) { return Bytes(in.begin(), in.end()); }, 1},
      {"two results in turn", [](ByteSpan in) { return in[4] == 'a' ? kB : kA; }, 2},
  };
  for (const auto& c : cases) {
    RecordingPort port;
    Bytes last;
    const auto outcome = RunChain(
        kA, MakeFormatType(0x02), port,
        [&](const MethodRow&, ByteSpan in, Bytes& out) {
          out = c.step(in);
          return Outcome::Ok;
        },
        last);
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(outcome.cycle);
    EXPECT_EQ(outcome.goodSteps, c.goodSteps);
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_NE(port.messages[0].text.find("the same as an earlier one"), std::string::npos);
    EXPECT_EQ(port.messages[0].title, kErrTitle);
  }
}

TEST(AutoDecode, ACancelEndsTheChainBetweenStepsWithoutAMessage) {
  RecordingPort port;
  Bytes last;
  int calls = 0;
  const auto outcome = RunChain(
      kA, MakeFormatType(0x02), port,
      [&](const MethodRow&, ByteSpan, Bytes& out) {
        if (++calls == 3) port.cancelled = true;
        out = Bytes{0x02, 0x5A, 0x4C, 0x56, static_cast<std::uint8_t>(calls)};
        return Outcome::Ok;
      },
      last);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.Complete());
  EXPECT_EQ(outcome.goodSteps, 3);
  EXPECT_TRUE(port.messages.empty());
}

}  // namespace
