#include "ui/ExploreWindow.h"

#include <QAction>
#include <QCategoryAxis>
#include <QComboBox>
#include <QCursor>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QScatterSeries>
#include <QScrollArea>
#include <QSlider>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ui/Fonts.h"
#include "ui/FrequencyGraph.h"
#include "workbench/DigitGrouping.h"
#include "workbench/ExploreTable.h"
#include "workbench/ParetoFrontier.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

// One entry of the back-end row: the spin box gets the range minLevel to maxLevel and starts at
// level, and chosen is the check box's first state. Level must lie within the range, or the spin
// box would clamp it.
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
// Runs parallel to kFixedColumns: entry n here is the heading of column n there. Adding or moving
// a column means changing both arrays alike, and the fixed column number 2 (tagged) that Start
// sorts by when no back-end is chosen.
const char* const kFixedCaptions[] = {"Candidate", "Types", "Tagged", "Ratio", "Accepted", "Encode MB/s",
                                      "Decode MB/s", "Round trip"};

// A back-end's name as the last word of a camelCase object name: "xz" makes "Xz".
QString Capitalized(const char* name) {
  QString word = QString::fromLatin1(name);
  if (!word.isEmpty()) word[0] = word[0].toUpper();
  return word;
}

// Held by column 0 only: the row's index in rows_. Sorting moves table rows about, so the visual
// row number can't be used to find the data behind it.
constexpr int kCandidateRole = Qt::UserRole + 1;
// Holds the cell's typed value for SortItem. An invalid QVariant means the cell has no value yet,
// which is different from a value of zero.
constexpr int kSortRole = Qt::UserRole + 2;

// A cell that sorts by its value rather than its text; cells without a value
// go last whichever way the column is sorted.
class SortItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  // Qt asks this one operator for both directions and swaps the operands for a descending sort, so
  // the result for empty cells has to depend on the header's current direction.
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant a = data(kSortRole);
    const QVariant b = other.data(kSortRole);
    const bool ascending =
        tableWidget() == nullptr || tableWidget()->horizontalHeader()->sortIndicatorOrder() == Qt::AscendingOrder;
    // Ascending, a valued cell counts as less than an empty one; descending, the empty one counts
    // as less and the reversed order again puts it last. Two empty cells are equal, which keeps
    // the ordering consistent for the sort.
    if (!a.isValid() || !b.isValid()) return ascending ? a.isValid() && !b.isValid() : !a.isValid() && b.isValid();
    // Text compares as text, so names sort alphabetically; the remaining keys are numbers and
    // compare as doubles, so that 900 comes before 1000 although its text would not.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString) return a.toString() < b.toString();
    return a.toDouble() < b.toDouble();
  }
};

// Numbers as the window shows them: one formatter, grouped digits.
QString Grouped(std::size_t value) { return QString::fromStdString(GroupDigits(value)); }
QString Grouped(double value, int decimals) { return QString::fromStdString(GroupDecimal(value, decimals)); }
QString SignedPercent(double value) {
  const QString text = Grouped(value, 2);
  return (value >= 0 || text == QLatin1String("0.00") ? QStringLiteral("+") : QString()) + text + QLatin1Char('%');
}

// Timed runs per measurement in the window: enough for a steady fastest and
// median, few enough that a small file's speeds take a moment, not a minute.
constexpr int kWindowMostRuns = 30;
// The progress bar's steps over a whole run.
constexpr int kProgressSteps = 1000;
// Room for one bar of the chart, in pixels, and the chart around the bars.
constexpr int kBarHeight = 22;
constexpr int kChartFrame = 130;
// The least height of the size and speed map.
constexpr int kMapHeight = 300;
// About what the map's legend column, side axis and margins leave the plot of its width.
constexpr int kMapFrame = 270;

// A round step for about `parts` ticks up to `high`: 1, 2 or 5 times a power of ten.
double NiceStep(double high, int parts) {
  const double raw = std::max(1.0, high / parts);
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double f : {1.0, 2.0, 5.0})
    if (f * power >= raw) return f * power;
  return 10 * power;
}

// A value axis from zero with grouped labels at round steps past `high`.
QCategoryAxis* SizeAxis(double high, const QString& title) {
  auto* axis = new QCategoryAxis();
  axis->setObjectName(QStringLiteral("exploreSizeAxis"));
  const double step = NiceStep(high, 5);
  const double top = std::max(step, std::ceil(high * 1.04 / step) * step);
  axis->setStartValue(0);
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  for (double v = 0; v <= top + step / 2; v += step) axis->append(Grouped(static_cast<std::size_t>(v)), v);
  axis->setRange(0, top);
  axis->setTitleText(title);
  return axis;
}

// A speed axis on a logarithmic scale: the series place each point at the
// logarithm of its MB/s, and the labels stand at decades (with 2 and 5 between
// them when the axis spans one), grouped as every other number of the window
// ("1,000", "0.1"), every decade or every second, third… as the axis's `room`
// in pixels holds them apart.
QCategoryAxis* SpeedAxis(double low, double high, const QString& title, int room, const QFontMetrics& metrics) {
  auto* axis = new QCategoryAxis();
  axis->setObjectName(QStringLiteral("exploreSpeedAxis"));
  const double first = std::floor(std::log10(low / 1.5));
  const double last = std::max(first + 1, std::ceil(std::log10(high * 1.5)));
  axis->setStartValue(first);
  axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  auto text = [](double decade, double f) {
    return Grouped(f * std::pow(10.0, decade), static_cast<int>(std::max(0.0, -decade)));
  };
  const int widest = std::max(metrics.horizontalAdvance(text(first, 1)), metrics.horizontalAdvance(text(last, 1)));
  const double perDecade = std::max(1, room) / (last - first);
  const int every = std::max(1, static_cast<int>(std::ceil((widest + 12) / perDecade)));
  // 2 and 5 between the decades where a third of a decade holds a label.
  const bool between = last - first <= 1 && perDecade * 0.3 >= widest + 12;
  for (double decade = first; decade <= last; decade += every) {
    for (const double f : {1.0, 2.0, 5.0}) {
      if (f > 1 && (!between || decade == last)) continue;
      axis->append(text(decade, f), decade + std::log10(f));
    }
  }
  axis->setRange(first, last);
  axis->setTitleText(title);
  return axis;
}

// A speed as the table and the CSV show it, to a tenth of a MB/s, so that the
// map and the knob work from the very figures a user exports (one too slow to
// show a tenth keeps its own value).
double ShownSpeed(double mbs) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", mbs);
  const double shown = std::strtod(text, nullptr);
  return shown > 0 ? shown : mbs;
}

// The MB/s of a whole encode of the file: the transforms' encoders, then the
// back-end over their output (nothing when either is not measured). In the
// CSV's columns: file size / (file size / encode_mb_s + tagged / <back-end>_mb_s),
// the first term left out for "none".
std::optional<double> EncodeThroughput(const ExploreRow& row, std::size_t b, std::size_t fileSize) {
  const BackendCell& cell = row.backends[b];
  if (!cell.size || !cell.speed || cell.speed->fastest <= 0 || !row.tagged) return std::nullopt;
  double seconds = static_cast<double>(*row.tagged) / (ShownSpeed(cell.speed->fastest) * 1e6);
  if (!row.candidate.steps.empty()) {
    if (!row.encode || row.encode->fastest <= 0) return std::nullopt;
    seconds += static_cast<double>(fileSize) / (ShownSpeed(row.encode->fastest) * 1e6);
  }
  return seconds > 0 ? std::optional<double>(static_cast<double>(fileSize) / seconds / 1e6) : std::nullopt;
}

// The MB/s at which the transforms' decoders give the file back ("none": nothing
// to undo): the CSV's decode_mb_s.
std::optional<double> DecodeThroughput(const ExploreRow& row) {
  if (row.candidate.steps.empty() || !row.decode || row.decode->fastest <= 0) return std::nullopt;
  return ShownSpeed(row.decode->fastest);
}

}  // namespace

ExploreWindow::ExploreWindow(Workbench workbench, QWidget* parent)
    : QWidget(parent, Qt::Window), workbench_(std::move(workbench)) {
  setObjectName(QStringLiteral("ExploreWindow"));
  setWindowTitle(QStringLiteral("Explore All Methods"));
  setWindowIcon(WorkbenchIcon());
  refresh_ = new QTimer(this);
  refresh_->setSingleShot(true);
  refresh_->setInterval(150);
  connect(refresh_, &QTimer::timeout, this, [this] {
    RefreshChart();
    RefreshMap();
  });
  BuildControls();
  resize(1000, 900);
}

// Both threads use `this`, and destroying a std::thread that is still joinable ends the program,
// so both are stopped and joined before the members go. Calls still queued for this object are
// discarded by Qt when it is destroyed.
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
  sizesOnly_->setChecked(true);
  start_ = new QPushButton(QStringLiteral("&Start"), this);
  start_->setObjectName(QStringLiteral("exploreStart"));
  measure_ = new QPushButton(QStringLiteral("Measure speeds"), this);
  measure_->setObjectName(QStringLiteral("exploreMeasureSpeeds"));
  measure_->setToolTip(QStringLiteral("Time the rows shown, one measurement at a time"));
  measure_->setEnabled(false);
  minTime_ = new QDoubleSpinBox(this);
  minTime_->setObjectName(QStringLiteral("exploreMinTime"));
  minTime_->setRange(0.01, 10);
  minTime_->setDecimals(2);
  minTime_->setSingleStep(0.05);
  minTime_->setValue(0.2);
  minTime_->setPrefix(QStringLiteral("min time "));
  minTime_->setSuffix(QStringLiteral(" s"));
  minTime_->setToolTip(QStringLiteral("Seconds of timed runs per measurement (at most %1 runs)").arg(kWindowMostRuns));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("exploreCancel"));
  cancel_->setEnabled(false);
  export_ = new QPushButton(QStringLiteral("Export CSV\u2026"), this);
  export_->setObjectName(QStringLiteral("exploreExportCsv"));
  export_->setEnabled(false);
  applyRow_ = new QPushButton(QStringLiteral("Apply row"), this);
  applyRow_->setObjectName(QStringLiteral("exploreApply"));
  applyRow_->setToolTip(QStringLiteral("Put the selected row's output in the Target (or double-click the row)"));
  applyRow_->setEnabled(false);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("exploreProgress"));
  ResetProgress();
  status_ = new QLabel(QStringLiteral("Choose the back-ends, then Start."), this);
  status_->setObjectName(QStringLiteral("exploreStatus"));
  file_ = new QLabel(this);
  file_->setObjectName(QStringLiteral("exploreFile"));
  file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  staleLabel_ = new QLabel(QStringLiteral("The Source has changed since this run: Start again for results of the new Source."), this);
  staleLabel_->setObjectName(QStringLiteral("exploreStale"));
  staleLabel_->setStyleSheet(QStringLiteral("QLabel { color: #a00000; font-weight: bold; }"));
  staleLabel_->setVisible(false);
  dockToggle_ = new QPushButton(QStringLiteral("Dock into Window"), this);
  dockToggle_->setObjectName(QStringLiteral("exploreDockToggle"));
  dockToggle_->setVisible(false);
  // Three short rows rather than one long one: the panel fits beside the
  // classic window on a 1280-pixel screen.
  controls->addWidget(start_);
  controls->addWidget(measure_);
  controls->addWidget(cancel_);
  controls->addWidget(export_);
  controls->addWidget(applyRow_);
  controls->addStretch(1);
  auto* settingsRow = new QHBoxLayout();
  settingsRow->addWidget(sizesOnly_);
  settingsRow->addWidget(minTime_);
  settingsRow->addStretch(1);
  settingsRow->addWidget(dockToggle_);
  // The bar's longest text ("100% — about 59 min left") is never cut.
  progress_->setMinimumWidth(
      progress_->fontMetrics().horizontalAdvance(QStringLiteral("100% \u2014 about 59 min left")) + 40);
  layout->addLayout(controls);
  layout->addLayout(settingsRow);
  layout->addWidget(progress_);
  for (QLabel* label : {status_, file_, staleLabel_}) label->setWordWrap(true);
  layout->addWidget(status_);
  layout->addWidget(file_);
  layout->addWidget(staleLabel_);

  auto* split = new QSplitter(Qt::Vertical, this);
  table_ = new QTableWidget(this);
  table_->setObjectName(QStringLiteral("exploreTable"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setToolTip(QStringLiteral("Double-click a row to put its output in the Target"));
  connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { ShowApplicable(); });

  views_ = new QTabWidget(this);
  views_->setObjectName(QStringLiteral("exploreViews"));
  chart_ = new QChartView();
  chart_->setObjectName(QStringLiteral("exploreChart"));
  chart_->setRenderHint(QPainter::Antialiasing);
  auto* bars = new QScrollArea();
  bars->setObjectName(QStringLiteral("exploreBarsArea"));
  bars->setWidgetResizable(true);
  bars->setWidget(chart_);
  barsArea_ = bars;
  bars->viewport()->installEventFilter(this);
  views_->addTab(bars, QStringLiteral("Sizes"));
  views_->addTab(BuildMapTab(), QStringLiteral("Size and speed"));
  views_->addTab(BuildSearchTab(), QStringLiteral("Search stacks"));
  split->addWidget(table_);
  split->addWidget(views_);
  split->setStretchFactor(0, 2);
  split->setStretchFactor(1, 3);
  layout->addWidget(split, 1);

  connect(start_, &QPushButton::clicked, this, [this] { Start(); });
  connect(measure_, &QPushButton::clicked, this, [this] { MeasureSpeeds(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
  // Esc cancels what runs, as it does in the main window.
  auto* escape = new QAction(this);
  escape->setObjectName(QStringLiteral("exploreCancelShortcut"));
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QAction::triggered, this, [this] {
    if (cancel_->isEnabled()) Cancel();
  });
  addAction(escape);
  cancel_->setToolTip(QStringLiteral("Esc"));
  connect(export_, &QPushButton::clicked, this, [this] { AskExportCsv(); });
  connect(applyRow_, &QPushButton::clicked, this, [this] {
    const auto selected = table_->selectionModel()->selectedRows();
    if (!selected.isEmpty()) ApplyRow(selected.front().row());
  });
  connect(table_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ApplyRow(row); });
}

QWidget* ExploreWindow::BuildMapTab() {
  auto* page = new QWidget();
  auto* layout = new QVBoxLayout(page);
  auto* controls = new QHBoxLayout();
  mapAxis_ = new QComboBox(page);
  mapAxis_->setObjectName(QStringLiteral("exploreMapAxis"));
  mapAxis_->addItem(QStringLiteral("Encode speed (transforms, then the back-end)"));
  mapAxis_->addItem(QStringLiteral("Decode speed (transforms)"));
  tradeOff_ = new QSlider(Qt::Horizontal, page);
  tradeOff_->setObjectName(QStringLiteral("exploreTradeOff"));
  tradeOff_->setRange(0, 100);
  tradeOff_->setValue(0);
  tradeOff_->setToolTip(QStringLiteral("Ranks the table: smallest output on the left, fastest on the right"));
  auto* axisRow = new QHBoxLayout();
  axisRow->addWidget(mapAxis_);
  axisRow->addStretch(1);
  controls->addWidget(new QLabel(QStringLiteral("Rank by: smaller"), page));
  controls->addWidget(tradeOff_, 1);
  controls->addWidget(new QLabel(QStringLiteral("faster"), page));
  layout->addLayout(axisRow);
  layout->addLayout(controls);
  map_ = new QChartView();
  map_->setObjectName(QStringLiteral("exploreMap"));
  map_->setRenderHint(QPainter::Antialiasing);
  // Tall enough for its axis titles and legend whole; a short panel scrolls it.
  map_->setMinimumHeight(kMapHeight);
  map_->installEventFilter(this);
  auto* area = new QScrollArea(page);
  area->setObjectName(QStringLiteral("exploreMapArea"));
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(map_);
  layout->addWidget(area, 1);
  connect(mapAxis_, &QComboBox::currentIndexChanged, this, [this] {
    RefreshMap();
    Rerank();
  });
  connect(tradeOff_, &QSlider::valueChanged, this, [this] { Rerank(); });
  return page;
}

QWidget* ExploreWindow::BuildSearchTab() {
  // Search stacks: depth, beam and the first back-end chosen above.
  auto* searchBox = new QGroupBox(QStringLiteral("Search stacks (before the first back-end chosen)"));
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
  searchControls->addStretch(1);
  searchStatus_->setWordWrap(true);
  searchLayout->addLayout(searchControls);
  searchLayout->addWidget(searchStatus_);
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
  // Every column as wide as its contents, a stack's name never cut short: a
  // narrow panel scrolls the table sideways instead.
  searchTable_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  searchTable_->horizontalHeader()->setStretchLastSection(true);
  searchTable_->setTextElideMode(Qt::ElideNone);
  searchTable_->setToolTip(QStringLiteral("Double-click a stack to put its output in the Target"));
  searchLayout->addWidget(searchTable_, 1);
  connect(search_, &QPushButton::clicked, this, [this] { StartSearch(); });
  connect(apply_, &QPushButton::clicked, this, [this] { ApplyWinner(); });
  connect(searchTable_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    const QTableWidgetItem* item = searchTable_->item(row, 0);
    if (item == nullptr || searchStale_) return;
    std::string error;
    const auto stack = ParseStack(item->text().toStdString(), &error);
    if (item->text() == QLatin1String("none")) ApplyCandidate({"none", {}}, QString(), true);
    else if (stack) ApplyCandidate(*stack, QString(), true);
  });
  return searchBox;
}

// Turns the checked boxes into specs by building the text form and parsing it: zlib at 9 becomes
// "zlib:9", xz at 6 with extreme becomes "xz:6e". A text that ParseBackend refuses is left out.
// The result keeps the order of kOffers, so the "first" back-end of the chart and of the search is
// the leftmost one checked.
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

void ExploreWindow::ResetProgress() {
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progress_->setFormat(QStringLiteral("%p%"));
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
  settings_.minTime = minTime_->value();
  settings_.mostRuns = kWindowMostRuns;
  runSource_ = source;
  sourceSize_ = source->size();
  fileName_ = workbench_.fileName ? workbench_.fileName() : std::string();
  stale_ = false;
  ShowApplicable();
  file_->setText(QStringLiteral("Results for %1 (%2 bytes)")
                     .arg(fileName_.empty() ? QStringLiteral("the Source") : QString::fromStdString(fileName_))
                     .arg(Grouped(sourceSize_)));
  // The rows are filled as those of a run under way ("…" until each comes).
  finished_ = false;
  rows_.clear();
  for (const auto& c : settings_.candidates) {
    ExploreRow row;
    row.candidate = c;
    row.backends.resize(settings_.backends.size());
    rows_.push_back(std::move(row));
  }

  // The table's columns for this run.
  QStringList captions;
  for (const char* caption : kFixedCaptions) captions << QString::fromLatin1(caption);
  for (const auto& b : settings_.backends) {
    const QString name = QString::fromStdString(b.name);
    captions << name << QStringLiteral("%1 vs none").arg(name) << QStringLiteral("%1 MB/s").arg(name);
  }
  captions << QStringLiteral("Reason") << QStringLiteral("Rank");
  table_->setSortingEnabled(false);
  table_->clear();
  table_->setColumnCount(static_cast<int>(captions.size()));
  table_->setHorizontalHeaderLabels(captions);
  table_->setRowCount(static_cast<int>(rows_.size()));
  for (std::size_t i = 0; i < rows_.size(); ++i) FillTableRow(static_cast<int>(i), rows_[i]);
  table_->setSortingEnabled(true);
  table_->sortByColumn(settings_.backends.empty() ? 2 : static_cast<int>(std::size(kFixedColumns)), Qt::AscendingOrder);
  UpdateColumns();
  RefreshChart();
  RefreshMap();

  sizesShare_ = settings_.sizesOnly ? 1.0 : 0.3;
  measuringSpeeds_ = false;
  status_->setText(QStringLiteral("Sizes on all processors\u2026"));
  const ExploreSettings settings = settings_;
  RunWorker([source, settings](const ExploreObserver& o, const std::atomic<bool>& cancel) {
    return RunExplore(source, settings, o, cancel);
  });
}

bool ExploreWindow::MeasureSpeeds() {
  if (IsRunning() || rows_.empty() || !runSource_) return false;
  if (stale_) {
    status_->setText(QStringLiteral("The Source has changed since this run: Start again for results of the new Source."));
    return false;
  }
  settings_.sizesOnly = false;
  settings_.minTime = minTime_->value();
  settings_.mostRuns = kWindowMostRuns;
  sizesShare_ = 0;
  measuringSpeeds_ = true;
  status_->setText(QStringLiteral("Speeds, one measurement at a time\u2026"));
  const ExploreSettings settings = settings_;
  const std::vector<ExploreRow> rows = rows_;
  auto source = runSource_;
  RunWorker([source, settings, rows](const ExploreObserver& o, const std::atomic<bool>& cancel) {
    return RunSpeeds(source, settings, rows, o, cancel);
  });
  return true;
}

void ExploreWindow::RunWorker(std::function<ExploreResult(const ExploreObserver&, const std::atomic<bool>&)> run) {
  ResetProgress();
  clock_.start();
  // The focus goes from the button pressed to Cancel, not on to the next field.
  const bool pressed = start_->hasFocus() || measure_->hasFocus();
  cancel_->setEnabled(true);
  if (pressed) cancel_->setFocus();
  start_->setEnabled(false);
  measure_->setEnabled(false);
  export_->setEnabled(false);

  // The worker reports back through queued calls; a call from an earlier run
  // (or after the window is gone) is dropped. Progress is posted once until the
  // window has taken it, so that a fast run never floods the window's queue.
  cancelFlag_ = std::make_shared<std::atomic<bool>>(false);
  finished_ = false;
  auto flag = cancelFlag_;
  struct Pending {
    std::mutex mutex;
    bool posted = false;
    ExploreProgress latest;
  };
  auto pending = std::make_shared<Pending>();
  const std::function<void()> beforeRow = workbench_.beforeRow;
  worker_ = std::thread([this, run = std::move(run), flag, pending, beforeRow] {
    ExploreObserver observer;
    auto post = [this, flag](std::size_t index, const ExploreRow& row) {
      QMetaObject::invokeMethod(this, [this, flag, index, row] {
        if (flag == cancelFlag_) RowDone(index, row);
      }, Qt::QueuedConnection);
    };
    observer.rowDone = [post, beforeRow](std::size_t index, const ExploreRow& row) {
      if (beforeRow) beforeRow();
      post(index, row);
    };
    observer.speedsSoFar = post;
    observer.progress = [this, flag, pending](const ExploreProgress& p) {
      std::lock_guard lock(pending->mutex);
      pending->latest = p;
      if (pending->posted) return;
      pending->posted = true;
      QMetaObject::invokeMethod(this, [this, flag, pending] {
        ExploreProgress latest;
        {
          std::lock_guard lock(pending->mutex);
          pending->posted = false;
          latest = pending->latest;
        }
        if (flag == cancelFlag_) Progress(latest);
      }, Qt::QueuedConnection);
    };
    bool cancelled = true;
    try {
      cancelled = run(observer, *flag).cancelled;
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
  if (cancelFlag_ && !finished_) {
    cancelFlag_->store(true);
    status_->setText(QStringLiteral("Cancelling\u2026"));
  }
  if (searchCancel_ && !searchFinished_) {
    searchCancel_->store(true);
    searchStatus_->setText(QStringLiteral("Cancelling\u2026"));
  }
  cancel_->setEnabled(false);
}

// Blocks the window's thread until the worker has returned. The flag must be set before the join,
// or the wait would last for the whole run. Calling it with no thread running is harmless, as
// Start does on its first use.
void ExploreWindow::StopWorker() {
  if (cancelFlag_) cancelFlag_->store(true);
  if (worker_.joinable()) worker_.join();
  finished_ = true;
}

void ExploreWindow::StopForClose() {
  if (!finished_) {
    StopWorker();
    Finished(true);
  }
  if (!searchFinished_) {
    StopSearch();
    search_->setEnabled(true);
    cancel_->setEnabled(false);
    ResetProgress();
    searchStatus_->setText(QStringLiteral("Search cancelled."));
  }
}

void ExploreWindow::closeEvent(QCloseEvent* event) {
  StopForClose();
  event->accept();
}

void ExploreWindow::AttachDock(QDockWidget* dock, std::function<void(bool docked)> setDocked) {
  dock_ = dock;
  setDocked_ = std::move(setDocked);
  dock->installEventFilter(this);
  connect(dock, &QDockWidget::topLevelChanged, this, [this] { ShowDockState(); });
  connect(dockToggle_, &QPushButton::clicked, this, [this] {
    if (dock_ != nullptr && setDocked_) setDocked_(dock_->isFloating());
  });
  dockToggle_->setVisible(true);
  ShowDockState();
}

void ExploreWindow::ShowDockState() {
  if (dock_ == nullptr) return;
  dockToggle_->setText(dock_->isFloating() ? QStringLiteral("Dock into Window")
                                           : QStringLiteral("Float beside Window"));
  dockToggle_->setToolTip(dock_->isFloating() ? QStringLiteral("Put the panel into the main window's side")
                                              : QStringLiteral("Take the panel out of the main window, beside it"));
}

bool ExploreWindow::eventFilter(QObject* watched, QEvent* event) {
  // The dock's close button, docked or floating: the runs stop with the panel.
  if (watched == dock_ && event->type() == QEvent::Close) StopForClose();
  // A view grown or shrunk past the labels' room lays them out again.
  if (barsArea_ != nullptr && watched == barsArea_->viewport() && event->type() == QEvent::Resize && widestLabel_ > 0 &&
      WantsTwoLines(widestLabel_) != twoLineLabels_)
    RefreshLater();
  // The map's speed labels are spaced for its width.
  if (watched == map_ && event->type() == QEvent::Resize && mapWidth_ > 0 && std::abs(map_->width() - mapWidth_) >= 40)
    RefreshLater();
  return QWidget::eventFilter(watched, event);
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
  UpdateColumns();
  RefreshLater();
}

void ExploreWindow::RefreshLater() {
  if (!refresh_->isActive()) refresh_->start();
}

void ExploreWindow::Progress(const ExploreProgress& p) {
  const double phaseDone = p.total == 0 ? 0.0 : static_cast<double>(p.done) / static_cast<double>(p.total);
  const double whole = p.phase == ExplorePhase::Sizes ? sizesShare_ * phaseDone
                                                      : sizesShare_ + (1 - sizesShare_) * phaseDone;
  progress_->setRange(0, kProgressSteps);
  progress_->setValue(static_cast<int>(std::lround(whole * kProgressSteps)));
  const double seconds = static_cast<double>(clock_.elapsed()) / 1000;
  if (whole > 0.02 && seconds > 0.5) {
    const double left = seconds * (1 - whole) / whole;
    progress_->setFormat(left < 60 ? QStringLiteral("%p% \u2014 about %1 s left").arg(Grouped(left, 0))
                                   : QStringLiteral("%p% \u2014 about %1 min left").arg(Grouped(left / 60, 0)));
  }
  status_->setText(p.phase == ExplorePhase::Sizes
                       ? QStringLiteral("Sizes on all processors: %1 of %2").arg(Grouped(p.done), Grouped(p.total))
                       : QStringLiteral("Speeds, one measurement at a time: %1 of %2").arg(Grouped(p.done), Grouped(p.total)));
}

void ExploreWindow::Finished(bool cancelled) {
  if (worker_.joinable()) worker_.join();
  finished_ = true;
  start_->setEnabled(true);
  if (cancel_->hasFocus() && searchFinished_) start_->setFocus();
  cancel_->setEnabled(!searchFinished_);
  export_->setEnabled(true);
  measure_->setEnabled(!stale_ && !rows_.empty());
  ResetProgress();
  if (!cancelled) {
    progress_->setRange(0, 1);
    progress_->setValue(1);
  }
  status_->setText(cancelled ? QStringLiteral("Cancelled; the rows done so far are shown.")
                             : QStringLiteral("Done. Double-click a row (or Apply row) to put its output in the Target."));
  refresh_->stop();
  if (cancelled) {
    table_->setSortingEnabled(false);
    for (int r = 0; r < table_->rowCount(); ++r) {
      const QTableWidgetItem* item = table_->item(r, 0);
      if (item == nullptr) continue;
      const std::size_t index = item->data(kCandidateRole).toULongLong();
      if (index < rows_.size() && !rows_[index].sizesDone) FillTableRow(r, rows_[index]);
    }
    table_->setSortingEnabled(true);
  }
  RefreshChart();
  RefreshMap();
  Rerank();
  ShowApplicable();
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
  auto put = [&](int col, const QString& text, const QVariant& key, const QString& tip) {
    auto* item = new SortItem(text);
    item->setData(kSortRole, key);
    if (col == 0) item->setData(kCandidateRole, QVariant::fromValue<qulonglong>(index));
    if (key.typeId() == QMetaType::Double || key.typeId() == QMetaType::LongLong)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (!tip.isEmpty()) item->setToolTip(tip);
    table_->setItem(tableRow, col, item);
  };
  const QString reasonTip = QString::fromStdString(row.reason);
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
    if (value) {
      if (const auto* n = std::get_if<long long>(&*value)) text = Grouped(static_cast<std::size_t>(std::max(0LL, *n)));
      else if (const auto* d = std::get_if<double>(&*value)) text = Grouped(*d, 1);
    }
    if (columns[c] == "ratio" && value) text = Grouped(std::get<double>(*value) * 100, 2) + QLatin1Char('%');
    if (columns[c].ends_with("_vs_none_pct") && value) text = SignedPercent(std::get<double>(*value));
    QString tip = reasonTip;
    if (c == 0) {
      key = QString::fromStdString(row.candidate.name);
      tip = QStringLiteral("Recipe: %1").arg(key.toString()) + (reasonTip.isEmpty() ? QString() : QStringLiteral("\n") + reasonTip);
    }
    if (columns[c].ends_with("_size") && value && row.tagged) {
      const std::string backend = columns[c].substr(0, columns[c].size() - 5);
      tip = QStringLiteral("After the transform (what Apply puts in the Target): %1 bytes\nAfter %2: %3 bytes")
                .arg(Grouped(*row.tagged), QString::fromStdString(backend), text);
    }
    // "…" while the run may still bring the row; nothing once it has ended without it.
    if (columns[c] == "accepted" && !row.sizesDone) text = finished_ ? QString() : QStringLiteral("\u2026");
    put(static_cast<int>(c), text, key, tip);
  }
  QString reason = QString::fromStdString(row.reason);
  reason.replace(QLatin1String("\r\n"), QLatin1String(" "));
  put(static_cast<int>(columns.size()), reason, reason.isEmpty() ? QVariant() : QVariant(reason), reasonTip);
  put(static_cast<int>(columns.size()) + 1, QString(), QVariant(), QString());
}

void ExploreWindow::UpdateColumns() {
  // Speed columns only once there are speeds; every number column as wide as its contents.
  bool encode = false, decode = false;
  std::vector<bool> backend(settings_.backends.size(), false);
  for (const auto& row : rows_) {
    encode = encode || row.encode.has_value();
    decode = decode || row.decode.has_value();
    for (std::size_t b = 0; b < row.backends.size() && b < backend.size(); ++b)
      backend[b] = backend[b] || row.backends[b].speed.has_value();
  }
  table_->setColumnHidden(5, !encode);
  table_->setColumnHidden(6, !decode);
  for (std::size_t b = 0; b < backend.size(); ++b)
    table_->setColumnHidden(static_cast<int>(std::size(kFixedColumns) + 3 * b + 2), !backend[b]);
  const int reason = table_->columnCount() - 2;
  for (int c = 0; c < table_->columnCount(); ++c)
    if (c != reason) table_->resizeColumnToContents(c);
  table_->resizeColumnToContents(reason);
  table_->setColumnWidth(reason, std::clamp(table_->columnWidth(reason), 80, 260));
  table_->setColumnHidden(reason + 1, !(encode || decode || std::count(backend.begin(), backend.end(), true) > 0) &&
                                          tradeOff_->value() == 0);
}

void ExploreWindow::RefreshChart() {
  // The final size of each accepted row: after the first back-end, else tagged.
  struct Bar {
    QString name;
    double size;
    QString figures;  // the size and its difference to "none"
  };
  std::vector<Bar> bars;
  std::optional<double> baseline;
  for (const auto& row : rows_) {
    std::optional<std::size_t> size = settings_.backends.empty() ? row.tagged : row.backends[0].size;
    if (!row.accepted || !size) continue;
    if (row.candidate.steps.empty()) baseline = static_cast<double>(*size);
    bars.push_back({QString::fromStdString(row.candidate.name), static_cast<double>(*size), QString()});
  }
  // Every row, the best at the top (a horizontal chart draws its first category lowest).
  std::stable_sort(bars.begin(), bars.end(), [](const Bar& a, const Bar& b) { return a.size > b.size; });
  for (Bar& b : bars) {
    b.figures = Grouped(static_cast<std::size_t>(b.size));
    if (baseline && *baseline > 0)
      b.figures += QStringLiteral("  ") + SignedPercent(100 * (b.size - *baseline) / *baseline);
  }

  auto* chart = new QChart();
  chart->setTitle(settings_.backends.empty()
                      ? QStringLiteral("Tagged size (bytes)")
                      : QStringLiteral("Size after %1 (bytes)").arg(QString::fromStdString(settings_.backends[0].name)));
  chart->legend()->setVisible(true);
  chart->legend()->setAlignment(Qt::AlignBottom);
  int barHeight = kBarHeight;
  if (!bars.empty()) {
    auto* set = new QBarSet(QStringLiteral("final size"));
    QStringList tips;
    double high = 0;
    for (const Bar& b : bars) {
      *set << b.size;
      high = std::max(high, b.size);
      tips << b.name + QStringLiteral("  ") + b.figures;
    }
    auto* series = new QHorizontalBarSeries();
    series->append(set);
    series->setBarWidth(0.7);
    chart->addSeries(series);
    auto* names = new QBarCategoryAxis();
    names->setTruncateLabels(false);
    QCategoryAxis* sizes = SizeAxis(high, QStringLiteral("bytes (from zero)"));
    chart->addAxis(names, Qt::AlignLeft);
    chart->addAxis(sizes, Qt::AlignBottom);
    // A label on one line while the widest takes at most half the view, else
    // the name above its figures: no label is cut, however narrow the panel.
    const QFontMetrics metrics(names->labelsFont());
    widestLabel_ = 0;
    for (const QString& tip : tips) widestLabel_ = std::max(widestLabel_, metrics.horizontalAdvance(tip));
    twoLineLabels_ = WantsTwoLines(widestLabel_);
    QStringList categories;
    for (const Bar& b : bars)
      categories << b.name + (twoLineLabels_ ? QStringLiteral("<br>") : QStringLiteral("  ")) + b.figures;
    names->append(categories);
    barHeight = std::max(kBarHeight, (twoLineLabels_ ? 2 : 1) * metrics.height() + 8);
    series->attachAxis(names);
    series->attachAxis(sizes);
    connect(set, &QBarSet::hovered, chart, [tips](bool status, int i) {
      if (status && i >= 0 && i < tips.size()) QToolTip::showText(QCursor::pos(), tips[i]);
      else QToolTip::hideText();
    });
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
  chart_->setMinimumHeight(kChartFrame + barHeight * static_cast<int>(std::max<std::size_t>(bars.size(), 8)));
  QChart* old = chart_->chart();
  chart_->setChart(chart);
  delete old;
}

bool ExploreWindow::WantsTwoLines(int widest) const {
  return barsArea_ != nullptr && widest > barsArea_->viewport()->width() * 45 / 100;
}

void ExploreWindow::RefreshMap() {
  const bool decoding = mapAxis_->currentIndex() == 1;
  auto* chart = new QChart();
  // The legend in a column on the right and the title on two lines: a row of
  // five back-ends and a one-line title would be cut in a narrow panel.
  chart->legend()->setVisible(true);
  chart->legend()->setAlignment(Qt::AlignRight);
  mapRows_.clear();
  struct Point {
    std::size_t row;
    std::size_t backend;
    double size;
    double speed;
  };
  std::vector<Point> points;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ExploreRow& row = rows_[i];
    if (!row.accepted) continue;
    for (std::size_t b = 0; b < row.backends.size(); ++b) {
      if (!row.backends[b].size) continue;
      const auto speed = decoding ? DecodeThroughput(row) : EncodeThroughput(row, b, sourceSize_);
      if (speed) points.push_back({i, b, static_cast<double>(*row.backends[b].size), *speed});
    }
  }
  if (points.empty()) {
    chart->setTitle(rows_.empty()
                        ? QStringLiteral("Start a run, then Measure speeds to place the rows here")
                        : QStringLiteral("No speeds yet:<br>Measure speeds to place the rows by size and speed"));
    mapWidth_ = 0;
    QChart* old = map_->chart();
    map_->setChart(chart);
    delete old;
    return;
  }
  chart->setTitle(decoding ? QStringLiteral("Size after the back-end<br>against the transforms' decode speed")
                           : QStringLiteral("Size after the back-end<br>against the speed of the whole encode"));
  double low = points.front().speed, high = low, top = 0;
  for (const Point& p : points) {
    low = std::min(low, p.speed);
    high = std::max(high, p.speed);
    top = std::max(top, p.size);
  }
  // The labels measured in the font the chart gives its axes.
  QCategoryAxis* sizeAxis = SizeAxis(top, QStringLiteral("bytes (from zero)"));
  chart->addAxis(sizeAxis, Qt::AlignLeft);
  mapWidth_ = map_->width();
  QCategoryAxis* speedAxis =
      SpeedAxis(low, high, decoding ? QStringLiteral("decode MB/s (log)") : QStringLiteral("encode MB/s (log)"),
                std::max(80, mapWidth_ - kMapFrame), QFontMetrics(sizeAxis->labelsFont()));
  chart->addAxis(speedAxis, Qt::AlignBottom);

  std::vector<TradePoint> trade;
  for (const Point& p : points) trade.push_back({p.size, p.speed});
  const std::vector<std::size_t> frontier = ParetoFrontier(trade);

  auto attach = [&](QXYSeries* series) {
    chart->addSeries(series);
    series->attachAxis(speedAxis);
    series->attachAxis(sizeAxis);
  };
  auto tipOf = [this](const Point& p) {
    const ExploreRow& row = rows_[p.row];
    const QString recipe = QString::fromStdString(row.candidate.steps.empty() ? settings_.backends[p.backend].name
                                                                               : row.candidate.name + "," +
                                                                                     settings_.backends[p.backend].name);
    return QStringLiteral("%1\n%2 bytes, %3 MB/s").arg(recipe, Grouped(static_cast<std::size_t>(p.size)), Grouped(p.speed, 1));
  };
  auto track = [this, tipOf](QXYSeries* series, std::vector<Point> members) {
    std::vector<std::size_t>& rows = mapRows_[series];
    QStringList tips;
    for (const Point& p : members) {
      series->append(std::log10(p.speed), p.size);
      rows.push_back(p.row);
      tips << tipOf(p);
    }
    connect(series, &QXYSeries::hovered, series, [series, tips](const QPointF& at, bool state) {
      if (!state) {
        QToolTip::hideText();
        return;
      }
      int best = -1;
      double nearest = 0;
      for (int k = 0; k < series->count(); ++k) {
        const QPointF q = series->at(k);
        const double d = std::abs(q.x() - at.x()) + std::abs(q.y() - at.y()) / std::max(1.0, std::abs(at.y()));
        if (best < 0 || d < nearest) best = k, nearest = d;
      }
      if (best >= 0 && best < tips.size()) QToolTip::showText(QCursor::pos(), tips[best]);
    });
    connect(series, &QXYSeries::clicked, this, [this, series](const QPointF& at) {
      const auto it = mapRows_.find(series);
      if (it == mapRows_.end()) return;
      int best = -1;
      double nearest = 0;
      for (int k = 0; k < series->count(); ++k) {
        const QPointF q = series->at(k);
        const double d = std::abs(q.x() - at.x()) + std::abs(q.y() - at.y()) / std::max(1.0, std::abs(at.y()));
        if (best < 0 || d < nearest) best = k, nearest = d;
      }
      if (best >= 0 && static_cast<std::size_t>(best) < it->second.size()) SelectCandidate(it->second[best]);
    });
  };
  // The frontier as a line, smallest first, under the points.
  auto* line = new QLineSeries();
  line->setName(QStringLiteral("frontier"));
  QPen pen(QColor(0x30, 0x30, 0x30));
  pen.setWidth(1);
  pen.setStyle(Qt::DashLine);
  line->setPen(pen);
  for (std::size_t k : frontier) line->append(std::log10(points[k].speed), points[k].size);
  attach(line);
  for (std::size_t b = 0; b < settings_.backends.size(); ++b) {
    std::vector<Point> members;
    for (const Point& p : points)
      if (p.backend == b && !rows_[p.row].candidate.steps.empty()) members.push_back(p);
    if (members.empty()) continue;
    auto* series = new QScatterSeries();
    series->setName(QString::fromStdString(settings_.backends[b].name));
    series->setMarkerSize(8);
    track(series, members);
    attach(series);
  }
  std::vector<Point> references;
  for (const Point& p : points)
    if (rows_[p.row].candidate.steps.empty()) references.push_back(p);
  if (!references.empty()) {
    auto* none = new QScatterSeries();
    none->setName(QStringLiteral("none"));
    none->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    none->setMarkerSize(11);
    none->setColor(Qt::red);
    track(none, references);
    attach(none);
  }
  std::vector<Point> marked;
  for (std::size_t k : frontier) marked.push_back(points[k]);
  auto* ring = new QScatterSeries();
  ring->setName(QStringLiteral("on the frontier"));
  ring->setMarkerSize(15);
  ring->setColor(Qt::transparent);
  ring->setBorderColor(QColor(0x20, 0x80, 0x20));
  QPen ringPen(QColor(0x20, 0x80, 0x20));
  ringPen.setWidth(2);
  ring->setPen(ringPen);
  track(ring, marked);
  attach(ring);
  QChart* old = map_->chart();
  map_->setChart(chart);
  delete old;
}

void ExploreWindow::Rerank() {
  if (rows_.empty()) return;
  // Every point of a row (one per back-end, or the tagged size without one)
  // ranked together; a row takes the place of its best point.
  const bool decoding = mapAxis_->currentIndex() == 1;
  std::vector<TradePoint> points;
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const ExploreRow& row = rows_[i];
    if (!row.accepted) continue;
    if (settings_.backends.empty()) {
      if (!row.tagged) continue;
      points.push_back({static_cast<double>(*row.tagged), decoding
                                                              ? DecodeThroughput(row).value_or(0)
                                                              : (row.encode ? ShownSpeed(row.encode->fastest) : 0.0)});
      owner.push_back(i);
      continue;
    }
    for (std::size_t b = 0; b < row.backends.size(); ++b) {
      if (!row.backends[b].size) continue;
      const auto speed = decoding ? DecodeThroughput(row) : EncodeThroughput(row, b, sourceSize_);
      points.push_back({static_cast<double>(*row.backends[b].size), speed.value_or(0)});
      owner.push_back(i);
    }
  }
  std::vector<std::optional<std::size_t>> rank(rows_.size());
  std::size_t next = 1;
  for (std::size_t k : RankByTradeOff(points, tradeOff_->value() / 100.0))
    if (!rank[owner[k]]) rank[owner[k]] = next++;
  const int column = table_->columnCount() - 1;
  table_->setSortingEnabled(false);
  for (int r = 0; r < table_->rowCount(); ++r) {
    const QTableWidgetItem* first = table_->item(r, 0);
    if (first == nullptr) continue;
    const std::size_t index = first->data(kCandidateRole).toULongLong();
    auto* item = new SortItem(rank[index] ? Grouped(*rank[index]) : QString());
    item->setData(kSortRole, rank[index] ? QVariant::fromValue<qlonglong>(static_cast<qlonglong>(*rank[index])) : QVariant());
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table_->setItem(r, column, item);
  }
  table_->setSortingEnabled(true);
  table_->setColumnHidden(column, false);
  if (sender() == tradeOff_ || sender() == mapAxis_) table_->sortByColumn(column, Qt::AscendingOrder);
}

void ExploreWindow::SetTradeOff(int knob) {
  tradeOff_->setValue(knob);
  Rerank();
  table_->sortByColumn(table_->columnCount() - 1, Qt::AscendingOrder);
}

void ExploreWindow::SelectCandidate(std::size_t index) {
  for (int r = 0; r < table_->rowCount(); ++r) {
    const QTableWidgetItem* item = table_->item(r, 0);
    if (item != nullptr && item->data(kCandidateRole).toULongLong() == index) {
      table_->selectRow(r);
      table_->scrollToItem(item);
      return;
    }
  }
}

void ExploreWindow::ShowApplicable() {
  const bool selected = table_->selectionModel() != nullptr && !table_->selectionModel()->selectedRows().isEmpty();
  applyRow_->setEnabled(selected && !stale_ && !rows_.empty());
  apply_->setEnabled(!searchStale_ && !winnerOutput_.empty() && searchFinished_);
  staleLabel_->setVisible(stale_ || searchStale_);
}

void ExploreWindow::SourceChanged() {
  stale_ = stale_ || !rows_.empty();
  searchStale_ = searchStale_ || !searchResult_.tried.empty();
  measure_->setEnabled(false);
  ShowApplicable();
}

bool ExploreWindow::ApplyRow(int tableRow) {
  const QTableWidgetItem* item = table_->item(tableRow, 0);
  if (item == nullptr) return false;
  const std::size_t index = item->data(kCandidateRole).toULongLong();
  if (index >= rows_.size()) return false;
  const ExploreRow& row = rows_[index];
  QString sizes;
  if (row.tagged) {
    sizes = QStringLiteral("%1 bytes").arg(Grouped(*row.tagged));
    if (!settings_.backends.empty() && row.backends[0].size)
      sizes += QStringLiteral(" (%1 makes %2 of them)")
                   .arg(QString::fromStdString(settings_.backends[0].name), Grouped(*row.backends[0].size));
  }
  return ApplyCandidate(row.candidate, sizes, false);
}

bool ExploreWindow::ApplyCandidate(const ExploreCandidate& candidate, const QString& sizes, bool fromSearch) {
  if (fromSearch ? searchStale_ : stale_) {
    status_->setText(QStringLiteral("The Source has changed since this run: Start again for results of the new Source."));
    return false;
  }
  bool done = false;
  if (candidate.steps.empty()) {
    const std::shared_ptr<const Bytes> source = fromSearch ? searchSource_ : runSource_;
    done = source && workbench_.putTarget && workbench_.putTarget(*source, QStringLiteral("none: the Source as it is"));
  } else {
    done = workbench_.applyRecipe && workbench_.applyRecipe(candidate.steps);
  }
  const QString name = QString::fromStdString(candidate.name);
  status_->setText(done ? (sizes.isEmpty() ? QStringLiteral("The Target gets %1 of the Source.").arg(name)
                                           : QStringLiteral("The Target gets %1 of the Source: %2.").arg(name, sizes))
                        : QStringLiteral("A command is running in the main window: Apply again when it is done."));
  return done;
}

std::string ExploreWindow::CsvText() const {
  const ExploreTable table(fileName_, sourceSize_, settings_.backends);
  const ExploreRow* none = NoneRow(rows_);
  std::string text = table.CsvHeader();
  // The rows as the table shows them now, in its sort.
  for (int r = 0; r < table_->rowCount(); ++r) {
    const QTableWidgetItem* item = table_->item(r, 0);
    if (item == nullptr) continue;
    const std::size_t index = item->data(kCandidateRole).toULongLong();
    if (index < rows_.size()) text += table.CsvLine(rows_[index], none);
  }
  return text;
}

std::string ExploreWindow::CsvPath(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  return info.suffix().isEmpty() ? path + ".csv" : path;
}

bool ExploreWindow::ExportCsvTo(const std::string& path) {
  QSaveFile file(QString::fromStdString(CsvPath(path)));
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
                         QStringLiteral("The file could not be written: %1")
                             .arg(QString::fromStdString(CsvPath(path.toStdString()))));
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
  searchSource_ = source;
  searchStale_ = false;
  ShowApplicable();
  ResetProgress();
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
        if (!finished_) return;  // the run's own progress holds the bar
        progress_->setRange(0, static_cast<int>(std::max<std::size_t>(1, p.total)));
        progress_->setValue(static_cast<int>(p.done));
        searchStatus_->setText(QStringLiteral("Search: %1, %2 of %3")
                                   .arg(QString::fromStdString(p.stage), Grouped(p.done), Grouped(p.total)));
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
  put(1, Grouped(*c.finalSize), QVariant::fromValue<qulonglong>(*c.finalSize));
  put(2, QString(), QVariant());
  put(3, QString(), QVariant());
  put(4, c.proxySize ? Grouped(*c.proxySize) : QString(),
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
  if (finished_) {
    cancel_->setEnabled(false);
    ResetProgress();
  }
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
      auto* item = new SortItem(value ? SignedPercent(*value) : QString());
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
  ShowApplicable();
  searchStatus_->setText(QStringLiteral("Best: %1 (%2 bytes). Apply puts its output in the Target.")
                             .arg(QString::fromStdString(best->stack.name), Grouped(*best->finalSize)));
}

bool ExploreWindow::ApplyWinner() {
  if (winnerOutput_.empty() || !workbench_.putTarget || searchStale_) return false;
  const QString chain = QString::fromStdString(searchResult_.Best()->stack.name);
  if (!workbench_.putTarget(winnerOutput_, QStringLiteral("stack search: %1 of Source").arg(chain))) {
    searchStatus_->setText(QStringLiteral("A command is running in the main window: Apply again when it is done."));
    return false;
  }
  searchStatus_->setText(QStringLiteral("The Target holds %1 of the Source.").arg(chain));
  return true;
}

// Sets the flag first and then waits, like StopWorker. The flag remains the current one, so the
// search's last queued call is still accepted unless a new search has replaced it.
void ExploreWindow::StopSearch() {
  if (searchCancel_) searchCancel_->store(true);
  if (searchWorker_.joinable()) searchWorker_.join();
  searchFinished_ = true;
}

}  // namespace zelvo
