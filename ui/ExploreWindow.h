// The Explore window: every method (and "none") on a copy of the Source, before
// the back-ends chosen with their levels, on worker threads so that the main
// window stays responsive. A table that fills in as rows finish, a bar chart of
// the final sizes with the "none" baseline, progress and Cancel, Export CSV, and
// a double-click that runs the row's method on the Source as its menu item does.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "workbench/Explore.h"
#include "workbench/StackSearch.h"

class QChartView;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace zelvo {

class ExploreWindow : public QWidget {
  Q_OBJECT

 public:
  // What the window needs of the workbench: a copy of the Source (null while the
  // Source cannot be read, as when a command runs) with the file's name, and a
  // way to run a menu item of the main window by its object name.
  struct Workbench {
    std::function<std::shared_ptr<const Bytes>()> copySource;
    std::function<std::string()> fileName;
    std::function<void(const std::string& actionName)> runMenuItem;
    // Puts bytes in the Target as a command would, with the words that say where
    // they came from (false when it cannot now).
    std::function<bool(Bytes bytes, const QString& origin)> putTarget;
  };

  explicit ExploreWindow(Workbench workbench, QWidget* parent = nullptr);
  ~ExploreWindow() override;

  // Starts a run over a fresh copy of the Source (a run in progress is cancelled first).
  void Start();
  void Cancel();
  bool IsRunning() const { return worker_.joinable() && !finished_; }
  // The CSV text of the rows, as `zelvo bench --csv` writes it.
  std::string CsvText() const;
  bool ExportCsvTo(const std::string& path);

  const std::vector<ExploreRow>& Rows() const { return rows_; }

  // "Search stacks": the stack search before the first back-end chosen.
  void StartSearch();
  bool IsSearching() const { return searchWorker_.joinable() && !searchFinished_; }
  const SearchResult& LastSearch() const { return searchResult_; }
  // Puts the winning chain's output (of the Source the search ran on) in the Target.
  bool ApplyWinner();
  std::vector<BackendSpec> ChosenBackends() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct BackendChoice {
    QCheckBox* use = nullptr;
    QSpinBox* level = nullptr;
    QCheckBox* extreme = nullptr;  // xz only
  };

  void BuildControls();
  void RowDone(std::size_t index, const ExploreRow& row);
  void Progress(const ExploreProgress& progress);
  void Finished(bool cancelled);
  void FillTableRow(int tableRow, const ExploreRow& row);
  void RefreshChart();
  void ApplyRow(int tableRow);
  void StopWorker();
  void AskExportCsv();
  void SearchConfirmed(const SearchCandidate& candidate);
  void SearchFinished(SearchResult result, Bytes winnerOutput);
  void StopSearch();

  Workbench workbench_;
  std::vector<BackendChoice> choices_;
  QCheckBox* sizesOnly_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* export_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* status_ = nullptr;
  QTableWidget* table_ = nullptr;
  QChartView* chart_ = nullptr;

  // The run shown: its settings, rows (by candidate), and the source's size.
  ExploreSettings settings_;
  std::vector<ExploreRow> rows_;
  std::size_t sourceSize_ = 0;
  std::string fileName_;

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
  std::thread searchWorker_;
  std::shared_ptr<std::atomic<bool>> searchCancel_;
  bool searchFinished_ = true;
};

}  // namespace zelvo
