/*
 * Checks a 4-byte XOR checksum and the commands that add, check, show and remove it. The data is
 * XORed as little-endian words, a short last word counting as padded with zeros. Adding puts the
 * result in front of the data, which makes the checksum of the whole zero, and that zero is what
 * check and remove look for and what makes a second add refuse. The commands read Source, add and
 * remove write Target, and a refusal leaves Target alone and sends a message to the port.
 */
#include "workbench/CrcWord.h"

#include <gtest/gtest.h>

#include "tests/support/RecordingPort.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

Message Info(std::string text, std::string title) {
  return {std::move(text), std::move(title), MessageIcon::Information, MessageButtons::Ok};
}
Message Critical(std::string text, std::string title) {
  return {std::move(text), std::move(title), MessageIcon::Critical, MessageButtons::Ok};
}

TEST(CRC, ChecksumAndHexadecimal) {
  EXPECT_EQ(GetCRC(Bytes{}), 0u);
  EXPECT_EQ(GetCRC(Bytes{0x61, 0x62, 0x63}), 0x00636261u);
  // The fifth byte falls on the lowest byte of the word again: 0x41 ^ 0x45 = 0x04, and the other
  // three stay.
  EXPECT_EQ(GetCRC(Bytes{0x41, 0x42, 0x43, 0x44, 0x45}), 0x44434204u);
  // Two equal words cancel each other out.
  EXPECT_EQ(GetCRC(Bytes{0x41, 0x42, 0x43, 0x44, 0x41, 0x42, 0x43, 0x44}), 0u);
  // Every length around the 8-byte lanes agrees with the byte-wise definition.
  Bytes data;
  // The buffer starts empty and grows by one byte at the end of each pass, so lengths 0 to 39 are
  // compared.
  for (int n = 0; n < 40; ++n) {
    std::uint32_t expected = 0;
    for (std::size_t i = 0; i < data.size(); ++i) expected ^= static_cast<std::uint32_t>(data[i]) << (8 * (i % 4));
    EXPECT_EQ(GetCRC(data), expected) << n;
    data.push_back(static_cast<std::uint8_t>(n * 37 + 11));
  }
  EXPECT_EQ(CRCHex(0), "0");
  EXPECT_EQ(CRCHex(0x00636261), "636261");
  EXPECT_EQ(CRCHex(0xFFFFFFFF), "FFFFFFFF");
  EXPECT_EQ(CRCHex(0x8000000A), "8000000A");
}

TEST(CRC, AddThenCheckGetRemove) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{0x41, 0x42, 0x43, 0x44, 0x45});
  RecordingPort port;
  ASSERT_TRUE(CommandCRCAdd(state, port));
  // The word 0x44434204 is stored low byte first. Being four bytes long, it leaves each data byte
  // in its old place within a word, so the total becomes zero.
  EXPECT_EQ(state.Target.Content(), (Bytes{0x04, 0x42, 0x43, 0x44, 0x41, 0x42, 0x43, 0x44, 0x45}));
  EXPECT_TRUE(port.messages.empty());
  EXPECT_EQ(port.refreshedPanes, std::vector<int>{1});
  EXPECT_EQ(port.elapsed.size(), 1u);

  // Add wrote to Target only, and the next three commands read Source.
  state.Source = state.Target;
  ASSERT_TRUE(CommandCRCCheck(state, port));
  ASSERT_TRUE(CommandCRCGet(state, port));
  ASSERT_TRUE(CommandCRCRemove(state, port));
  // Check and get speak once each; a successful remove shows no message.
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_EQ(port.messages[0], Info("CRC = 44434204", "Source CRC Valid / Correct"));
  EXPECT_EQ(port.messages[1],
            (Message{"Current Source CRC is = 0", "Get Source CRC", MessageIcon::None, MessageButtons::Ok}));
  EXPECT_EQ(state.Target.Content(), (Bytes{0x41, 0x42, 0x43, 0x44, 0x45}));
  EXPECT_EQ(port.busyDepth, 0);
}

TEST(CRC, AddOfThreeBytes) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{0x61, 0x62, 0x63});
  RecordingPort port;
  ASSERT_TRUE(CommandCRCAdd(state, port));
  // The word takes four bytes even when the data is shorter, so three bytes become seven.
  EXPECT_EQ(state.Target.Content(), (Bytes{0x61, 0x62, 0x63, 0x00, 0x61, 0x62, 0x63}));
  // Source still holds the three plain bytes, so their checksum is shown and not the zero of the
  // result.
  CommandCRCGet(state, port);
  EXPECT_EQ(port.messages.back().text, "Current Source CRC is = 636261");
}

TEST(CRC, RefusedAddKeepsTargetAndShowsTheWord) {
  // Each source already has checksum zero, so add takes it as carrying a word. The message shows
  // the first four bytes read as a little-endian number.
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {{0x41, 0x42, 0x43, 0x44, 0x41, 0x42, 0x43, 0x44}, "CRC value is 44434241"},
      {{0, 0, 0, 0}, "CRC value is 0"},
      {{0, 0}, "CRC value is 0"},  // shorter than a word: only its own bytes are read
  };
  for (const auto& [source, text] : cases) {
    WorkbenchState state;
    state.Source.SetContent(source);
    state.Target.SetContent(Bytes{9, 8, 7});
    RecordingPort port;
    EXPECT_FALSE(CommandCRCAdd(state, port));
    ASSERT_EQ(port.messages.size(), 1u);
    EXPECT_EQ(port.messages[0], Info(text, "CRC already existed"));
    EXPECT_EQ(state.Target.Content(), (Bytes{9, 8, 7}));
    EXPECT_TRUE(port.elapsed.empty());
    EXPECT_TRUE(port.refreshedPanes.empty());
  }
}

TEST(CRC, ZeroWordAndShortSources) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{0, 0, 0, 0});
  RecordingPort port;
  EXPECT_TRUE(CommandCRCCheck(state, port));
  EXPECT_EQ(port.messages.back(), Info("CRC = 0", "Source CRC Valid / Correct"));
  // Four zero bytes are a valid word in front of no data, so removing it succeeds and leaves an
  // empty Target.
  EXPECT_TRUE(CommandCRCRemove(state, port));
  EXPECT_EQ(state.Target.Length(), 0);

  // One to three zero bytes also have checksum zero, but they cannot hold a word, so check and
  // remove have to look at the length as well.
  for (std::size_t n = 1; n <= 3; ++n) {
    WorkbenchState s;
    s.Source.SetContent(Bytes(n, 0));
    s.Target.SetContent(Bytes{1});
    RecordingPort p;
    EXPECT_FALSE(CommandCRCCheck(s, p));
    EXPECT_FALSE(CommandCRCRemove(s, p));
    ASSERT_EQ(p.messages.size(), 2u);
    EXPECT_EQ(p.messages[0].title, "Source CRC Invalid / Incorrect");
    EXPECT_NE(p.messages[0].text.find("at least 4 bytes"), std::string::npos);
    EXPECT_EQ(p.messages[1].title, "CRC Remove Error");
    EXPECT_EQ(s.Target.Content(), Bytes{1});
  }
}

TEST(CRC, WrongWordAndEmptySource) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{1, 2, 3, 4, 5});
  state.Target.SetContent(Bytes{7});
  RecordingPort port;
  // 0x04030201 ^ 0x05 = 0x04030204, which is not zero.
  EXPECT_FALSE(CommandCRCCheck(state, port));
  EXPECT_FALSE(CommandCRCRemove(state, port));
  EXPECT_EQ(port.messages[0], Critical("Source has an incorrect CRC\r\n\r\nOr\r\n\r\nCRC code is not exist",
                                       "Source CRC Invalid / Incorrect"));
  EXPECT_EQ(port.messages[1], Critical("CRC can not be removed\r\nEither it is invalid or not exist", "CRC Remove Error"));
  EXPECT_EQ(state.Target.Content(), Bytes{7});

  WorkbenchState empty;
  RecordingPort p;
  CommandCRCAdd(empty, p);
  CommandCRCCheck(empty, p);
  CommandCRCGet(empty, p);
  CommandCRCRemove(empty, p);
  // In the order of the four calls above.
  const std::vector<std::string> titles = {"Add CRC Error", "Check CRC Error", "Get CRC Error", "Remove CRC Error"};
  ASSERT_EQ(p.messages.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(p.messages[i], Info("Source is empty !", titles[i]));
  // The empty source is noticed before the busy state is entered.
  EXPECT_EQ(p.busyCalls, 0);
}

}  // namespace
