#include "ui/MenuModel.h"

#include <stdexcept>

#include "workbench/AutoDecode.h"
#include "workbench/CrcWord.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

using Kind = MenuNode::Kind;

// The strings are taken by value and moved into the node, so temporaries cost no extra copy. The
// tag is left at its default; an entry for a method must have it set afterwards, as MethodMenu
// does.
MenuNode Item(std::string name, std::string caption, std::string shortcut, MenuCommand command) {
  MenuNode node;
  node.kind = Kind::Item;
  node.name = std::move(name);
  node.caption = std::move(caption);
  node.shortcut = std::move(shortcut);
  node.command = command;
  return node;
}

MenuNode Separator(std::string name) {
  MenuNode node;
  node.kind = Kind::Separator;
  node.name = std::move(name);
  node.caption = "-";
  return node;
}

// Without children the result is an empty submenu, which MethodMenu and the method loop in
// BuildMenuBar fill afterwards.
MenuNode Menu(std::string name, std::string caption, std::vector<MenuNode> children = {}) {
  MenuNode node;
  node.kind = Kind::Menu;
  node.name = std::move(name);
  node.caption = std::move(caption);
  node.children = std::move(children);
  return node;
}

// The submenu (or top-level menu) of one method: its encode and decode items.
MenuNode MethodMenu(const MethodRow& row) {
  MenuNode menu = Menu(std::string(row.menu.name), std::string(row.menu.caption));
  menu.enabled = row.menu.enabled;
  MenuNode encodeItem =
      Item(std::string(row.menu.encodeItem), std::string(row.menu.encodeCaption), "", MenuCommand::Encode);
  MenuNode decodeItem =
      Item(std::string(row.menu.decodeItem), std::string(row.menu.decodeCaption), "", MenuCommand::Decode);
  encodeItem.method = decodeItem.method = &row;
  menu.children = {encodeItem, decodeItem};
  return menu;
}

// A disabled submenu that stands for a method this version does not have; its
// items have no action. `encodeVerb`/`decodeVerb`: "Compress"/"DeCompress" or "Encode"/"Decode".
MenuNode PlaceholderMenu(const std::string& name, const std::string& caption, const std::string& encodeVerb,
                         const std::string& decodeVerb) {
  MenuNode menu = Menu(name, caption,
                       {Item(name + encodeVerb, "&" + encodeVerb, "", MenuCommand::None),
                        Item(name + decodeVerb, "&" + decodeVerb, "", MenuCommand::None)});
  menu.enabled = false;
  return menu;
}

MenuNode LogarithmicItem() {
  MenuNode item = Item("mnuViewLogarithmic", "&Logarithmic Graph", "", MenuCommand::LogarithmicGraph);
  item.checkable = true;
  return item;
}

std::vector<MenuNode> BuildMenuBar() {
  std::vector<MenuNode> bar;
  bar.push_back(
      Menu("mnuFile", "&File",
           {Item("mnuFileOpen", "&Open", "Ctrl+O", MenuCommand::Open),
            Item("mnuFileSave", "&Save", "Ctrl+S", MenuCommand::Save), Menu(kRecentFilesMenu, "Recent &Files"),
            Separator("mnuFile_1"), Item("mnuFileExit", "E&xit", "Ctrl+X", MenuCommand::Exit)}));
  bar.push_back(Menu("mnuCommand", "C&ommand",
                     {Item("mnuCommandReplace", "&Replace Source With Target", "Ctrl+R", MenuCommand::Replace),
                      Item("mnuCommandAutoDecode", "Auto &Decode / DeCompress", "Ctrl+D", MenuCommand::AutoDecode),
                      Item("mnuCommandCompare", "&Compare", "Ctrl+C", MenuCommand::Compare),
                      Item("mnuCommandRestore", "Res&tore Original Source", "Ctrl+T", MenuCommand::Restore),
                      Item("mnuCommandExplore", "&Explore All Methods\u2026", "Ctrl+E", MenuCommand::Explore),
                      Separator("mnuCommand_1"),
                      Item("mnuCommandApplyRecipe", "&Apply Recipe\u2026", "", MenuCommand::ApplyRecipe),
                      Item("mnuCommandCopySourceRecipe", "Cop&y Source Recipe", "", MenuCommand::CopySourceRecipe),
                      Item("mnuCommandCopyTargetRecipe", "Copy Tar&get Recipe", "", MenuCommand::CopyTargetRecipe)}));

  // The method rows stand in menu order; a row under the menu bar is a top-level
  // menu of its own, the others are submenus of Compression, Flatter, Eliminator
  // or Transform.
  MenuNode* compression = nullptr;
  MenuNode* flatter = nullptr;
  MenuNode* eliminator = nullptr;
  MenuNode* transform = nullptr;
  bar.reserve(bar.size() + MethodTable().size() + 2);  // keeps the pointers above valid
  for (const MethodRow& row : MethodTable()) {
    MenuNode** parent = nullptr;
    const char* name = "";
    const char* caption = "";
    switch (row.menu.parent) {
      case MenuParent::MenuBar:
        bar.push_back(MethodMenu(row));
        continue;
      case MenuParent::Compression:
        parent = &compression, name = "mnuCompress", caption = "&Compression";
        break;
      case MenuParent::Flatter:
        parent = &flatter, name = "mnuFlatter", caption = "Fla&tter";
        break;
      case MenuParent::Eliminator:
        parent = &eliminator, name = "mnuEliminator", caption = "&Eliminator";
        break;
      case MenuParent::Transform:
        parent = &transform, name = "mnuTransform", caption = "Tr&ansform";
        break;
    }
    if (*parent == nullptr) {
      bar.push_back(Menu(name, caption));
      *parent = &bar.back();
    }
    (*parent)->children.push_back(MethodMenu(row));
  }
  if (compression == nullptr || eliminator == nullptr) throw std::logic_error("method table lacks a menu");

  // "&200" stands between "12&8" and "&X100 Hybrid"; "2&00 Var" ends the Eliminator menu.
  auto& items = compression->children;
  auto after = items.begin();
  while (after != items.end() && after->name != "mnuCompress128") ++after;
  if (after != items.end()) ++after;
  items.insert(after, PlaceholderMenu("mnuCompress200", "&200", "Compress", "DeCompress"));
  eliminator->children.push_back(PlaceholderMenu("mnuEliminator200Var", "2&00 Var", "Encode", "Decode"));

  bar.push_back(Menu(
      "mnuCRC", "C&RC32",
      {Item("mnuCRCAdd", "&Add ", "", MenuCommand::CRCAdd), Item("mnuCRCCheck", "&Check ", "", MenuCommand::CRCCheck),
       Item("mnuCRCGet", "&Get", "", MenuCommand::CRCGet),
       Item("mnuCRCRemove", "&Remove ", "", MenuCommand::CRCRemove)}));
  bar.push_back(
      Menu("mnuView", "&View",
           {Item("mnuViewBytes", "&Bytes", "", MenuCommand::ViewBytes),
            Item("mnuViewChain", "&Chain Panel", "", MenuCommand::ViewChain), LogarithmicItem(),
            Separator("mnuView_1"),
            Item("mnuViewNextDifference", "&Next Difference", "F3", MenuCommand::NextDifference),
            Item("mnuViewPreviousDifference", "&Previous Difference", "Shift+F3", MenuCommand::PreviousDifference)}));
  bar.push_back(Menu("mnuHelp", "&Help",
                     {Item("mnuHelpHelp", "&Help", "F1", MenuCommand::Help), Separator("mnuHelp_"),
                      Item("mnuHelpAbout", "&About", "Ctrl+A", MenuCommand::About)}));
  return bar;
}

// Searches depth first, testing a node before its children, so the first match in menu order wins
// if a name occurs twice. The result points into the given vector and lasts only as long as that
// vector is unchanged.
const MenuNode* FindIn(const std::vector<MenuNode>& nodes, std::string_view name) {
  for (const auto& node : nodes) {
    if (node.name == name) return &node;
    if (const MenuNode* found = FindIn(node.children, name)) return found;
  }
  return nullptr;
}

}  // namespace

// The static local is initialised once, even if several threads call at the same time, and is
// const afterwards. References and node pointers taken from it therefore stay valid until the
// program ends.
const std::vector<MenuNode>& MenuBarModel() {
  static const std::vector<MenuNode> bar = BuildMenuBar();
  return bar;
}

// Gives nullptr for an unknown name, so callers must check before dereferencing.
const MenuNode* FindMenuNode(std::string_view name) { return FindIn(MenuBarModel(), name); }

CommandOutcome RunMenuCommandWithOutcome(const MenuNode& item, WorkbenchState& state, UiPort& port) {
  CommandOutcome outcome;
  switch (item.command) {
    case MenuCommand::None:
    case MenuCommand::Exit:
    case MenuCommand::Explore:
    case MenuCommand::ApplyRecipe:
    case MenuCommand::CopySourceRecipe:
    case MenuCommand::CopyTargetRecipe:
    case MenuCommand::Help:
    case MenuCommand::About:
    case MenuCommand::ViewBytes:
    case MenuCommand::ViewChain:
    case MenuCommand::LogarithmicGraph:
    case MenuCommand::NextDifference:
    case MenuCommand::PreviousDifference:
      break;
    case MenuCommand::Open:
      outcome.done = CommandOpen(state, port);
      break;
    case MenuCommand::Save:
      outcome.done = CommandSave(state, port);
      break;
    case MenuCommand::Replace:
      outcome.done = CommandReplaceSourceWithTarget(state, port);
      break;
    case MenuCommand::AutoDecode: {
      const AutoDecodeOutcome chain = CommandAutoDecode(state, port);
      outcome.decodeSteps = chain.cancelled ? 0 : chain.goodSteps;
      outcome.done = outcome.decodeSteps > 0;
      break;
    }
    case MenuCommand::Compare:
      outcome.done = CommandCompare(state, port) != CompareOutcome::TargetEmpty;
      break;
    case MenuCommand::Restore:
      outcome.done = CommandRestoreOriginalSource(state, port);
      break;
    case MenuCommand::CRCAdd:
      outcome.done = CommandCRCAdd(state, port);
      break;
    case MenuCommand::CRCCheck:
      outcome.done = CommandCRCCheck(state, port);
      break;
    case MenuCommand::CRCGet:
      outcome.done = CommandCRCGet(state, port);
      break;
    case MenuCommand::CRCRemove:
      outcome.done = CommandCRCRemove(state, port);
      break;
    case MenuCommand::Encode:
      outcome.done = EncodeSource(state, port, *item.method);
      break;
    case MenuCommand::Decode:
      outcome.done = DecodeSource(state, port, *item.method);
      break;
  }
  return outcome;
}

// Supplies only the question; the caller shows it and acts on the answer, as the Exit command
// itself merely requests a close.
Message ExitQuestion() {
  return {"Are you want to exit program ?\r\n\r\nOK to exit", "Exit", MessageIcon::Information,
          MessageButtons::OkCancel};
}

}  // namespace zelvo
