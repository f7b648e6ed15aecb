#include "ui/MenuModel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "workbench/MethodTable.h"
#include "workbench/Recipe.h"
#include "codecs/zlib/Zlib.h"
#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;
namespace fs = std::filesystem;

namespace {

// Comparing vectors of names checks order and number at once, so an added, missing or moved node
// fails the comparison.
std::vector<std::string> Names(const std::vector<MenuNode>& nodes) {
  std::vector<std::string> names;
  for (const auto& n : nodes) names.push_back(n.name);
  return names;
}

// Throws on an unknown name, so a misspelt name ends the test with that name in the report instead
// of dereferencing a null pointer. The reference leads to the node that FindMenuNode found, not to
// a copy.
const MenuNode& Node(std::string_view name) {
  const MenuNode* node = FindMenuNode(name);
  if (node == nullptr) throw std::runtime_error("no menu node " + std::string(name));
  return *node;
}

}  // namespace

TEST(MenuModel, TopLevelMenusLeftToRight) {
  const auto& bar = MenuBarModel();
  EXPECT_EQ(Names(bar), (std::vector<std::string>{"mnuFile", "mnuCommand", "mnuCompress", "mnuShuffle", "mnuFlatter",
                                                  "mnuEliminator", "mnuSortSwap", "mnuSeparator", "mnuTransform", "mnuCRC", "mnuView",
                                                  "mnuHelp"}));
  std::vector<std::string> captions;
  for (const auto& n : bar) captions.push_back(n.caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"&File", "C&ommand", "&Compression", "&Shuffle", "Fla&tter",
                                                "&Eliminator", "Sort && S&wap", "Se&parator", "Tr&ansform", "C&RC32", "&View",
                                                "&Help"}));
  for (const auto& n : bar) EXPECT_EQ(n.kind, MenuNode::Kind::Menu) << n.name;
}

TEST(MenuModel, PlainCommands) {
  struct Row {
    const char* parent;
    const char* name;
    const char* caption;
    const char* shortcut;
    MenuCommand command;
  };
  const std::vector<Row> rows = {
      {"mnuFile", "mnuFileOpen", "&Open", "Ctrl+O", MenuCommand::Open},
      {"mnuFile", "mnuFileSave", "&Save", "Ctrl+S", MenuCommand::Save},
      {"mnuFile", "mnuFile_1", "-", "", MenuCommand::None},
      {"mnuFile", "mnuFileExit", "E&xit", "Ctrl+X", MenuCommand::Exit},
      {"mnuCommand", "mnuCommandReplace", "&Replace Source With Target", "Ctrl+R", MenuCommand::Replace},
      {"mnuCommand", "mnuCommandAutoDecode", "Auto &Decode / DeCompress", "Ctrl+D", MenuCommand::AutoDecode},
      {"mnuCommand", "mnuCommandCompare", "&Compare", "Ctrl+C", MenuCommand::Compare},
      {"mnuCommand", "mnuCommandRestore", "Res&tore Original Source", "Ctrl+T", MenuCommand::Restore},
      {"mnuCommand", "mnuCommandExplore", "&Explore All Methods\u2026", "Ctrl+E", MenuCommand::Explore},
      {"mnuCommand", "mnuCommand_1", "-", "", MenuCommand::None},
      {"mnuCommand", "mnuCommandApplyRecipe", "&Apply Recipe\u2026", "", MenuCommand::ApplyRecipe},
      {"mnuCommand", "mnuCommandCopySourceRecipe", "Cop&y Source Recipe", "", MenuCommand::CopySourceRecipe},
      {"mnuCommand", "mnuCommandCopyTargetRecipe", "Copy Tar&get Recipe", "", MenuCommand::CopyTargetRecipe},
      {"mnuCRC", "mnuCRCAdd", "&Add ", "", MenuCommand::CRCAdd},
      {"mnuCRC", "mnuCRCCheck", "&Check ", "", MenuCommand::CRCCheck},
      {"mnuCRC", "mnuCRCGet", "&Get", "", MenuCommand::CRCGet},
      {"mnuCRC", "mnuCRCRemove", "&Remove ", "", MenuCommand::CRCRemove},
      {"mnuView", "mnuViewBytes", "&Bytes", "", MenuCommand::ViewBytes},
      {"mnuView", "mnuViewChain", "&Chain Panel", "", MenuCommand::ViewChain},
      {"mnuView", "mnuViewLogarithmic", "&Logarithmic Graph", "", MenuCommand::LogarithmicGraph},
      {"mnuView", "mnuView_1", "-", "", MenuCommand::None},
      {"mnuView", "mnuViewNextDifference", "&Next Difference", "F3", MenuCommand::NextDifference},
      {"mnuView", "mnuViewPreviousDifference", "&Previous Difference", "Shift+F3", MenuCommand::PreviousDifference},
      {"mnuHelp", "mnuHelpHelp", "&Help", "F1", MenuCommand::Help},
      {"mnuHelp", "mnuHelp_", "-", "", MenuCommand::None},
      {"mnuHelp", "mnuHelpAbout", "&About", "Ctrl+A", MenuCommand::About},
  };
  std::map<std::string, std::vector<std::string>> order;
  for (const auto& r : rows) {
    const MenuNode& n = Node(r.name);
    EXPECT_EQ(n.caption, r.caption) << r.name;
    EXPECT_EQ(n.shortcut, r.shortcut) << r.name;
    EXPECT_EQ(n.command, r.command) << r.name;
    EXPECT_EQ(n.kind, n.caption == "-" ? MenuNode::Kind::Separator : MenuNode::Kind::Item) << r.name;
    EXPECT_TRUE(n.enabled) << r.name;
    EXPECT_EQ(n.checkable, r.command == MenuCommand::LogarithmicGraph) << r.name;
    order[r.parent].push_back(r.name);
  }
  // File also holds the submenu of recent files, which the window fills.
  order["mnuFile"].insert(order["mnuFile"].begin() + 2, kRecentFilesMenu);
  EXPECT_EQ(Node(kRecentFilesMenu).kind, MenuNode::Kind::Menu);
  EXPECT_EQ(Node(kRecentFilesMenu).caption, "Recent &Files");
  EXPECT_TRUE(Node(kRecentFilesMenu).children.empty());
  for (const auto& [parent, names] : order) EXPECT_EQ(Names(Node(parent).children), names) << parent;
}

TEST(MenuModel, CodecSubmenusFollowTheMethodTable) {
  std::map<std::string, std::vector<std::string>> expected;
  const std::map<MenuParent, std::string> parents = {{MenuParent::Compression, "mnuCompress"},
                                                     {MenuParent::Flatter, "mnuFlatter"},
                                                     {MenuParent::Eliminator, "mnuEliminator"},
                                                     {MenuParent::Transform, "mnuTransform"}};
  for (const MethodRow& row : MethodTable()) {
    const MenuNode& menu = Node(row.menu.name);
    EXPECT_EQ(menu.kind, MenuNode::Kind::Menu);
    EXPECT_EQ(menu.caption, row.menu.caption);
    EXPECT_EQ(menu.enabled, row.menu.enabled) << row.menu.name;
    ASSERT_EQ(menu.children.size(), 2u);
    const MenuNode& forward = menu.children[0];
    const MenuNode& inverse = menu.children[1];
    EXPECT_EQ(forward.name, row.menu.encodeItem);
    EXPECT_EQ(forward.caption, row.menu.encodeCaption);
    EXPECT_EQ(forward.command, MenuCommand::Encode);
    EXPECT_EQ(forward.method, &row);
    EXPECT_EQ(inverse.name, row.menu.decodeItem);
    EXPECT_EQ(inverse.caption, row.menu.decodeCaption);
    EXPECT_EQ(inverse.command, MenuCommand::Decode);
    EXPECT_EQ(inverse.method, &row);
    EXPECT_TRUE(forward.shortcut.empty() && inverse.shortcut.empty());
    if (row.menu.parent != MenuParent::MenuBar) expected[parents.at(row.menu.parent)].push_back(std::string(row.menu.name));
  }
  // The two submenus without a method stand at their places.
  auto& compression = expected["mnuCompress"];
  compression.insert(std::find(compression.begin(), compression.end(), "mnuCompress128") + 1, "mnuCompress200");
  expected["mnuEliminator"].push_back("mnuEliminator200Var");
  for (const auto& [parent, names] : expected) EXPECT_EQ(Names(Node(parent).children), names) << parent;
  EXPECT_EQ(Names(Node("mnuCompress").children),
            (std::vector<std::string>{"mnuZLib", "mnuZstandard", "mnuXZ", "mnuBrotli", "mnuCompressRLE", "mnuCompress64", "mnuCompress100", "mnuCompress128",
                                      "mnuCompress200", "mnuX100Hybrid", "mnuSlidingWindow", "mnuCompVariableBit"}));
}

TEST(MenuModel, DisabledSubmenus) {
  struct Row {
    const char* name;
    const char* caption;
    const char* forward;
    const char* inverse;
    MenuCommand command;
  };
  // Two of these submenus have no method and carry the command None; the other two come from the
  // method table and keep Encode although they cannot be opened.
  const std::vector<Row> rows = {
      {"mnuCompress200", "&200", "mnuCompress200Compress", "mnuCompress200DeCompress", MenuCommand::None},
      {"mnuX100Hybrid", "&X100 Hybrid", "mnuX100HybridCompress", "mnuX100HybridDeCompress", MenuCommand::Encode},
      {"mnuSlidingWindow", "&Sliding Window", "mnuSlidingWindowCompress", "mnuSlidingWindowDeCompress",
       MenuCommand::Encode},
      {"mnuEliminator200Var", "2&00 Var", "mnuEliminator200VarEncode", "mnuEliminator200VarDecode", MenuCommand::None},
  };
  std::size_t disabled = 0;
  // The walk is a std::function because it calls itself by name, which a lambda held in an auto
  // variable cannot do.
  std::function<void(const std::vector<MenuNode>&)> count = [&](const std::vector<MenuNode>& nodes) {
    for (const auto& n : nodes) {
      disabled += n.enabled ? 0 : 1;
      count(n.children);
    }
  };
  count(MenuBarModel());
  // The count covers every level of the tree. It equals four only if the two items inside each
  // disabled submenu are themselves enabled, so the disabling stands on the submenu alone.
  EXPECT_EQ(disabled, rows.size());
  for (const auto& r : rows) {
    const MenuNode& menu = Node(r.name);
    EXPECT_FALSE(menu.enabled) << r.name;
    EXPECT_EQ(menu.caption, r.caption);
    EXPECT_EQ(Names(menu.children), (std::vector<std::string>{r.forward, r.inverse}));
    EXPECT_EQ(menu.children[0].command, r.command) << r.name;
  }
}

// The window runs these items itself: over the workbench they change nothing and
// ask nothing of the port.
TEST(MenuModel, WindowItemsLeaveTheWorkbenchAloneAndTheExitQuestion) {
  for (const char* item : {"mnuFileExit", "mnuCommandExplore", "mnuCommandApplyRecipe", "mnuCommandCopySourceRecipe",
                           "mnuCommandCopyTargetRecipe", "mnuHelpHelp", "mnuHelpAbout", "mnuViewBytes", "mnuViewChain", "mnuViewLogarithmic",
                           "mnuViewNextDifference", "mnuViewPreviousDifference", "mnuCompress200Compress"}) {
    WorkbenchState state;
    state.Source.SetContent(Bytes{1, 2, 3});
    state.Target.SetContent(Bytes{4, 5});
    RecordingPort port;
    EXPECT_FALSE(RunMenuCommandWithOutcome(Node(item), state, port).done) << item;
    EXPECT_TRUE(port.messages.empty()) << item;
    EXPECT_EQ(port.busyCalls, 0) << item;
    EXPECT_TRUE(port.refreshedPanes.empty()) << item;
    EXPECT_EQ(state.Source.Content(), (Bytes{1, 2, 3})) << item;
    EXPECT_EQ(state.Target.Content(), (Bytes{4, 5})) << item;
  }
  EXPECT_EQ(ExitQuestion(), (Message{"Are you want to exit program ?\r\n\r\nOK to exit", "Exit",
                                     MessageIcon::Information, MessageButtons::OkCancel}));
}

TEST(MenuModel, EveryCommandItemRefusesEmptyBuffersWithItsMessage) {
  struct Row {
    const char* item;
    Message message;
  };
  const std::vector<Row> rows = {
      {"mnuFileSave", {"Target is empty !", "Save Error", MessageIcon::Warning, MessageButtons::Ok}},
      {"mnuCommandReplace", {"Target is empty", "Copy Error", MessageIcon::Warning, MessageButtons::Ok}},
      {"mnuCommandCompare", {"Target is empty", "Compare Error", MessageIcon::Critical, MessageButtons::Ok}},
      {"mnuCommandAutoDecode",
       {"Source is empty", "Auto Decode / DeCompress Error", MessageIcon::Warning, MessageButtons::Ok}},
      {"mnuCRCAdd", {"Source is empty !", "Add CRC Error", MessageIcon::Information, MessageButtons::Ok}},
      {"mnuCRCCheck", {"Source is empty !", "Check CRC Error", MessageIcon::Information, MessageButtons::Ok}},
      {"mnuCRCGet", {"Source is empty !", "Get CRC Error", MessageIcon::Information, MessageButtons::Ok}},
      {"mnuCRCRemove", {"Source is empty !", "Remove CRC Error", MessageIcon::Information, MessageButtons::Ok}},
      {"mnuZLibCompress", {"Source is empty !", "ZLib Compress Error", MessageIcon::Information, MessageButtons::Ok}},
      {"mnuZLibDeCompress",
       {"Source is empty !", "DeCompress ZLib Error", MessageIcon::Information, MessageButtons::Ok}},
  };
  for (const auto& r : rows) {
    WorkbenchState state;
    RecordingPort port;
    EXPECT_FALSE(RunMenuCommandWithOutcome(Node(r.item), state, port).done) << r.item;
    EXPECT_EQ(port.messages, std::vector<Message>{r.message}) << r.item;
  }
}

// Open, ZLib encode, Replace, ZLib decode, Compare, Save: the whole road of a file
// through the menu commands, with the recording port standing in for the window.
TEST(MenuModel, SessionThroughTheMenuItems) {
  const zelvo::testing::TempFolder folder("zelvo-session");
  const fs::path& dir = folder.Path();
  Bytes original;
  for (int i = 0; i < 3000; ++i) original.push_back(static_cast<std::uint8_t>("zelvo workbench "[i % 16]));
  const fs::path input = dir / "input.txt";
  std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(original.data()), 3000);

  WorkbenchState state;
  RecordingPort port;
  port.fileNames = {input.string(), (dir / "saved.ZLV").string()};
  auto run = [&](const char* item) { return RunMenuCommandWithOutcome(Node(item), state, port); };

  run("mnuFileOpen");
  EXPECT_EQ(state.Source.Content(), original);
  EXPECT_EQ(port.captions.back(), "Zelvo Quillet Tool (beta) v0.2.45 [input.txt: 3,000]");
  EXPECT_EQ(port.lengthLabels.back(), (std::pair<int, std::string>{1, "[0 = 0.000%]"}));

  run("mnuZLibCompress");
  const Bytes encoded = state.Target.Content();
  ASSERT_GT(encoded.size(), 8u);
  EXPECT_EQ(Bytes(encoded.begin(), encoded.begin() + 8), (Bytes{0x50, 0x5A, 0x4C, 0x56, 0xB8, 0x0B, 0, 0}));

  run("mnuCommandReplace");
  EXPECT_EQ(state.Source.Content(), encoded);
  run("mnuZLibDeCompress");
  EXPECT_EQ(state.Target.Content(), original);
  EXPECT_EQ(state.Source.Content(), encoded);

  run("mnuCommandCompare");
  ASSERT_EQ(port.messages.size(), 1u);
  EXPECT_EQ(port.messages[0].title, "Compare");
  EXPECT_EQ(port.messages[0].text.rfind("Source and Target's size is different \r\nDifferent found at position = 1\r\n", 0),
            0u);

  run("mnuFileSave");
  std::ifstream saved(dir / "saved.ZLV", std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(saved), {}), original);
  EXPECT_EQ(port.messages.size(), 1u);  // no overwrite question for a new file

  run("mnuCommandRestore");
  EXPECT_EQ(state.Source.Content(), original);
  EXPECT_EQ(port.refreshedPanes, (std::vector<int>{0, 1, 1, 0, 1, 0}));
  EXPECT_EQ(port.elapsed.size(), 2u);
  EXPECT_EQ(port.busyDepth, 0);
}

TEST(MenuModel, NoTwoItemsShareAShortcut) {
  std::map<std::string, std::string> owner;
  std::function<void(const std::vector<MenuNode>&)> walk = [&](const std::vector<MenuNode>& nodes) {
    for (const MenuNode& node : nodes) {
      if (!node.shortcut.empty()) {
        // emplace leaves an existing entry alone, so on a clash the iterator points at the item
        // that took the shortcut first and the failure can name both. Items without a shortcut are
        // passed over, or they would all clash on the empty string.
        const auto [it, fresh] = owner.emplace(node.shortcut, node.name);
        EXPECT_TRUE(fresh) << node.shortcut << " of " << node.name << " is also " << it->second << "'s";
      }
      walk(node.children);
    }
  };
  walk(MenuBarModel());
  EXPECT_EQ(owner.at("F3"), "mnuViewNextDifference");
  EXPECT_EQ(owner.at("Shift+F3"), "mnuViewPreviousDifference");
}

namespace {

// The access key of a caption, lower case: the character after a single "&"
// ("&&" shows an "&"); 0 for none.
char AccessKey(std::string_view caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    if (caption[i + 1] != '&') return static_cast<char>(std::tolower(static_cast<unsigned char>(caption[i + 1])));
    ++i;
  }
  return 0;
}

// Every pair of entries of one menu (the bar's menus among themselves too)
// that share an access key: "mnuA and mnuB share &x".
std::vector<std::string> AccessKeyClashes(const std::vector<MenuNode>& entries) {
  std::vector<std::string> clashes;
  std::map<char, std::string> owner;
  for (const MenuNode& node : entries) {
    if (const char key = AccessKey(node.caption); key != 0) {
      const auto [it, fresh] = owner.emplace(key, node.name);
      if (!fresh) clashes.push_back(it->second + " and " + node.name + " share &" + std::string(1, key));
    }
    const auto inner = AccessKeyClashes(node.children);
    clashes.insert(clashes.end(), inner.begin(), inner.end());
  }
  return clashes;
}

MenuNode Entry(std::string name, std::string caption, std::vector<MenuNode> children = {}) {
  MenuNode node;
  node.name = std::move(name);
  node.caption = std::move(caption);
  node.children = std::move(children);
  return node;
}

}  // namespace

TEST(MenuModel, NoTwoEntriesOfOneMenuShareAnAccessKey) {
  EXPECT_EQ(AccessKeyClashes(MenuBarModel()), std::vector<std::string>{});

  // The check itself: a clash deep in a submenu, case and "&&" as the window reads them.
  const std::vector<MenuNode> clashing{
      Entry("mnuA", "&Alpha", {Entry("mnuA1", "&Encode"), Entry("mnuA2", "R&e-run"), Entry("mnuA3", "&&E")}),
      Entry("mnuB", "Sort && &Beta"),
      Entry("mnuC", "&beta"),
  };
  EXPECT_EQ(AccessKeyClashes(clashing),
            (std::vector<std::string>{"mnuA1 and mnuA2 share &e", "mnuB and mnuC share &b"}));
  EXPECT_EQ(AccessKey("Tr&ansform"), 'a');
  EXPECT_EQ(AccessKey("100 Var"), 0);
}

TEST(MenuModel, TransformEncodeItemsAskForTheirParameters) {
  for (const MethodRow& row : MethodTable()) {
    if (row.menu.parent != MenuParent::Transform) continue;
    const MenuNode& encode = Node(row.menu.encodeItem);
    const auto info = ArgumentsOf(row.cliName);
    ASSERT_TRUE(info) << row.cliName;
    // "…" where a dialog comes first, and only there.
    EXPECT_EQ(encode.caption, info->TakesAny() ? "&Encode\u2026" : "&Encode") << row.cliName;
    EXPECT_EQ(Node(row.menu.decodeItem).caption, "&Decode");
  }
}
