#include "workbench/FileCommands.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "workbench/DigitGrouping.h"
#include "core/CodecTypes.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Unprivileged.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;
namespace fs = std::filesystem;

namespace {

class FileCommands : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  static Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  zelvo::testing::TempFolder folder_{"zelvo-filecmd"};
  const fs::path dir_ = folder_.Path();
};

// Builds an expected message for comparison as a whole: text, title, icon and buttons must all
// match. Only the overwrite question needs to pass other buttons than Ok.
Message Box(std::string text, std::string title, MessageIcon icon, MessageButtons buttons = MessageButtons::Ok) {
  return {std::move(text), std::move(title), icon, buttons};
}

}  // namespace

TEST_F(FileCommands, OpenLoadsTheFileAndWritesCaptionAndLabels) {
  WorkbenchState state;
  state.Target.SetContent(Bytes(617'284, 1));
  RecordingPort port;
  const std::string path = Write("data.bin", Bytes(1'234'567, 0x41));
  port.fileNames.push_back(path);
  ASSERT_TRUE(CommandOpen(state, port));
  EXPECT_TRUE(port.messages.empty());
  EXPECT_EQ(state.Source.Length(), 1'234'567);
  EXPECT_EQ(state.OriginalSize, 1'234'567);
  EXPECT_EQ(state.OriginalFileName, fs::absolute(path).string());
  EXPECT_EQ(port.captions, std::vector<std::string>{"Zelvo Quillet Tool (beta) v0.2.45 [data.bin: 1,234,567]"});
  EXPECT_EQ(port.refreshedPanes, (std::vector<int>{0, 1}));
  ASSERT_EQ(port.lengthLabels.size(), 1u);
  // The previous result belonged to another file: it is emptied, not measured against this one.
  EXPECT_EQ(port.lengthLabels[0], (std::pair<int, std::string>{1, "[0 = 0.000%]"}));
  EXPECT_EQ(state.Target.Length(), 0);
  EXPECT_EQ(port.busyDepth, 0);
}

TEST_F(FileCommands, OpenCancelledOrRefusedChangesNothing) {
  // The two files stand on either side of the size limit: 16,000,000 bytes still open, one byte
  // more is refused. The limit is counted in decimal millions, not in units of 1,048,576.
  const std::string exact = Write("exact.bin", Bytes(16'000'000, 7));
  const std::string over = Write("over.bin", Bytes(16'000'001, 7));
  struct Case {
    std::optional<std::string> chosen;
    std::vector<Message> messages;
  };
  // No name and an empty name both count as a cancelled dialog and stay silent; a missing or too
  // large file gets exactly one message.
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {std::string(), {}},
      {(dir_ / "missing.bin").string(), {Box("File is not exist", "Open File", MessageIcon::Information)}},
      {over,
       {Box("Sorry, this version do not allow file size over than 16MBytes", "Open File Error", MessageIcon::None)}},
  };
  for (const auto& c : cases) {
    WorkbenchState state;
    state.Source.SetContent(Bytes{1, 2, 3});
    state.OriginalSize = 3;
    state.OriginalFileName = "/before";
    RecordingPort port;
    port.fileNames.push_back(c.chosen);
    EXPECT_FALSE(CommandOpen(state, port));
    EXPECT_EQ(port.messages, c.messages);
    EXPECT_EQ(state.Source.Content(), (Bytes{1, 2, 3}));
    EXPECT_EQ(state.OriginalSize, 3);
    EXPECT_EQ(state.OriginalFileName, "/before");
    EXPECT_TRUE(port.captions.empty());
    EXPECT_TRUE(port.lengthLabels.empty());
    // A depth of 0 means that each busy state that was entered has been left again, on the
    // refusing paths too.
    EXPECT_EQ(port.busyDepth, 0);
  }
  WorkbenchState state;
  RecordingPort port;
  port.fileNames.push_back(exact);
  EXPECT_TRUE(CommandOpen(state, port));
  EXPECT_EQ(state.OriginalSize, 16'000'000);
}

TEST_F(FileCommands, OpenOfAnUnreadableFileSaysSoAndChangesNothing) {
  const std::string path = Write("locked.bin", Bytes{1, 2});
  fs::permissions(path, fs::perms::none);
  WorkbenchState state;
  state.Source.SetContent(Bytes{9});
  RecordingPort port;
  port.fileNames.push_back(path);
  {
    // The guard lives only in this block, around the command. The checks after it run with the
    // normal rights of the test again.
    zelvo::testing::Unprivileged asNobody;  // root reads every file
    ASSERT_TRUE(asNobody.Ok());
    EXPECT_FALSE(CommandOpen(state, port));
  }
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0].title, "Open File Error");
  // Only the file name is looked for in the text, so the rest of the wording may change without
  // breaking the test.
  EXPECT_NE(port.messages[0].text.find("locked.bin"), std::string::npos);
  EXPECT_EQ(state.Source.Content(), Bytes{9});
}

TEST_F(FileCommands, OpenOfAFolderOrAWriteIntoAMissingFolderSaysSo) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{9});
  state.Target.SetContent(Bytes{7});
  RecordingPort port;
  // The folder exists, so the message for a missing file does not apply; the failure has to be
  // noticed when the path is opened or read as a file.
  port.fileNames.push_back(dir_.string());
  EXPECT_FALSE(CommandOpen(state, port));
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0].title, "Open File Error");
  EXPECT_EQ(port.messages[0].icon, MessageIcon::Critical);
  EXPECT_EQ(state.Source.Content(), Bytes{9});
  EXPECT_EQ(state.OriginalSize, 0);

  // A folder that is a file: nothing can be written below it.
  const std::string notAFolder = Write("plain.bin", Bytes{1});
  // The state is kept and only the port is new: the Target of one byte set above is what the save
  // tries to write, so the command gets past its check for an empty Target.
  port = RecordingPort();
  port.fileNames.push_back(notAFolder + "/out.ZLV");
  EXPECT_FALSE(CommandSave(state, port));
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0].title, "Save Error");
  EXPECT_NE(port.messages[0].text.find("out.ZLV"), std::string::npos);
  EXPECT_EQ(Read(notAFolder), Bytes{1});
}

TEST_F(FileCommands, AZeroByteFileIsAnEmptySource) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{5});
  RecordingPort port;
  port.fileNames.push_back(Write("empty.bin", {}));
  ASSERT_TRUE(CommandOpen(state, port));
  EXPECT_EQ(state.Source.Length(), 0);
  EXPECT_EQ(state.OriginalSize, 0);
  EXPECT_EQ(port.captions.back(), "Zelvo Quillet Tool (beta) v0.2.45 [empty.bin: 0]");
  // Source and Target are both empty, so the share would be 0 divided by 0. The label has to read
  // 0.000% and not the text of an invalid number.
  EXPECT_EQ(port.lengthLabels.back().second, "[0 = 0.000%]");
}

TEST_F(FileCommands, SaveMessagesAndOverwrite) {
  WorkbenchState state;
  RecordingPort port;
  EXPECT_FALSE(CommandSave(state, port));
  EXPECT_EQ(port.messages, std::vector<Message>{Box("Target is empty !", "Save Error", MessageIcon::Warning)});
  EXPECT_TRUE(port.fileNames.empty());

  // An existing, longer file: Cancel keeps it, OK replaces it with exactly Target.
  state.Target.SetContent(Bytes{0x50, 0x5A, 0x4C, 0x56, 1});
  // The old file has 100 bytes and the Target 5. If the save did not cut the file to its new
  // length, 95 bytes of 0xEE would remain and the comparison after OK would fail.
  const std::string path = Write("out.ZLV", Bytes(100, 0xEE));
  const Message question = Box("File is exist\r\nChoose OK to overwrite..", "File Save", MessageIcon::Critical,
                               MessageButtons::OkCancel);
  port = RecordingPort();
  port.fileNames.push_back(path);
  port.answers.push_back(MessageAnswer::Cancel);
  EXPECT_FALSE(CommandSave(state, port));
  EXPECT_EQ(port.messages, std::vector<Message>{question});
  EXPECT_EQ(Read(path), Bytes(100, 0xEE));

  port = RecordingPort();
  port.fileNames.push_back(path);
  port.answers.push_back(MessageAnswer::Ok);
  EXPECT_TRUE(CommandSave(state, port));
  EXPECT_EQ(port.messages, std::vector<Message>{question});  // no size message
  EXPECT_EQ(Read(path), state.Target.Content());

  // A new file: no question.
  port = RecordingPort();
  port.fileNames.push_back((dir_ / "new").string());
  EXPECT_TRUE(CommandSave(state, port));
  EXPECT_TRUE(port.messages.empty());
  EXPECT_EQ(Read((dir_ / "new").string()), state.Target.Content());

  // Cancelled dialog.
  port = RecordingPort();
  // No file name is queued this time, which the command sees as a cancelled dialog: it returns
  // false without a message, although the Target has content.
  EXPECT_FALSE(CommandSave(state, port));
  EXPECT_TRUE(port.messages.empty());
}

TEST_F(FileCommands, SaveIntoAnUnwritableFolderKeepsTheOldFile) {
  const std::string path = Write("kept.ZLV", Bytes{1, 2, 3});
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  // The file itself is open to everybody, so only the folder without write permission can stop the
  // save. A save that wrote straight into the existing file would succeed here and destroy the old
  // content before it was known to be complete.
  fs::permissions(path, fs::perms::all);
  WorkbenchState state;
  state.Target.SetContent(Bytes{9, 9});
  RecordingPort port;
  port.fileNames.push_back(path);
  port.answers.push_back(MessageAnswer::Ok);
  {
    zelvo::testing::Unprivileged asNobody;  // root writes into every folder
    ASSERT_TRUE(asNobody.Ok());
    EXPECT_FALSE(CommandSave(state, port));
  }
  // The first message is the overwrite question, answered with OK; the second one reports the
  // failure that follows.
  ASSERT_EQ(port.messages.size(), 2u);
  EXPECT_EQ(port.messages[1].title, "Save Error");
  EXPECT_EQ(port.messages[1].icon, MessageIcon::Critical);
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(Read(path), (Bytes{1, 2, 3}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(FileCommands, ReplaceSourceWithTarget) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{1});
  RecordingPort port;
  EXPECT_FALSE(CommandReplaceSourceWithTarget(state, port));
  EXPECT_EQ(port.messages, std::vector<Message>{Box("Target is empty", "Copy Error", MessageIcon::Warning)});
  EXPECT_EQ(state.Source.Content(), Bytes{1});
  EXPECT_TRUE(port.refreshedPanes.empty());

  state.Target.SetContent(Bytes{0x50, 0x5A, 0x4C, 0x56, 7});
  state.OriginalSize = 10;
  // The second round copies a Target that already equals the Source. It still counts as success
  // and does the same work, one busy phase and one refresh of pane 0, with no shortcut for equal
  // buffers.
  for (int twice = 0; twice < 2; ++twice) {
    port = RecordingPort();
    EXPECT_TRUE(CommandReplaceSourceWithTarget(state, port));
    EXPECT_EQ(state.Source, state.Target);
    EXPECT_EQ(port.refreshedPanes, std::vector<int>{0});
    EXPECT_EQ(port.busyCalls, 1);
  }
  // The Source now has 5 bytes, but OriginalSize stays 10: it describes the original file and not
  // the current content of the pane.
  EXPECT_EQ(state.OriginalSize, 10);
  port = RecordingPort();
  EXPECT_EQ(CommandCompare(state, port), CompareOutcome::Same);
}

TEST_F(FileCommands, RestoreOriginalSource) {
  WorkbenchState state;
  state.Source.SetContent(Bytes{4});
  RecordingPort port;
  EXPECT_FALSE(CommandRestoreOriginalSource(state, port));
  EXPECT_EQ(port.messages, std::vector<Message>{Box(kNothingToRestore, kRestoreTitle, MessageIcon::Information)});
  EXPECT_EQ(state.Source.Content(), Bytes{4});

  const std::string path = Write("orig.bin", Bytes{1, 2, 3});
  port = RecordingPort();
  // Opens by path without a dialog. This also records the file name that the restore goes back to;
  // in the first part of the test no file had been opened, hence the message that there is nothing
  // to restore.
  ASSERT_TRUE(OpenFilePath(state, port, path));
  state.Source.SetContent(Bytes{8, 8});
  port = RecordingPort();
  EXPECT_TRUE(CommandRestoreOriginalSource(state, port));
  EXPECT_EQ(state.Source.Content(), (Bytes{1, 2, 3}));
  EXPECT_EQ(port.refreshedPanes, std::vector<int>{0});
  EXPECT_TRUE(port.messages.empty());

  // The file was deleted: a message, the Source as it was.
  fs::remove(path);
  // The Source is changed again so that a failed restore can be told from a successful one. That
  // the restore fails once the file is gone shows that it reads from disk and keeps no copy of the
  // original bytes.
  state.Source.SetContent(Bytes{8, 8});
  port = RecordingPort();
  EXPECT_FALSE(CommandRestoreOriginalSource(state, port));
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0].title, kRestoreTitle);
  EXPECT_EQ(port.messages[0].icon, MessageIcon::Critical);
  EXPECT_EQ(state.Source.Content(), (Bytes{8, 8}));
  EXPECT_TRUE(port.refreshedPanes.empty());
  EXPECT_EQ(port.busyDepth, 0);
}

TEST_F(FileCommands, CompareReports) {
  struct Case {
    Bytes source;
    Bytes target;
    CompareOutcome outcome;
    Message message;
  };
  // Positions count from 1 and byte values are decimal: 0x43 against 0x44 at index 2 reads as
  // position 3, 67 and 68. A differing byte wins over a differing length, and Prefix is reported
  // only when the shorter buffer matches to its end. An empty Target is an error of its own, while
  // an empty Source is a prefix of 0 bytes.
  const std::vector<Case> cases = {
      {{0x41, 0x42, 0x43}, {}, CompareOutcome::TargetEmpty,
       Box("Target is empty", "Compare Error", MessageIcon::Critical)},
      {{0x41, 0x42, 0x43}, {0x41, 0x42, 0x43}, CompareOutcome::Same,
       Box("Source and Target is same, no different found", "Compare", MessageIcon::None)},
      {{0x41, 0x42, 0x43}, {0x41, 0x42, 0x44}, CompareOutcome::Different,
       Box("\r\nDifferent found at position = 3\r\nSource: 67\r\nTarget: 68", "Compare", MessageIcon::Information)},
      {{0x01, 0x42}, {0x41, 0x42, 0x44}, CompareOutcome::Different,
       Box("Source and Target's size is different \r\nDifferent found at position = 1\r\nSource: 1\r\nTarget: 65",
           "Compare", MessageIcon::Information)},
      {{0x41, 0x42}, {0x41, 0x42, 0x44}, CompareOutcome::Prefix,
       Box("Source and Target's size is different \r\nNo different found in the first 2 bytes: Source is the "
           "beginning of the other\r\nSource: 2 bytes\r\nTarget: 3 bytes",
           "Compare", MessageIcon::Information)},
      {{0x41, 0x42, 0x44, 0x00}, {0x41, 0x42, 0x44}, CompareOutcome::Prefix,
       Box("Source and Target's size is different \r\nNo different found in the first 3 bytes: Target is the "
           "beginning of the other\r\nSource: 4 bytes\r\nTarget: 3 bytes",
           "Compare", MessageIcon::Information)},
      {{}, {0x41}, CompareOutcome::Prefix,
       Box("Source and Target's size is different \r\nNo different found in the first 0 bytes: Source is the "
           "beginning of the other\r\nSource: 0 bytes\r\nTarget: 1 bytes",
           "Compare", MessageIcon::Information)},
  };
  for (const auto& c : cases) {
    WorkbenchState state;
    state.Source.SetContent(c.source);
    state.Target.SetContent(c.target);
    RecordingPort port;
    EXPECT_EQ(CommandCompare(state, port), c.outcome);
    EXPECT_EQ(port.messages, std::vector<Message>{c.message});
    EXPECT_EQ(port.busyDepth, 0);
  }
}

TEST_F(FileCommands, CompareFindsADifferenceInTheLastByteOfALargeBuffer) {
  Bytes data(16'000'000, 0x5A);
  WorkbenchState state;
  state.Source.SetContent(data);
  // Only the byte at index 15,999,999 differs, so a comparison that stops early or skips an
  // incomplete last block would report Same. The position is written without digit grouping.
  data.back() = 0x5B;
  state.Target.SetContent(data);
  RecordingPort port;
  EXPECT_EQ(CommandCompare(state, port), CompareOutcome::Different);
  EXPECT_EQ(port.messages.at(0).text, "\r\nDifferent found at position = 16000000\r\nSource: 90\r\nTarget: 91");
}
