// EncodeStep and DecodeStep over a method row made for the test, one case per
// rule: the outcome, whether work started, and the window's message for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>

#include "core/SizeLimit.h"
#include "tests/support/DirtySink.h"
#include "workbench/Pipelines.h"
#include "workbench/Steps.h"

using namespace zelvo;

namespace {

Bytes EchoEncode(ByteSpan source, FormatType) { return Bytes(source.begin(), source.end()); }
Bytes ThrowingEncode(ByteSpan, FormatType) { throw std::bad_alloc(); }
DecodeResult EchoDecode(ByteSpan payload, FormatType) {
  return DecodeResult::Ok(Bytes(payload.begin(), payload.end()));
}
DecodeResult DoubleDecode(ByteSpan payload, FormatType) {
  Bytes twice(payload.begin(), payload.end());
  twice.insert(twice.end(), payload.begin(), payload.end());
  return DecodeResult::Ok(std::move(twice));
}
DecodeResult FirstByteDecode(ByteSpan payload, FormatType) {
  return DecodeResult::Ok(Bytes(payload.begin(), payload.begin() + 1));
}
DecodeResult ExhaustedDecode(ByteSpan, FormatType) {
  DecodeResult r = DecodeResult::BadPayload("bits ran out");
  r.streamExhausted = true;
  return r;
}
DecodeResult ThrowingDecode(ByteSpan, FormatType) { throw std::bad_alloc(); }

MethodRow FakeRow() {
  MethodRow row{};
  row.typeByte = 0x6E;
  row.cliName = "fake";
  row.methodName = "Fake";
  row.encodeTitle = "Fake Encode Error";
  row.decodeTitle = "Fake Decode Error";
  row.checks = EncodeCheck::None;
  row.encode = EchoEncode;
  row.decode = EchoDecode;
  return row;
}

// The row of the case being run, for the storage-taking entry points below,
// which write what that row's own encoder and decoder make into the sink.
const MethodRow* gBytesRow = nullptr;

void SinkEncodeVia(ByteSpan source, const StepParams&, const ProgressFn&, std::size_t room, ByteSink& out) {
  const Bytes payload = gBytesRow->encode(source, gBytesRow->Tag());
  std::uint8_t* to = out.Resize(room + payload.size());
  std::copy(payload.begin(), payload.end(), to + room);
}
DecodeResult SinkDecodeVia(ByteSpan payload, FormatType tag, const ProgressFn&, ByteSink& out) {
  DecodeResult r = gBytesRow->decode(payload, tag);
  std::copy(r.bytes.begin(), r.bytes.end(), out.Resize(r.bytes.size()));
  r.bytes.clear();
  return r;
}

Bytes TaggedFake(Bytes payload) { return Tagged(MakeFormatType(0x6E), std::move(payload)); }

class LimitedTo {
 public:
  explicit LimitedTo(std::size_t bytes) { SetSizeLimit(bytes); }
  ~LimitedTo() { SetSizeLimit(kDefaultSizeLimit); }
};

struct Case {
  const char* name;
  bool decoding;
  std::function<void(MethodRow&)> change;  // the row of the case
  Bytes input;
  Outcome outcome;
  bool started;                    // the step got past the checks made before any work
  std::optional<Message> message;  // the window's box; nothing for none
  std::size_t limit = kDefaultSizeLimit;
  std::size_t room = 0;  // a decode room in force, when not 0
  bool cancel = false;
};

Message Box(const char* text, const char* title, MessageIcon icon) { return {text, title, icon, MessageButtons::Ok}; }

TEST(Steps, EveryRuleEndsInItsOutcomeAndTheWindowsMessage) {
  using enum Outcome;
  const auto same = [](MethodRow&) {};
  const char* enc = "Fake Encode Error";
  const char* dec = "Fake Decode Error";
  const auto info = MessageIcon::Information;
  const auto critical = MessageIcon::Critical;
  const std::vector<Case> cases = {
      {"encode: empty input", false, same, {}, SourceRefused, false, Box("Source is empty !", enc, info)},
      {"encode: no encoder",
       false,
       [](MethodRow& r) { r.encode = nullptr; },
       {1, 2, 3, 4},
       Unavailable,
       false,
       Box("Fake is not available in this version", enc, info)},
      {"encode: longer than the row takes",
       false,
       [](MethodRow& r) { r.maxSourceLength = 3; },
       {1, 2, 3, 4},
       SourceRefused,
       false,
       Box("Source is too large for this method, it takes at most 3 bytes", enc, info)},
      {"encode: size rule",
       false,
       [](MethodRow& r) { r.checks = EncodeCheck::EmptyResultAndSize; },
       {1, 2, 3, 4},
       PayloadRefused,
       true,
       Box("Target length is greater than source length 4", enc, MessageIcon::None)},
      {"encode: past the limit",
       false,
       same,
       {1, 2, 3, 4},
       TooLarge,
       true,
       Box("The result would be larger than the limit of 7 bytes; raise it with --max-size", enc, info),
       7},
      {"encode: cancelled", false, same, {1, 2, 3, 4}, Cancelled, true, std::nullopt, kDefaultSizeLimit, 0, true},
      {"encode: accepted", false, same, {1, 2, 3, 4}, Ok, true, std::nullopt, 8},
      {"decode: empty input", true, same, {}, SourceRefused, false, Box("Source is empty !", dec, info)},
      {"decode: another tag",
       true,
       same,
       {0x6D, 0x5A, 0x4C, 0x56, 1},
       SourceRefused,
       false,
       Box("Format Type is different", dec, info)},
      {"decode: shorter than a tag",
       true,
       same,
       {0x6E, 0x5A, 0x4C},
       SourceRefused,
       false,
       Box("Format Type is different", dec, info)},
      {"decode: no decoder", true, [](MethodRow& r) { r.decode = nullptr; }, TaggedFake({1}), Unavailable, true,
       Box("Fake can not be decoded in this version", dec, info)},
      {"decode: damaged", true, [](MethodRow& r) { r.decode = ExhaustedDecode; }, TaggedFake({1}), BadPayload, true,
       Box("Source can not be decoded: its payload is damaged or was not made by this method\r\n(bits ran out)", dec,
           critical)},
      {"decode: damaged, compressor status", true,
       [](MethodRow& r) {
         r.decode = ExhaustedDecode;
         r.checks = EncodeCheck::CompressorStatus;
       },
       TaggedFake({1}), BadPayload, true, Box("DeCompress ZLib Error", "", MessageIcon::None)},
      {"decode: longer than the limit", true, [](MethodRow& r) { r.decode = DoubleDecode; }, TaggedFake({1, 2, 3}),
       TooLarge, true,
       Box("Source can not be decoded: the decoded data would be larger than the limit of 5 bytes; raise it with "
           "--max-size\r\n(the decoded data is 6 bytes long)",
           dec, critical),
       5},
      {"decode: payload past the room", true, same, TaggedFake({1, 2, 3}), TooLarge, true,
       Box("Source can not be decoded: the decoded data would be larger than the limit of 10 bytes; raise it with "
           "--max-size\r\n(it may be as long as its payload, 3 bytes; automatic decoding holds the 8 bytes it is "
           "decoded from beside it)",
           dec, critical),
       10, 2},
      {"decode: a stated size is the decoder's to judge", true,
       [](MethodRow& r) {
         r.checksStatedSize = true;
         r.decode = FirstByteDecode;
       },
       TaggedFake({1, 2, 3}), Ok, true, std::nullopt, 10, 2},
      {"decode: cancelled", true, same, TaggedFake({1}), Cancelled, true, std::nullopt, kDefaultSizeLimit, 0, true},
      {"decode: accepted", true, same, TaggedFake({1, 2}), Ok, true, std::nullopt},
  };
  // Each case twice: through EncodeStep / DecodeStep, and into storage the
  // caller gives through a row whose codec writes into it, which must judge
  // alike and leave the same bytes in the storage.
  for (const Case& c : cases) {
    for (const bool intoSink : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (intoSink ? ", into a sink" : ""));
      MethodRow bytesRow = FakeRow();
      c.change(bytesRow);
      MethodRow row = bytesRow;
      gBytesRow = &bytesRow;
      if (intoSink) {
        row.encodeInto = row.encode != nullptr ? SinkEncodeVia : nullptr;
        row.decodeInto = row.decode != nullptr ? SinkDecodeVia : nullptr;
      }
      const LimitedTo limit(c.limit);
      std::optional<ScopedDecodeRoom> room;
      if (c.room != 0) room.emplace(c.room);
      bool started = false;
      StepOptions options;
      options.started = [&] { started = true; };
      options.cancelled = [&] { return c.cancel; };
      const StepResult r = c.decoding ? DecodeStep(row, c.input, options) : EncodeStep(row, c.input, options);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(started, c.started);
      EXPECT_EQ(c.decoding ? DecodeMessage(row, r) : EncodeMessage(row, r), c.message);
      if (c.outcome != Ok) {
        EXPECT_TRUE(r.bytes.empty());
      }
      zelvo::testing::DirtySink sink;
      const StepResult into = c.decoding ? DecodeStepInto(row, c.input, sink, options)
                                         : EncodeStepInto(StepOf(row), c.input, sink, options);
      EXPECT_EQ(into.outcome, c.outcome);
      EXPECT_EQ(into.text, r.text);
      EXPECT_TRUE(into.bytes.empty());
      if (c.outcome == Ok) {
        EXPECT_EQ(sink.bytes, r.bytes);
        EXPECT_EQ(into.payload, r.payload);
      }
    }
  }
  gBytesRow = nullptr;
}

// Storage that cannot grow ends a step as memory that cannot be had, whether
// the codec writes into it or its result is handed over.
TEST(Steps, StorageThatCannotGrowIsOutOfMemory) {
  for (const bool intoSink : {false, true}) {
    MethodRow bytesRow = FakeRow();
    MethodRow row = bytesRow;
    gBytesRow = &bytesRow;
    if (intoSink) {
      row.encodeInto = SinkEncodeVia;
      row.decodeInto = SinkDecodeVia;
    }
    zelvo::testing::DirtySink encoded;
    encoded.failFrom = 5;
    EXPECT_EQ(EncodeStepInto(StepOf(row), Bytes{1, 2}, encoded).outcome, Outcome::OutOfMemory);
    zelvo::testing::DirtySink decoded;
    decoded.failFrom = 2;
    EXPECT_EQ(DecodeStepInto(row, TaggedFake({1, 2}), decoded).outcome, Outcome::OutOfMemory);
  }
  gBytesRow = nullptr;
}

TEST(Steps, AcceptedStepsGiveTheTaggedResultAndTheDecodedBytes) {
  const MethodRow row = FakeRow();
  const StepResult encoded = EncodeStep(row, Bytes{7, 8, 9});
  ASSERT_TRUE(encoded.Ok());
  EXPECT_EQ(encoded.bytes, (Bytes{0x6E, 0x5A, 0x4C, 0x56, 7, 8, 9}));
  EXPECT_EQ(encoded.payload, 3u);
  const StepResult decoded = DecodeStep(row, encoded.bytes);
  ASSERT_TRUE(decoded.Ok());
  EXPECT_EQ(decoded.bytes, (Bytes{7, 8, 9}));
  EXPECT_FALSE(decoded.streamExhausted);
  MethodRow exhausted = FakeRow();
  exhausted.decode = ExhaustedDecode;
  EXPECT_TRUE(DecodeStep(exhausted, encoded.bytes).streamExhausted);
}

TEST(Steps, MemoryThatCannotBeHadIsAnOutcomeUnderEachTitle) {
  MethodRow row = FakeRow();
  row.encode = ThrowingEncode;
  row.decode = ThrowingDecode;
  const StepResult encoded = EncodeStep(row, Bytes{1});
  const StepResult decoded = DecodeStep(row, TaggedFake({1}));
  EXPECT_EQ(encoded.outcome, Outcome::OutOfMemory);
  EXPECT_EQ(decoded.outcome, Outcome::OutOfMemory);
  EXPECT_EQ(EncodeMessage(row, encoded), OutOfMemoryMessage("Fake Encode Error"));
  EXPECT_EQ(DecodeMessage(row, decoded), OutOfMemoryMessage("Fake Decode Error"));
  EXPECT_EQ(OutOfMemoryMessage("t").icon, MessageIcon::Critical);
}

}  // namespace
