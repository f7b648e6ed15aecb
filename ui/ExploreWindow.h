// The Explore window: every method (and "none") on a copy of the Source, before
// the back-ends chosen with their levels, on worker threads so that the main
// window stays responsive. Rows appear and re-sort as each finishes; a bar
// chart of the final sizes from zero with "none" marked, a map of size against
// speed with its frontier and a trade-off knob that re-ranks the table, one
// progress bar with the time left, Cancel, Export CSV, and Apply (or a
// double-click) that puts exactly the row's recipe output in the Target. The
// window names the file its results are for and marks them stale once the
// Source changes. Speeds are measured on demand after the sizes.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QElapsedTimer>

#include "workbench/Explore.h"
#include "workbench/StackSearch.h"

class QChartView;
class QCheckBox;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace zelvo {

class ExploreWindow : public QWidget {
  Q_OBJECT

 public:
  // What the window needs of the workbench: a copy of the Source (null while the
  // Source cannot be read, as when a command runs) with the file's name, and the
  // ways a result goes into the Target.
  struct Workbench {
    std::function<std::shared_ptr<const Bytes>()> copySource;
    std::function<std::string()> fileName;
    // Runs the steps over the Source into the Target as Apply Recipe does, with
    // its Elapsed, status and provenance (false when refused, as when busy).
    std::function<bool(std::vector<MethodStep> steps)> applyRecipe;
    // Puts bytes in the Target as a command would, with the words that say where
    // they came from (false when it cannot now).
    std::function<bool(Bytes bytes, const QString& origin)> putTarget;
    // Called on the worker thread before each finished row is shown (tests slow
    // a run with it to watch the rows arrive).
    std::function<void()> beforeRow;
  };

  explicit ExploreWindow(Workbench workbench, QWidget* parent = nullptr);
  ~ExploreWindow() override;

  // Starts a run over a fresh copy of the Source (a run in progress is cancelled first).
  void Start();
  // The speeds of the rows shown, on the Source they were measured on.
  bool MeasureSpeeds();
  void Cancel();
  bool IsRunning() const { return worker_.joinable() && !finished_; }
  // The CSV text of the rows in the table's current order, as `zelvo bench --csv` writes a row.
  std::string CsvText() const;
  // Writes the CSV; a path without an extension gets ".csv".
  bool ExportCsvTo(const std::string& path);
  static std::string CsvPath(const std::string& path);

  const std::vector<ExploreRow>& Rows() const { return rows_; }

  // Puts the recipe of the table's row `tableRow` (as the table is sorted now)
  // in the Target: "none" the Source as it is, any other its steps over the
  // Source. False when refused (stale results, a command running).
  bool ApplyRow(int tableRow);
  // The Source has changed: the results shown are for another buffer.
  void SourceChanged();
  bool IsStale() const { return stale_; }
  bool IsSearchStale() const { return searchStale_; }
  // The trade-off knob, 0 (smallest first) to 100 (fastest first).
  void SetTradeOff(int knob);

  // "Search stacks": the stack search before the first back-end chosen.
  void StartSearch();
  bool IsSearching() const { return searchWorker_.joinable() && !searchFinished_; }
  const SearchResult& LastSearch() const { return searchResult_; }
  // Puts the winning chain's output (of the Source the search ran on) in the Target.
  bool ApplyWinner();
  std::vector<BackendSpec> ChosenBackends() const;

  // The dock the panel is shown in. Closing the dock, floating or docked,
  // stops the runs as closing the panel's own window does; the panel's dock
  // button calls `setDocked` with the state asked for and names the other
  // state as the dock changes.
  void AttachDock(QDockWidget* dock, std::function<void(bool docked)> setDocked);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct BackendChoice {
    QCheckBox* use = nullptr;
    QSpinBox* level = nullptr;
    QCheckBox* extreme = nullptr;  // xz only
  };

  void BuildControls();
  QWidget* BuildMapTab();
  QWidget* BuildSearchTab();
  void RunWorker(std::function<ExploreResult(const ExploreObserver&, const std::atomic<bool>&)> run);
  void RowDone(std::size_t index, const ExploreRow& row);
  void Progress(const ExploreProgress& progress);
  void Finished(bool cancelled);
  void FillTableRow(int tableRow, const ExploreRow& row);
  void UpdateColumns();
  void RefreshLater();
  void RefreshChart();
  bool WantsTwoLines(int widest) const;
  void RefreshMap();
  void Rerank();
  void SelectCandidate(std::size_t index);
  bool ApplyCandidate(const ExploreCandidate& candidate, const QString& sizes, bool fromSearch);
  void StopWorker();
  void AskExportCsv();
  void SearchConfirmed(const SearchCandidate& candidate);
  void SearchFinished(SearchResult result, Bytes winnerOutput);
  void StopSearch();
  void ResetProgress();
  void ShowApplicable();
  // Cancels the run and the search and waits for both, the panel left as a cancel leaves it.
  void StopForClose();
  void ShowDockState();

  Workbench workbench_;
  std::vector<BackendChoice> choices_;
  QCheckBox* sizesOnly_ = nullptr;
  QDoubleSpinBox* minTime_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* measure_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* applyRow_ = nullptr;
  QPushButton* dockToggle_ = nullptr;
  QDockWidget* dock_ = nullptr;
  std::function<void(bool docked)> setDocked_;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* file_ = nullptr;
  QLabel* staleLabel_ = nullptr;
  QTableWidget* table_ = nullptr;
  QTabWidget* views_ = nullptr;
  QChartView* chart_ = nullptr;
  QScrollArea* barsArea_ = nullptr;
  int widestLabel_ = 0;         // of the bar labels on one line, in pixels
  bool twoLineLabels_ = false;  // the labels as drawn
  QChartView* map_ = nullptr;
  int mapWidth_ = 0;  // the map's width when its speed labels were spaced (0: no speeds drawn)
  QComboBox* mapAxis_ = nullptr;
  QSlider* tradeOff_ = nullptr;
  QTimer* refresh_ = nullptr;
  // The rows behind each series of the map, by point.
  std::map<const QObject*, std::vector<std::size_t>> mapRows_;

  // The run shown: its settings, rows (by candidate), and the Source they are for.
  ExploreSettings settings_;
  std::vector<ExploreRow> rows_;
  std::shared_ptr<const Bytes> runSource_;
  std::size_t sourceSize_ = 0;
  std::string fileName_;
  bool stale_ = false;        // the rows are of another Source
  bool searchStale_ = false;  // the search's results are
  // The share of the progress bar the sizes phase takes, and the run's clock.
  double sizesShare_ = 1;
  bool measuringSpeeds_ = false;
  QElapsedTimer clock_;

  std::thread worker_;
  std::shared_ptr<std::atomic<bool>> cancelFlag_;
  bool finished_ = true;

  QSpinBox* depth_ = nullptr;
  QSpinBox* beam_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* apply_ = nullptr;
  QLabel* searchStatus_ = nullptr;
  QTableWidget* searchTable_ = nullptr;
  SearchResult searchResult_;
  Bytes winnerOutput_;
  std::shared_ptr<const Bytes> searchSource_;
  std::thread searchWorker_;
  std::shared_ptr<std::atomic<bool>> searchCancel_;
  bool searchFinished_ = true;
};

}  // namespace zelvo
