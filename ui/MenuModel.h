// The menu bar of the workbench as data: one tree from which the window builds its
// menus, and the dispatch of every item to its command. No Qt here, so the tree
// and the commands are tested without a display.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "workbench/UiPort.h"
#include "workbench/Workbench.h"
#include "workbench/MethodTable.h"

namespace zelvo {

enum class MenuCommand {
  None,  // no action (separators, the items of submenus that have no method)
  Open,
  Save,
  Exit,
  Replace,
  AutoDecode,
  Compare,
  Restore,
  Explore,  // the Explore window: every method on a copy of the Source
  ApplyRecipe,       // the recipe dialog, then every step of the recipe over the Source into the Target
  CopySourceRecipe,  // the chain that made the Source, as recipe text on the clipboard
  CopyTargetRecipe,  // the same of the Target
  CRCAdd,
  CRCCheck,
  CRCGet,
  CRCRemove,
  Help,
  About,
  Encode,  // the encode pipeline of `method`
  Decode,  // the decode pipeline of `method`
  ViewBytes,
  ViewChain,         // the chain panel of the Source: its steps, undo of Replace, recipes
  LogarithmicGraph,  // the graphs' scale, a checkable item
  NextDifference,
  PreviousDifference,
};

struct MenuNode {
  enum class Kind { Menu, Item, Separator };
  Kind kind = Kind::Item;
  std::string name;      // object name: "mnuFileOpen", "mnuCompressRLE"
  std::string caption;   // stored caption: "&" marks the access key, "&&" shows one "&"
  std::string shortcut;  // portable key text ("Ctrl+O", "F1"), empty for none
  bool enabled = true;   // a disabled submenu cannot be opened
  bool checkable = false;  // an item that shows a setting by its check mark
  MenuCommand command = MenuCommand::None;
  const MethodRow* method = nullptr;  // Encode and Decode: the row of the method table they run
  std::vector<MenuNode> children;
};

// The top-level menus, left to right, each with its items and submenus in order.
const std::vector<MenuNode>& MenuBarModel();

// The node of an object name anywhere in the tree, or nullptr.
const MenuNode* FindMenuNode(std::string_view name);

// What a command did, for a window that says where its buffers came from.
struct CommandOutcome {
  bool done = false;    // the command did its job (its own success flag)
  int decodeSteps = 0;  // automatic decoding: the steps that decoded
};
// Runs the command of a menu item over the workbench state. The items the window
// handles itself (Exit, Explore, the recipe items, Help, About and the View
// items, the graphs' scale among them) do nothing here.
CommandOutcome RunMenuCommandWithOutcome(const MenuNode& item, WorkbenchState& state, UiPort& port);

// The submenu of File that the window fills with the files opened last.
inline constexpr const char* kRecentFilesMenu = "mnuFileRecent";

// The question asked before the window closes, whichever way the close was asked.
Message ExitQuestion();

}  // namespace zelvo
