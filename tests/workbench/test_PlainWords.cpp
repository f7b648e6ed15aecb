// The plain words of the boxes the commands really show: each case runs a
// command through a recording port and reads its last box back in plain words,
// so that a box whose text drifted from the table is caught here.
#include "workbench/PlainWords.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/RecordingPort.h"
#include "workbench/AutoDecode.h"
#include "workbench/CrcWord.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

const MethodRow& Row(std::string_view name) {
  const MethodRow* row = FindMethodByName(name);
  EXPECT_NE(row, nullptr) << name;
  return *row;
}

TEST(PlainWords, TheBoxesOfTheCommandsInPlainWords) {
  const Bytes abcde = Text("ABCDE");
  const Bytes withWord = AddCRC(abcde);
  Bytes zlibOfText = EncodeStep(Row("zlib"), Text(std::string(2000, 'a'))).bytes;
  Bytes damaged = zlibOfText;
  damaged.resize(damaged.size() - 6);
  const Bytes unknownType = {0x9A, 0x5A, 0x4C, 0x56, 1, 2, 3};
  struct Case {
    const char* name;
    Bytes source;
    std::function<void(WorkbenchState&, UiPort&)> command;
    std::string plain;
  };
  const auto crc = [](bool (*command)(WorkbenchState&, UiPort&)) {
    return [command](WorkbenchState& s, UiPort& p) { (void)command(s, p); };
  };
  const auto encode = [](std::string_view name) {
    return [name](WorkbenchState& s, UiPort& p) { (void)EncodeSource(s, p, Row(name)); };
  };
  const auto decode = [](std::string_view name) {
    return [name](WorkbenchState& s, UiPort& p) { (void)DecodeSource(s, p, Row(name)); };
  };
  const auto autoDecode = [](WorkbenchState& s, UiPort& p) { (void)CommandAutoDecode(s, p); };
  const std::vector<Case> cases = {
      {"missing file", {}, [](WorkbenchState& s, UiPort& p) { (void)OpenFilePath(s, p, "/nonexistent/zelvo-plain"); },
       "no such file"},
      {"check: no word", abcde, crc(CommandCRCCheck), std::string(kNotItsWordWords)},
      {"check: too short", Text("AB"), crc(CommandCRCCheck), std::string(kTooShortForWordWords)},
      {"check: correct", withWord, crc(CommandCRCCheck), "checksum word 44434204 is correct"},
      {"check: empty", {}, crc(CommandCRCCheck), "the data is empty"},
      {"add: has a word", withWord, crc(CommandCRCAdd), std::string(kAlreadyHasWordWords) + " (44434204)"},
      {"get", abcde, crc(CommandCRCGet), "checksum 44434204"},
      {"remove: no word", abcde, crc(CommandCRCRemove), "no checksum word to remove: " + std::string(kNotItsWordWords)},
      {"remove: too short", Text("AB"), crc(CommandCRCRemove),
       "no checksum word to remove: " + std::string(kTooShortForWordWords)},
      {"encode: not smaller", Text("A"), encode("zlib"), "zlib: the result would not be smaller than the input"},
      {"encode: empty", {}, encode("rle"), "rle: the data is empty"},
      {"decode: other tag", abcde, decode("rle"), "rle: it does not begin with this method's format tag"},
      {"decode: damaged zlib", damaged, decode("zlib"), "zlib: " + std::string(kDamagedPayloadWords)},
      {"auto: unknown type", unknownType, autoDecode, "not a Zelvo file (unknown format type 0x9A)"},
      {"auto: no tag", abcde, autoDecode, "not a Zelvo file (no format tag)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkbenchState state;
    state.Source.SetContent(c.source);
    RecordingPort port;
    port.answers = {MessageAnswer::Yes, MessageAnswer::No};  // auto-decode: go on, keep the checksum word
    c.command(state, port);
    ASSERT_FALSE(port.messages.empty());
    const Message& last = port.messages.back();
    EXPECT_EQ(PlainText(last, state.Source.View()), c.plain) << last.title << ": " << last.text;
  }
}

TEST(PlainWords, AfterTheChecksumWordTheTypeIsReadFourBytesOn) {
  WorkbenchState state;
  state.Source.SetContent(AddCRC(Bytes{0x9B, 0x5A, 0x4C, 0x56, 7, 7}));
  RecordingPort port;
  port.answers = {MessageAnswer::Yes, MessageAnswer::Yes};
  (void)CommandAutoDecode(state, port);
  ASSERT_FALSE(port.messages.empty());
  EXPECT_EQ(PlainText(port.messages.back(), state.Source.View()),
            "not a Zelvo file (unknown format type 0x9B) after its checksum word");
}

TEST(PlainWords, DetailsStayOnTheLineAndTheLimitIsNamed) {
  const MethodRow& rle = Row("rle");
  StepResult tooLarge;
  tooLarge.outcome = Outcome::TooLarge;
  tooLarge.text = "the counts add up to more than 1024 bytes";  // the decoder's detail
  const auto message = DecodeMessage(rle, tooLarge);
  ASSERT_TRUE(message);
  EXPECT_EQ(PlainText(*message), "rle: the decoded data would be larger than " + LimitText() +
                                     " (the counts add up to more than 1024 bytes)");
  StepResult bad;
  bad.outcome = Outcome::BadPayload;
  bad.text = "the stream ends inside a group";
  const auto damaged = DecodeMessage(Row("compress-64"), bad);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(PlainText(*damaged), "compress-64: " + std::string(kDamagedPayloadWords) + " (the stream ends inside a group)");
  // The library's words for the same outcome are the same phrase.
  EXPECT_EQ(StepWords(bad, true), std::string(kDamagedPayloadWords) + " (the stream ends inside a group)");
  // A box the table does not know keeps its text, on one line, without its title.
  EXPECT_EQ(PlainText({"First line\r\n\r\nSecond line", "Some Title", MessageIcon::None, MessageButtons::Ok}),
            "first line; Second line");
}

}  // namespace
