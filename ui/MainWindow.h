// The workbench window: the Source pane above, the Target pane below, the menu
// bar built from the menu model, a status bar for the command that runs, and the
// workbench state of the whole run.
//
// Every command that works on the buffers runs on a worker thread; the window
// keeps repainting meanwhile. One command runs at a time: a menu command given
// meanwhile is not run and the status bar says so. Esc or the status bar's
// Cancel button stop a command that can stop, leaving the buffers as they were.
#pragma once

#include <QMainWindow>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "workbench/ContentStatistics.h"
#include "workbench/MethodStep.h"
#include "workbench/ReplaceHistory.h"
#include "workbench/Workbench.h"
#include "ui/BufferPane.h"
#include "ui/MenuModel.h"
#include "ui/QtPort.h"

class QAction;
class QDockWidget;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;
class QTimer;
class QToolButton;

namespace zelvo {

class AboutWindow;
class ExploreWindow;
class BytesWindow;
class ChainPanel;
class HelpWindow;

// The size the window opens at: the classic size where it fits in the screen's
// free area with the window's frame, otherwise as large as fits there, never
// below the window's minimum.
QSize OpeningSize(QSize classic, QSize minimum, QRect available, QMargins frame);

// Where a floating panel at least `least` pixels wide goes beside a window
// whose frame is `window`, on a screen whose free area is `room`. A floating
// panel stays above its window, so it never covers it: it takes the side with
// more room (up to 1000 pixels wide, up to 900 tall, on the screen); where
// neither side has `least`, the window goes to the screen's left edge first
// (`windowAt`, when `movable`); where even that leaves too little, `dock` says
// the panel belongs in the window's side.
struct PanelPlace {
  std::optional<QPoint> windowAt;
  QRect panel;
  bool dock = false;
};
PanelPlace PlaceBeside(QRect room, QRect window, int least, bool movable);

// The name of a menu item's command as the status bar shows it: "ZLib Compress",
// "Replace Source With Target", "CRC32 Add".
QString CommandName(const MenuNode& item);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The buffers; while a command runs they belong to its worker.
  WorkbenchState& State() { return state_; }
  QtPort& Port() { return port_; }
  // The statistics that the last refresh of either pane showed.
  const ContentStatistics& Statistics() const { return stats_; }

  // Recounts the buffer of a pane and redraws that pane, on the calling (window) thread.
  void ShowContentGraphic(Pane pane);
  // Redraws a pane from figures counted elsewhere.
  void ShowPaneFigures(Pane pane, const PaneFigures& figures);
  void SetElapsedText(const QString& text);
  void SetLengthText(Pane pane, const QString& text);

  // The action or submenu with this object name, or nullptr.
  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;

  // Runs a menu item's command as its menu entry does. Returns false when it was
  // refused because another command runs.
  bool RunCommand(const MenuNode& item);
  // Opens a file into the Source with Open's checks and messages (a drop, a
  // recent file, the command line). Returns false when refused as busy.
  bool OpenFile(const QString& path);
  // Opens `path` as OpenFile does once the window is on the screen (at once when it
  // is already), so that a message of Open stands over the window, not where the
  // window was before the window manager placed it.
  void OpenFileWhenShown(const QString& path);

  // Command > Apply Recipe once its dialog has given the steps: every step over
  // the Source in turn on the worker (EncodeSourceChain), the result in the
  // Target, the Source unchanged. Returns false when refused as busy.
  bool ApplyRecipe(std::vector<MethodStep> steps);
  // Copy Source Recipe / Copy Target Recipe: the chain that made the pane's
  // buffer (RecipeOfTagged), as recipe text on the clipboard; the status line
  // says what was copied, or why nothing was. True when text was copied.
  bool CopyRecipe(Pane pane);

  // Command > Apply Recipe with the recipe of a recipe file in its field (the
  // dialog says why when the file is refused). False when refused as busy.
  bool ApplyRecipeFile(const QString& path);
  // File > Open with its dialog and checks, then, once a file is open, Apply
  // Recipe of `steps` on it. False when refused as busy.
  bool OpenThenApply(std::vector<MethodStep> steps);

  // The undo of Replace Source With Target: every Replace keeps the buffers it
  // found (File > Open begins a new history). Undo and Redo put both buffers
  // back with their information lines; refused while a command runs. True when
  // there was a state to put back.
  const ReplaceHistory& History() const { return history_; }
  bool UndoReplace();
  bool RedoReplace();
  // What the history said when it last had to let states go, or empty.
  const QString& HistoryNotice() const { return historyNotice_; }

  // Shows a line in the status bar until the next command.
  void ShowStatusLine(const QString& text);

  // True while a command runs; other commands are refused meanwhile.
  bool IsBusy() const { return busy_; }
  // Asks the running command to stop (Esc, the Cancel button).
  void CancelCommand();
  // The status bar's text.
  QString StatusText() const;
  // Where the buffer of a pane came from, as its information line says it.
  QString OriginText(Pane pane) const;
  QString InfoText(Pane pane) const;

  // The files opened last, newest first (at most kMaxRecentFiles), kept in the settings.
  static constexpr int kMaxRecentFiles = 8;
  QStringList RecentFiles() const;
  void RememberDialogFolder(const QString& folder);

  // The About window that Help > About shows (the start-up splash hands it over).
  void SetAboutWindow(AboutWindow* about) { about_ = about; }
  AboutWindow* About();
  HelpWindow* Help();
  // The Explore window of Command > Explore All Methods (made on first use).
  ExploreWindow* Explore();
  // Shows the Explore panel beside the window (Command > Explore All Methods).
  void ShowExplore();
  // Docks the Explore panel into the window's right side, the window grown by
  // the panel's width where the screen has it, or floats it beside the window
  // again (the panel's dock button).
  void SetExploreDocked(bool docked);
  // The Bytes view (View > Bytes), made when first asked for; it follows every
  // command through commandFinished().
  BytesWindow* BytesView();
  // The chain panel (View > Chain Panel), a dock made hidden with the window.
  ChainPanel* Chain() const { return chain_; }

 signals:
  // A command has changed the buffer of a pane.
  void buffersChanged(zelvo::Pane pane);
  // The command that ran has ended (the window takes commands again).
  void commandFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a pane's information line knows.
  struct Origin {
    QString content;  // what the buffer holds: "ZLib Compress of Source"
    QString note;     // what the last command said of it: "refused: Target unchanged (still …)"
    QString tags;
    QString entropy;
  };

  void BuildPanes();
  void BuildMenus();
  void BuildStatusBar();
  void AddMenuNode(QWidget* parentMenu, const MenuNode& node);
  void LayoutPanes();
  void UpdateInfo(Pane pane);
  BufferPane& PaneWidget(Pane pane) const { return *panes_[IndexOf(pane)]; }
  Origin& OriginOf(Pane pane) { return origins_[IndexOf(pane)]; }
  const Origin& OriginOf(Pane pane) const { return origins_[IndexOf(pane)]; }

  // The encode item of a method with parameters: its dialog, then the step it
  // gives on the worker; Cancel runs nothing.
  bool EncodeWithDialog(const MenuNode& item);
  // The recipe dialog, then ApplyRecipe; Cancel runs nothing.
  bool ApplyRecipeWithDialog(const QString& recipeFile = QString());
  // Replace Source With Target, keeping the buffers it found in the history.
  bool ReplaceWithHistory(const MenuNode& item);
  bool StepHistory(bool undo);
  void NoteTrim(const HistoryTrim& trim);
  bool StartCommand(const QString& name, std::function<CommandOutcome()> work,
                    std::function<void(const CommandOutcome&)> finished);
  void FinishCommand(const CommandOutcome& outcome, const QString& error,
                     const std::function<void(const CommandOutcome&)>& finished);
  void NoteOrigins(const MenuNode& item, const CommandOutcome& outcome, bool cancelled);
  void UpdateStatus();
  void RefuseBusy();
  void AddRecentFile(const QString& path);
  void FillRecentMenu();
  void SetGraphScale(GraphScale scale);
  void FitToScreen();
  // Puts the floating Explore panel where PlaceBeside says. Where the screen is
  // too narrow for both, it docks the panel into the shown window if `mayDock`
  // (the panel's first showing), else floats it over the window's right part
  // (the user's own Float).
  void PlaceExplore(QDockWidget* dock, bool mayDock);

  WorkbenchState state_;
  QtPort port_;
  ContentStatistics stats_;
  std::array<BufferPane*, 2> panes_{};  // Source above, Target below
  std::array<Origin, 2> origins_;
  // The line under the menu bar and the line between the panes.
  QFrame* topLine_ = nullptr;
  QFrame* middleLine_ = nullptr;
  QLabel* elapsedCaption_ = nullptr;  // "Elapsed(seconds):", in the Target's header row
  QLabel* elapsedTime_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* client_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  AboutWindow* about_ = nullptr;
  AboutWindow* ownAbout_ = nullptr;
  HelpWindow* help_ = nullptr;
  ExploreWindow* explore_ = nullptr;
  QSize grownForExplore_{0, 0};  // what the window took on to hold the docked panel
  BytesWindow* bytes_ = nullptr;
  ChainPanel* chain_ = nullptr;
  ReplaceHistory history_;
  QString historyNotice_;
  bool fittedToScreen_ = false;
  QString openWhenShown_;

  // The command that runs.
  bool busy_ = false;
  std::shared_ptr<CommandJob> job_;
  std::thread worker_;
  bool exitAfterCommand_ = false;
  bool exitConfirmed_ = false;
  QLabel* statusText_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QToolButton* cancelButton_ = nullptr;
  QTimer* statusTimer_ = nullptr;
  QString lastStatus_;
  QString appliedRecipe_;  // the recipe of the Apply Recipe that runs, for the Target's information line
  std::chrono::steady_clock::time_point refusedUntil_{};
};

}  // namespace zelvo
