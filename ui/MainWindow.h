// The workbench window: the Source pane above, the Target pane below, the menu
// bar built from the menu model, and the workbench state of the whole run.
#pragma once

#include <QMainWindow>
#include <array>
#include <map>
#include <string>

#include "workbench/ContentStatistics.h"
#include "workbench/Workbench.h"
#include "ui/MenuModel.h"
#include "ui/QtPort.h"

class QAction;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;

namespace zelvo {

class FrequencyGraph;
class AboutWindow;
class HelpWindow;

// Twips (1/1440 inch) of the window's layout to pixels: 15 twips make one pixel.
constexpr int TwipsToPixels(int twips) { return twips / 15; }

// The text under each graph: the values 0, 128 and 255 and the word ASCII.
inline constexpr const char* kRulerText =
    " 0             ASCII                 128                                    255";

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  WorkbenchState& State() { return state_; }
  QtPort& Port() { return port_; }
  // The statistics that the last refresh of either pane computed.
  const ContentStatistics& Statistics() const { return stats_; }

  // Recounts the buffer of pane 0 (Source) or 1 (Target) and redraws that pane.
  void ShowContentGraphic(int pane);
  void SetElapsedText(const QString& text);
  void SetLengthText(int pane, const QString& text);

  // The action or submenu with this object name, or nullptr.
  QAction* Action(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;

  // True while a menu command runs; other commands are refused meanwhile.
  bool IsBusy() const { return busy_; }

  // The About window that Help > About shows (the start-up splash hands it over).
  void SetAboutWindow(AboutWindow* about) { about_ = about; }
  AboutWindow* About();
  HelpWindow* Help();

 protected:
  void closeEvent(QCloseEvent* event) override;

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
    QListWidget* listASCII = nullptr;
    QListWidget* listSortedFreq = nullptr;
    QFrame* line1 = nullptr;
  };

  void BuildPanes();
  void BuildMenus();
  void AddMenuNode(QWidget* parentMenu, const MenuNode& node);
  void RunMenuItem(const MenuNode& item);

  WorkbenchState state_;
  QtPort port_;
  ContentStatistics stats_;
  std::array<Pane, 2> panes_;
  std::array<QLabel*, 2> lblFreq_{};  // element 1 in the upper pane, element 0 in the lower
  QLabel* label5_ = nullptr;
  QLabel* lblElapsedTime_ = nullptr;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  AboutWindow* about_ = nullptr;
  AboutWindow* ownAbout_ = nullptr;
  HelpWindow* help_ = nullptr;
  bool busy_ = false;
};

}  // namespace zelvo
