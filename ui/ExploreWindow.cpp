#include "ui/ExploreWindow.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/Fonts.h"
#include "ui/FrequencyGraph.h"
#include "workbench/ExploreTable.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

struct BackendOffer {
  const char* name;
  int minLevel;
  int maxLevel;
  int level;
  bool chosen;
};

// The back-ends offered, each at the level a user of it would try first.
constexpr BackendOffer kOffers[] = {
    {"zlib", 1, 9, 9, true},       {"libdeflate", 1, 12, 12, false}, {"zstd", 1, 22, 19, false},
    {"xz", 0, 9, 6, false},        {"brotli", 0, 11, 11, false},
};

// The columns of the window's table: names from the CSV's, per back-end three.
const char* const kFixedColumns[] = {"candidate", "types", "tagged", "ratio", "accepted", "encode_mb_s",
                                     "decode_mb_s", "round_trip"};
const char* const kFixedCaptions[] = {"Candidate", "Types", "Tagged", "Ratio", "Accepted", "Encode MB/s",
                                      "Decode MB/s", "Round trip"};

// A back-end's name as the last word of a camelCase object name: "xz" makes "Xz".
QString Capitalized(const char* name) {
  QString word = QString::fromLatin1(name);
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}

constexpr int kCandidateRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole + 2;

// A cell that sorts by its value rather than its text; cells without a value
// go last whichever way the column is sorted.
class SortItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(kSortRole);
    const QVariant b = other.data(kSortRole);
    const bool ascending =
        tableWidget() == nullptr || tableWidget()->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
    if (!a.isValid() || !b.isValid()) return ascending ? a.isValid() && !b.isValid() : !a.isValid() && b.isValid();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) return a.toString() < b.toString();
    return a.toDouble() < b.toDouble();
  }
};

}  // namespace

ExploreWindow::ExploreWindow(Workbench workbench, QWidget* parent)
    : QWidget(parent, Qt::Window), workbench_(std::move(workbench)) {
  setObjectName(QStringLiteral("ExploreWindow"));
  setWindowTitle(QStringLiteral("Explore All Methods"));
  setWindowIcon(WorkbenchIcon());
  BuildControls();
  resize(1100, 980);
}

ExploreWindow::~ExploreWindow() {
  StopWorker();
  StopSearch();
}

void ExploreWindow::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* backends = new QGroupBox(QStringLiteral("Back-ends (compressors after each candidate)"), this);
  backends->setObjectName(QStringLiteral("exploreBackends"));
  auto* grid = new QGridLayout(backends);
  int column = 0;
  for (const BackendOffer& offer : kOffers) {
    BackendChoice choice;
    choice.use = new QCheckBox(QString::fromLatin1(offer.name), backends);
    choice.use->setObjectName(QStringLiteral("exploreBackend") + Capitalized(offer.name));
    choice.use->setChecked(offer.chosen);
    choice.level = new QSpinBox(backends);
    choice.level->setObjectName(QStringLiteral("exploreLevel") + Capitalized(offer.name));
    choice.level->setRange(offer.minLevel, offer.maxLevel);
    choice.level->setValue(offer.level);
    choice.level->setPrefix(QStringLiteral("level "));
    grid->addWidget(choice.use, 0, column);
    grid->addWidget(choice.level, 1, column);
    if (std::string_view(offer.name) == "xz") {
      choice.extreme = new QCheckBox(QStringLiteral("extreme"), backends);
      choice.extreme->setObjectName(QStringLiteral("exploreExtremeXz"));
      grid->addWidget(choice.extreme, 2, column);
    }
    choices_.push_back(choice);
    ++column;
  }
  layout->addWidget(backends);

  auto* controls = new QHBoxLayout();
  sizesOnly_ = new QCheckBox(QStringLiteral("Sizes only"), this);
  sizesOnly_->setObjectName(QStringLiteral("exploreSizesOnly"));
  sizesOnly_->setToolTip(QStringLiteral("Skip the timed runs that follow the sizes"));
  start_ = new QPushButton(QStringLiteral("&Start"), this);
  start_->setObjectName(QStringLiteral("exploreStart"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("exploreCancel"));
  cancel_->setEnabled(false);
  export_ = new QPushButton(QStringLiteral("Export CSV\u2026"), this);
  export_->setObjectName(QStringLiteral("exploreExportCsv"));
  export_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("exploreProgress"));
  progress_->setRange(0, 1);
  progress_->setValue(0);
  status_ = new QLabel(QStringLiteral("Choose the back-ends, then Start."), this);
  status_->setObjectName(QStringLiteral("exploreStatus"));
  controls->addWidget(sizesOnly_);
  controls->addWidget(start_);
  controls->addWidget(cancel_);
  controls->addWidget(export_);
  controls->addWidget(progress_, 1);
  layout->addLayout(controls);
  layout->addWidget(status_);

  auto* split = new QSplitter(Qt::Vertical, this);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("exploreTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setToolTip(QStringLiteral("Double-click a row to run its method on the Source"));
  chart_ = new QChartView(this);
  chart_->setObjectName(QStringLiteral("exploreChart"));
  chart_->setRenderHint(QPainter::Antialiasing);
  chart_->setMinimumHeight(340);
  split->addWidget(table_);
  split->addWidget(chart_);

  // Search stacks: depth, beam and the first back-end chosen above.
  auto* searchBox = new QGroupBox(QStringLiteral("Search stacks (before the first back-end chosen)"), this);
  searchBox->setObjectName(QStringLiteral("exploreSearch"));
  auto* searchLayout = new QVBoxLayout(searchBox);
  auto* searchControls = new QHBoxLayout();
  depth_ = new QSpinBox(searchBox);
  depth_->setObjectName(QStringLiteral("searchDepth"));
  depth_->setRange(1, 6);
  depth_->setValue(3);
  depth_->setPrefix(QStringLiteral("depth "));
  beam_ = new QSpinBox(searchBox);
  beam_->setObjectName(QStringLiteral("searchBeam"));
  beam_->setRange(1, 32);
  beam_->setValue(4);
  beam_->setPrefix(QStringLiteral("beam "));
  search_ = new QPushButton(QStringLiteral("Searc&h"), searchBox);
  search_->setObjectName(QStringLiteral("searchStart"));
  apply_ = new QPushButton(QStringLiteral("&Apply"), searchBox);
  apply_->setObjectName(QStringLiteral("searchApply"));
  apply_->setToolTip(QStringLiteral("Put the winning chain's output in the Target; the Source stays as it is"));
  apply_->setEnabled(false);
  searchStatus_ = new QLabel(searchBox);
  searchStatus_->setObjectName(QStringLiteral("searchStatus"));
  searchControls->addWidget(depth_);
  searchControls->addWidget(beam_);
  searchControls->addWidget(search_);
  searchControls->addWidget(apply_);
  searchControls->addWidget(searchStatus_, 1);
  searchLayout->addLayout(searchControls);
  searchTable_ = new QTableWidget(searchBox);
  searchTable_->setObjectName(QStringLiteral("searchTable"));
  searchTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  searchTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  searchTable_->verticalHeader()->setVisible(false);
  searchTable_->verticalHeader()->setDefaultSectionSize(searchTable_->fontMetrics().height() + 6);
  searchTable_->setColumnCount(6);
  searchTable_->setHorizontalHeaderLabels({QStringLiteral("Stack"), QStringLiteral("Final size"),
                                           QStringLiteral("vs none"), QStringLiteral("vs best single"),
                                           QStringLiteral("Proxy size"), QStringLiteral("Depth")});
  searchTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  searchLayout->addWidget(searchTable_);
  split->addWidget(searchBox);
  connect(search_, &QPushButton::clicked, this, [this] { StartSearch(); });
  connect(apply_, &QPushButton::clicked, this, [this] { ApplyWinner(); });
  split->setStretchFactor(0, 3);
  split->setStretchFactor(1, 3);
  split->setStretchFactor(2, 2);
  layout->addWidget(split, 1);

  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  // Esc cancels what runs, as it does in the main window.
  auto* escape = new QAction(this);
  escape->setObjectName(QStringLiteral("exploreCancelShortcut"));
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  connect(escape, &QAction::triggered, this, [this] {
    if (cancel_->isEnabled()) Cancel();
  });
  addAction(escape);
  cancel_->setToolTip(QStringLiteral("Esc"));
  connect(export_, &QPushButton::clicked, this, [this] { AskExportCsv(); });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ApplyRow(row); });
}

std::vector<BackendSpec> ExploreWindow::ChosenBackends() const {
  std::vector<BackendSpec> chosen;
  for (std::size_t i = 0; i < choices_.size(); ++i) {
    if (!choices_[i].use->isChecked()) continue;
    std::string name = std::string(kOffers[i].name) + ":" + std::to_string(choices_[i].level->value());
    if (choices_[i].extreme != nullptr && choices_[i].extreme->isChecked()) name += "e";
    if (auto choice = ParseBackend(name)) chosen.push_back(*choice);
  }
  return chosen;
}

void ExploreWindow::Start() {
  StopWorker();
  auto source = workbench_.copySource();
  if (!source) {
    status_->setText(QStringLiteral("A command is running in the main window: Start again when it is done."));
    return;
  }
  if (source->empty()) {
    status_->setText(QStringLiteral("Source is empty: open a file first."));
    return;
  }
  settings_ = ExploreSettings();
  settings_.candidates = CandidatesFor(*source);
  settings_.backends = ChosenBackends();
  settings_.sizesOnly = sizesOnly_->isChecked();
  sourceSize_ = source->size();
  fileName_ = workbench_.fileName ? workbench_.fileName() : std::string();
  rows_.clear();
  for (const auto& c : settings_.candidates) {
    ExploreRow row;
    row.candidate = c;
    row.backends.resize(settings_.backends.size());
    rows_.push_back(row);
  }

  // The table's columns for this run.
  QStringList captions;
  for (const char* caption : kFixedCaptions) captions << QString::fromLatin1(caption);
  for (const auto& b : settings_.backends) {
    const QString name = QString::fromStdString(b.name);
    captions << name << QStringLiteral("%1 vs none").arg(name) << QStringLiteral("%1 MB/s").arg(name);
  }
  captions << QStringLiteral("Reason");
  table_->setSortingEnabled(false);
  table_->clear();
  table_->setColumnCount(static_cast<int>(captions.size()));
  table_->setHorizontalHeaderLabels(captions);
  table_->setRowCount(static_cast<int>(rows_.size()));
  for (std::size_t i = 0; i < rows_.size(); ++i) FillTableRow(static_cast<int>(i), rows_[i]);
  table_->setSortingEnabled(true);
  table_->sortByColumn(settings_.backends.empty() ? 2 : static_cast<int>(std::size(kFixedColumns)), Qt::AscendingOrder);
  RefreshChart();

  progress_->setRange(0, 1);
  progress_->setValue(0);
  status_->setText(QStringLiteral("Sizes on all processors\u2026"));
  start_->setEnabled(false);
  cancel_->setEnabled(true);
  export_->setEnabled(false);

  // The worker owns its copy of the Source and reports back through queued
  // calls; a call from an earlier run (or after the window is gone) is dropped.
  cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
  finished_ = false;
  auto flag = cancelFlag_;
  const ExploreSettings settings = settings_;
  worker_ = std::thread([this, source, settings, flag] {
    ExploreObserver observer;
    observer.rowDone = [this, flag](std::size_t index, const ExploreRow& row) {
      QMetaObject::invokeMethod(this, [this, flag, index, row] {
        if (flag == cancelFlag_) RowDone(index, row);
      }, Qt::QueuedConnection);
    };
    observer.progress = [this, flag](const ExploreProgress& p) {
      QMetaObject::invokeMethod(this, [this, flag, p] {
        if (flag == cancelFlag_) Progress(p);
      }, Qt::QueuedConnection);
    };
    bool cancelled = true;
    try {
      cancelled = RunExplore(source, settings, observer, *flag).cancelled;
    } catch (const std::bad_alloc&) {
      const Message m = OutOfMemoryMessage("Explore All Methods");
      QMetaObject::invokeMethod(this, [this, m] {
        QMessageBox::critical(this, QString::fromStdString(m.title), QString::fromStdString(m.text));
      }, Qt::QueuedConnection);
    } catch (const std::length_error&) {
      const Message m = OutOfMemoryMessage("Explore All Methods");
      QMetaObject::invokeMethod(this, [this, m] {
        QMessageBox::critical(this, QString::fromStdString(m.title), QString::fromStdString(m.text));
      }, Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(this, [this, flag, cancelled] {
      if (flag == cancelFlag_) Finished(cancelled);
    }, Qt::QueuedConnection);
  });
}

void ExploreWindow::Cancel() {
  if (cancelFlag_) cancelFlag_->store(true);
  if (searchCancel_ && !searchFinished_) {
    searchCancel_->store(true);
    searchStatus_->setText(QStringLiteral("Cancelling\u2026"));
  }
  status_->setText(QStringLiteral("Cancelling\u2026"));
  cancel_->setEnabled(false);
}

void ExploreWindow::StopWorker() {
  if (cancelFlag_) cancelFlag_->store(true);
  if (worker_.joinable()) worker_.join();
  finished_ = true;
}

void ExploreWindow::closeEvent(QCloseEvent* event) {
  if (!finished_) {
    StopWorker();
    Finished(true);
  }
  if (!searchFinished_) StopSearch();
  event->accept();
}

void ExploreWindow::RowDone(std::size_t index, const ExploreRow& row) {
  if (index >= rows_.size()) return;
  rows_[index] = row;
  table_->setSortingEnabled(false);
  for (int r = 0; r < table_->rowCount(); ++r) {
    const QTableWidgetItem* item = table_->item(r, 0);
    if (item != nullptr && item->data(kCandidateRole).toULongLong() == index) {
      FillTableRow(r, row);
      break;
    }
  }
  // Every difference to "none" changes when the "none" row arrives.
  if (row.candidate.steps.empty()) {
    for (int r = 0; r < table_->rowCount(); ++r) {
      const QTableWidgetItem* item = table_->item(r, 0);
      if (item != nullptr) FillTableRow(r, rows_[item->data(kCandidateRole).toULongLong()]);
    }
  }
  table_->setSortingEnabled(true);
  RefreshChart();
}

void ExploreWindow::Progress(const ExploreProgress& p) {
  progress_->setRange(0, static_cast<int>(std::max<std::size_t>(1, p.total)));
  progress_->setValue(static_cast<int>(p.done));
  status_->setText(p.phase == ExplorePhase::Sizes
                       ? QStringLiteral("Sizes on all processors: %1 of %2").arg(p.done).arg(p.total)
                       : QStringLiteral("Speeds, one measurement at a time: %1 of %2").arg(p.done).arg(p.total));
}

void ExploreWindow::Finished(bool cancelled) {
  if (worker_.joinable()) worker_.join();
  finished_ = true;
  start_->setEnabled(true);
  cancel_->setEnabled(false);
  export_->setEnabled(true);
  status_->setText(cancelled ? QStringLiteral("Cancelled; the rows done so far are shown.")
                             : QStringLiteral("Done. Double-click a row to run its method on the Source."));
  if (!cancelled) progress_->setValue(progress_->maximum());
}

void ExploreWindow::FillTableRow(int tableRow, const ExploreRow& row) {
  const ExploreTable shape(fileName_, sourceSize_, settings_.backends);
  const ExploreRow* none = NoneRow(rows_);
  std::size_t index = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].candidate.name == row.candidate.name) index = i;
  std::vector<std::string> columns(std::begin(kFixedColumns), std::end(kFixedColumns));
  for (const auto& b : settings_.backends) {
    columns.push_back(b.name + "_size");
    columns.push_back(b.name + "_vs_none_pct");
    columns.push_back(b.name + "_mb_s");
  }
  auto put = [&](int col, const QString& text, const QVariant& key) {
    auto* item = new SortItem(text);
    item->setData(kSortRole, key);
    if (col == 0) item->setData(kCandidateRole, QVariant::fromValue<qulonglong>(index));
    if (key.typeId() == QMetaType::Double || key.typeId() == QMetaType::LongLong)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!row.reason.empty()) item->setToolTip(QString::fromStdString(row.reason));
    table_->setItem(tableRow, col, item);
  };
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const std::size_t column = *shape.ColumnIndex(columns[c]);
    const auto value = shape.Cell(row, none, column);
    QString text = QString::fromStdString(shape.CellText(row, none, column));
    QVariant key;
    if (value) {
      if (const auto* s = std::get_if<std::string>(&*value)) key = QString::fromStdString(*s);
      else if (const auto* n = std::get_if<long long>(&*value)) key = QVariant::fromValue<qlonglong>(*n);
      else if (const auto* d = std::get_if<double>(&*value)) key = *d;
      else if (const auto* yes = std::get_if<bool>(&*value)) key = *yes ? 0.0 : 1.0;
    }
    if (columns[c] == "ratio" && value) text = QString::number(std::get<double>(*value) * 100, 'f', 2) + QLatin1Char('%');
    if (columns[c].ends_with("_vs_none_pct") && value)
      text = QString::asprintf("%+.2f%%", std::get<double>(*value));
    if (c == 0) key = QString::fromStdString(row.candidate.name);
    if (columns[c] == "accepted" && !row.sizesDone) text = QStringLiteral("\u2026");
    put(static_cast<int>(c), text, key);
  }
  QString reason = QString::fromStdString(row.reason);
  reason.replace(QLatin1String("\r\n"), QLatin1String(" "));
  put(static_cast<int>(columns.size()), reason, reason.isEmpty() ? QVariant() : QVariant(reason));
}

void ExploreWindow::RefreshChart() {
  // The final size of each accepted row: after the first back-end, else tagged.
  struct Bar {
    QString name;
    double size;
  };
  std::vector<Bar> bars;
  std::optional<double> baseline;
  for (const auto& row : rows_) {
    std::optional<std::size_t> size = settings_.backends.empty() ? row.tagged : row.backends[0].size;
    if (!row.accepted || !size) continue;
    if (row.candidate.steps.empty()) baseline = static_cast<double>(*size);
    bars.push_back({QString::fromStdString(row.candidate.name), static_cast<double>(*size)});
  }
  // The best few, and "none" among them wherever it stands; the best at the top
  // (a horizontal chart draws its first category lowest).
  std::sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.size < b.size; });
  constexpr std::size_t kMostBars = 14;
  if (bars.size() > kMostBars) {
    const auto none = std::find_if(bars.begin(), bars.end(), [](const Bar& b) { return b.name == QLatin1String("none"); });
    if (none != bars.end() && none - bars.begin() >= static_cast<std::ptrdiff_t>(kMostBars))
      std::iter_swap(bars.begin() + kMostBars - 1, none);
    bars.resize(kMostBars);
  }
  std::reverse(bars.begin(), bars.end());

  auto* chart = new QChart();
  chart->setTitle(settings_.backends.empty()
                      ? QStringLiteral("Tagged size (bytes)")
                      : QStringLiteral("Size after %1 (bytes)").arg(QString::fromStdString(settings_.backends[0].name)));
  chart->legend()->setVisible(true);
  chart->legend()->setAlignment(Qt::AlignBottom);
  if (!bars.empty()) {
    auto* set = new QBarSet(QStringLiteral("final size"));
    QStringList categories;
    double low = bars.back().size;
    double high = bars.front().size;
    for (const Bar& b : bars) {
      *set << b.size;
      categories << b.name;
    }
    // The axis starts just below the best size so that small differences show;
    // sizes far past "none" are cut at the right edge.
    if (baseline) high = std::min(high, *baseline + 1.5 * (*baseline - low) + 1);
    const double margin = std::max(1.0, (high - low) * 0.08);
    auto* series = new QHorizontalBarSeries();
    series->append(set);
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis();
    names->append(categories);
    QFont small = names->labelsFont();
    small.setPointSizeF(7.5);
    names->setLabelsFont(small);
    names->setTruncateLabels(false);
    auto* sizes = new QValueAxis();
    sizes->setRange(std::max(0.0, low - margin), high + margin);
    sizes->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(names, Qt::AlignLeft);
    chart->addAxis(sizes, Qt::AlignBottom);
    series->attachAxis(names);
    series->attachAxis(sizes);
    if (baseline) {
      auto* line = new QLineSeries();
      line->setName(QStringLiteral("none"));
      line->append(*baseline, -0.5);
      line->append(*baseline, static_cast<double>(bars.size()) - 0.5);
      QPen pen(Qt::red);
      pen.setWidth(2);
      line->setPen(pen);
      chart->addSeries(line);
      line->attachAxis(sizes);
      line->attachAxis(names);
    }
  }
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  delete old;
}

void ExploreWindow::ApplyRow(int tableRow) {
  const QTableWidgetItem* item = table_->item(tableRow, 0);
  if (item == nullptr || !workbench_.runMenuItem) return;
  const std::size_t index = item->data(kCandidateRole).toULongLong();
  if (index >= rows_.size()) return;
  const ExploreCandidate& c = rows_[index].candidate;
  if (c.steps.size() != 1) return;  // "none" has no method to run
  workbench_.runMenuItem(std::string(c.steps[0]->menu.encodeItem));
}

std::string ExploreWindow::CsvText() const {
  const ExploreTable table(fileName_, sourceSize_, settings_.backends);
  const ExploreRow* none = NoneRow(rows_);
  std::string text = table.CsvHeader();
  for (std::size_t i : table.SortedOrder(rows_, table.DefaultSortColumn())) text += table.CsvLine(rows_[i], none);
  return text;
}

bool ExploreWindow::ExportCsvTo(const std::string& path) {
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  const std::string text = CsvText();
  if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

void ExploreWindow::AskExportCsv() {
  const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export CSV"), QString(),
                                                    QStringLiteral("CSV files (*.csv);;All files (*)"));
  if (path.isEmpty()) return;
  if (!ExportCsvTo(path.toStdString()))
    QMessageBox::warning(this, QStringLiteral("Export CSV"),
                         QStringLiteral("The file could not be written: %1").arg(path));
}

void ExploreWindow::StartSearch() {
  StopSearch();
  const std::vector<BackendSpec> backends = ChosenBackends();
  if (backends.empty()) {
    searchStatus_->setText(QStringLiteral("Choose a back-end above first."));
    return;
  }
  auto source = workbench_.copySource();
  if (!source) {
    searchStatus_->setText(QStringLiteral("A command is running in the main window: Search again when it is done."));
    return;
  }
  if (source->empty()) {
    searchStatus_->setText(QStringLiteral("Source is empty: open a file first."));
    return;
  }
  SearchSettings settings;
  settings.backend = backends.front();
  settings.depth = depth_->value();
  settings.beam = beam_->value();
  searchResult_ = SearchResult();
  winnerOutput_.clear();
  searchTable_->setSortingEnabled(false);
  searchTable_->setRowCount(0);
  searchTable_->setSortingEnabled(true);
  apply_->setEnabled(false);
  search_->setEnabled(false);
  cancel_->setEnabled(true);
  searchStatus_->setText(QStringLiteral("Searching stacks before %1\u2026").arg(QString::fromStdString(settings.backend.name)));

  searchCancel_ = std::make_shared<std::atomic<bool>>(false);
  searchFinished_ = false;
  auto flag = searchCancel_;
  searchWorker_ = std::thread([this, source, settings, flag] {
    SearchObserver observer;
    observer.confirmed = [this, flag](const SearchCandidate& c) {
      QMetaObject::invokeMethod(this, [this, flag, c] {
        if (flag == searchCancel_) SearchConfirmed(c);
      }, Qt::QueuedConnection);
    };
    observer.progress = [this, flag](const SearchProgress& p) {
      QMetaObject::invokeMethod(this, [this, flag, p] {
        if (flag != searchCancel_) return;
        progress_->setRange(0, static_cast<int>(std::max<std::size_t>(1, p.total)));
        progress_->setValue(static_cast<int>(p.done));
        searchStatus_->setText(QStringLiteral("Search: %1, %2 of %3")
                                   .arg(QString::fromStdString(p.stage)).arg(p.done).arg(p.total));
      }, Qt::QueuedConnection);
    };
    SearchResult result = RunStackSearch(source, settings, observer, *flag);
    Bytes winner;
    if (!result.cancelled && result.Best() != nullptr) {
      // The confirming run's own output of the winner, else its chain applied again.
      if (result.bestOutput) {
        winner = *result.bestOutput;
      } else {
        ChainOutput out = ApplyChain(result.Best()->stack, *source);
        if (!out.refusal) winner = std::move(out.bytes);
      }
    }
    auto shared = std::make_shared<std::pair<SearchResult, Bytes>>(std::move(result), std::move(winner));
    QMetaObject::invokeMethod(this, [this, flag, shared] {
      if (flag == searchCancel_) SearchFinished(std::move(shared->first), std::move(shared->second));
    }, Qt::QueuedConnection);
  });
}

void ExploreWindow::SearchConfirmed(const SearchCandidate& c) {
  if (!c.finalSize) return;
  searchTable_->setSortingEnabled(false);
  const int row = searchTable_->rowCount();
  searchTable_->insertRow(row);
  auto put = [&](int col, const QString& text, const QVariant& key) {
    auto* item = new SortItem(text);
    item->setData(kSortRole, key);
    if (col > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    searchTable_->setItem(row, col, item);
  };
  put(0, QString::fromStdString(c.stack.name), QString::fromStdString(c.stack.name));
  put(1, QString::number(*c.finalSize), QVariant::fromValue<qulonglong>(*c.finalSize));
  put(2, QString(), QVariant());
  put(3, QString(), QVariant());
  put(4, c.proxySize ? QString::number(*c.proxySize) : QString(),
      c.proxySize ? QVariant::fromValue<qulonglong>(*c.proxySize) : QVariant());
  put(5, QString::number(c.depth), c.depth);
  searchTable_->setSortingEnabled(true);
  searchTable_->sortByColumn(1, Qt::AscendingOrder);
}

void ExploreWindow::SearchFinished(SearchResult result, Bytes winnerOutput) {
  if (searchWorker_.joinable()) searchWorker_.join();
  searchFinished_ = true;
  searchResult_ = std::move(result);
  winnerOutput_ = std::move(winnerOutput);
  search_->setEnabled(true);
  if (finished_) cancel_->setEnabled(false);
  // The differences, now that "none" and the best single are known.
  const SearchCandidate* none = searchResult_.None();
  const SearchCandidate* single = searchResult_.BestSingle();
  auto pct = [](const SearchCandidate* base, std::size_t size) -> std::optional<double> {
    if (base == nullptr || !base->finalSize || *base->finalSize == 0) return std::nullopt;
    return 100.0 * (static_cast<double>(size) - static_cast<double>(*base->finalSize)) /
           static_cast<double>(*base->finalSize);
  };
  searchTable_->setSortingEnabled(false);
  for (int r = 0; r < searchTable_->rowCount(); ++r) {
    const qulonglong size = searchTable_->item(r, 1)->data(kSortRole).toULongLong();
    for (int col : {2, 3}) {
      const auto value = pct(col == 2 ? none : single, size);
      auto* item = new SortItem(value ? QString::asprintf("%+.3f%%", *value) : QString());
      item->setData(kSortRole, value ? QVariant(*value) : QVariant());
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      searchTable_->setItem(r, col, item);
    }
  }
  searchTable_->setSortingEnabled(true);
  searchTable_->sortByColumn(1, Qt::AscendingOrder);
  const SearchCandidate* best = searchResult_.Best();
  if (searchResult_.cancelled || best == nullptr) {
    searchStatus_->setText(QStringLiteral("Search cancelled."));
    return;
  }
  apply_->setEnabled(!winnerOutput_.empty());
  searchStatus_->setText(QStringLiteral("Best: %1 (%2 bytes). Apply puts its output in the Target.")
                             .arg(QString::fromStdString(best->stack.name))
                             .arg(*best->finalSize));
}

bool ExploreWindow::ApplyWinner() {
  if (winnerOutput_.empty() || !workbench_.putTarget) return false;
  const QString chain = QString::fromStdString(searchResult_.Best()->stack.name);
  if (!workbench_.putTarget(winnerOutput_, QStringLiteral("stack search: %1 of Source").arg(chain))) {
    searchStatus_->setText(QStringLiteral("A command is running in the main window: Apply again when it is done."));
    return false;
  }
  searchStatus_->setText(QStringLiteral("The Target holds %1 of the Source.").arg(chain));
  return true;
}

void ExploreWindow::StopSearch() {
  if (searchCancel_) searchCancel_->store(true);
  if (searchWorker_.joinable()) searchWorker_.join();
  searchFinished_ = true;
}

}  // namespace zelvo
