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
#include <string>
#include <thread>

#include "workbench/ContentStatistics.h"
#include "workbench/Workbench.h"
#include "ui/MenuModel.h"
#include "ui/QtPort.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QProgressBar;
class QScrollArea;
class QTimer;
class QToolButton;

namespace zelvo {

class FrequencyGraph;
class AboutWindow;
class ExploreWindow;
class BytesWindow;
class HelpWindow;
class StatisticsList;
enum class GraphScale;

// Twips (1/1440 inch) of the window's layout to pixels: 15 twips make one pixel.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

// The text under each graph: the values 0, 128 and 255 and the word ASCII.
inline constexpr const char* kRulerText =
    " 0             ASCII                 128                                    255";

// Everything a pane shows of its buffer, counted on whichever thread ran the command.
struct PaneFigures {
  ContentStatistics stats;
  std::int32_t length = 0;
  std::int32_t originalSize = 0;
  double entropy = 0;    // bits per byte
  std::string tagChain;  // "ZLib ▸ RLE ▸ …"
};
PaneFigures CountPaneFigures(const ByteString& buffer, std::int32_t originalSize, const ProgressFn& progress = {});

// The size the window opens at: the classic size where it fits in the screen's
// free area with the window's frame, otherwise as large as fits there, never
// below the window's minimum.
QSize OpeningSize(QSize classic, QSize minimum, QRect available, QMargins frame);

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

  // Recounts the buffer of pane 0 (Source) or 1 (Target) and redraws that pane,
  // on the calling (window) thread.
  void ShowContentGraphic(int pane);
  // Redraws a pane from figures counted elsewhere.
  void ShowPaneFigures(int pane, const PaneFigures& figures);
  void SetElapsedText(const QString& text);
  void SetLengthText(int pane, const QString& text);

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

  // True while a command runs; other commands are refused meanwhile.
  bool IsBusy() const { return busy_; }
  // Asks the running command to stop (Esc, the Cancel button).
  void CancelCommand();
  // The status bar's text.
  QString StatusText() const;
  // Where the buffer of a pane came from, as its information line says it.
  QString OriginText(int pane) const;
  QString InfoText(int pane) const;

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
  // The Bytes view (View > Bytes), made when first asked for; it follows every
  // command through commandFinished().
  BytesWindow* BytesView();

 signals:
  // A command has changed the buffer of pane 0 (Source) or 1 (Target).
  void buffersChanged(int pane);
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
  struct Pane {
    QLabel* label1 = nullptr;
    QLabel* lblLength = nullptr;
    QLabel* label2 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* label4 = nullptr;
    QLabel* lblHighest = nullptr;
    QLabel* lblMiddle = nullptr;
    QLabel* lblLowest = nullptr;
    FrequencyGraph* picGraphic = nullptr;
    StatisticsList* listASCII = nullptr;
    StatisticsList* listSortedFreq = nullptr;
    QFrame* line1 = nullptr;
    QLabel* info = nullptr;  // where the buffer came from, its tags and its entropy
  };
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
  void UpdateInfo(int pane);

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

  WorkbenchState state_;
  QtPort port_;
  ContentStatistics stats_;
  std::array<Pane, 2> panes_;
  std::array<Origin, 2> origins_;
  std::array<QLabel*, 2> lblFreq_{};  // element 1 in the upper pane, element 0 in the lower
  QLabel* label5_ = nullptr;
  QLabel* lblElapsedTime_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* client_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  AboutWindow* about_ = nullptr;
  AboutWindow* ownAbout_ = nullptr;
  HelpWindow* help_ = nullptr;
  ExploreWindow* explore_ = nullptr;
  BytesWindow* bytes_ = nullptr;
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
  std::chrono::steady_clock::time_point refusedUntil_{};
};

}  // namespace zelvo
