// The chain panel (View > Chain Panel): a dock of the main window that lists the
// layers the Source is made of, read from its format tags and parameter headers
// (RecipeOfTagged), outermost first, with every layer the pane's tag line leaves
// out behind its "▸ …"; the undo and redo of Replace Source With Target (the
// window's ReplaceHistory); and the recipe of the chain: copy, apply, save, load,
// run on another file, and Explore from the Source as it is.
//
// The panel reads the Source only while no command runs and only while it is
// shown; the window calls Refresh() after every command.
#pragma once

#include <QDockWidget>
#include <vector>

#include "workbench/MethodStep.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace zelvo {

class MainWindow;

// The chain line of a recipe, outermost layer first: "xz ▸ transpose:2 ▸ delta:2",
// or "no format tag" for an empty recipe. `recipe` is innermost first, as
// BufferRecipe holds it.
QString ChainLine(const Recipe& recipe);

class ChainPanel : public QDockWidget {
  Q_OBJECT

 public:
  explicit ChainPanel(MainWindow& window);

  // Reads the Source's chain again and the state of the history.
  void Refresh();

  // What the panel shows: the chain line, the layers (outermost first), the
  // words on how far the reading went, and the history's line.
  QString ChainText() const;
  QStringList Layers() const;
  QString ReadingText() const;
  QString HistoryText() const;
  // The Source's chain as the recipe Apply takes (innermost step first); empty
  // when the Source has no format tag or a layer's step cannot be applied.
  const std::vector<MethodStep>& Steps() const { return steps_; }

  QPushButton* UndoButton() const { return undo_; }
  QPushButton* RedoButton() const { return redo_; }

 private:
  void SaveRecipe();
  void LoadRecipe();
  void RunOnAnotherFile();

  MainWindow& window_;
  QLabel* chain_ = nullptr;
  QListWidget* layers_ = nullptr;
  QLabel* reading_ = nullptr;
  QLabel* history_ = nullptr;
  QPushButton* undo_ = nullptr;
  QPushButton* redo_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* apply_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* load_ = nullptr;
  QPushButton* another_ = nullptr;
  QPushButton* explore_ = nullptr;
  QString recipeText_;
  std::vector<MethodStep> steps_;
};

}  // namespace zelvo
