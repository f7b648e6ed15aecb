// The Explore window on the offscreen platform: opened from the menu, rows that
// fill in and match the engine, sorting, the chart with its "none" line, a
// double-click that runs the method as its menu item does, Cancel and Export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractSeries>
#include <QBarCategoryAxis>
#include <QCategoryAxis>
#include <QHorizontalBarSeries>
#include <QProgressBar>
#include <QBarSet>
#include <QSlider>
#include <QTabWidget>
#include <QXYSeries>
#include <thread>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QRegularExpression>
#include <QScreen>
#include <cmath>
#include <set>
#include <sstream>
#include <filesystem>
#include <fstream>

#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/QtTestSupport.h"
#include "ui/ChainPanel.h"
#include "ui/ExploreWindow.h"
#include "ui/MainWindow.h"
#include "workbench/DigitGrouping.h"
#include "workbench/ExploreTable.h"
#include "workbench/MethodStep.h"
#include "workbench/FileCommands.h"
#include "workbench/Pipelines.h"

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

// Finds a descendant widget by both object name and type, searching all levels below `parent`.
// Callers dereference the result in the same expression, so a missing widget throws, which
// GoogleTest reports as a failure of that test, where a null pointer would crash the whole
// process.
template <typename T>
T* Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return child;
}

class ExploreWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { zelvo::testing::EnsureApplication(); }

  // Opens `bytes` as a file in the window, as File > Open does after its dialog.
  void Open(MainWindow& form, const Bytes& bytes) {
    const fs::path path = dir_ / "input.bin";
    // The stream is a temporary, destroyed at the end of this statement. The bytes are therefore
    // flushed and the file closed before OpenFilePath reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(OpenFilePath(form.State(), form.Port(), path.string()));
  }

  // Opens the Explore window through its menu item.
  ExploreWindow* OpenExplore(MainWindow& form) {
    QAction* item = form.Action("mnuCommandExplore");
    // ASSERT macros cannot be used in a function that returns a value, so this records the failure
    // and returns null. Callers assert on the pointer before they use it.
    EXPECT_NE(item, nullptr);
    if (item == nullptr) return nullptr;
    item->trigger();
    ExploreWindow* explore = form.Explore();
    EXPECT_TRUE(explore->isVisible());
    return explore;
  }

  zelvo::testing::TempFolder folder_{"zelvo-explore"};
  const fs::path dir_ = folder_.Path();
};

// Builds exactly `n` bytes of short runs: lengths cycle from 1 to 9 and the value grows by 13
// modulo 256, so neighbouring runs always differ. It starts with one 0, two 13s and three 26s; run
// 9 is a single 117 again. The last run may overshoot `n`, and the resize cuts it.
Bytes Runs(std::size_t n) {
  Bytes b;
  for (std::size_t i = 0; b.size() < n; ++i) b.insert(b.end(), 1 + i % 9, static_cast<std::uint8_t>(i * 13));
  b.resize(n);
  return b;
}

// A number as the window shows it, its digits grouped: "12,345" is 12345.
qlonglong Number(QString text) {
  bool ok = false;
  const qlonglong n = text.remove(QLatin1Char(',')).toLongLong(&ok);
  EXPECT_TRUE(ok) << text.toStdString();
  return n;
}

// Looks a candidate up by the text of column 0 and returns -1 when it is absent. Sorting moves
// rows, so an index found before a sort must not be used after it.
int RowOf(QTableWidget& table, const QString& candidate) {
  for (int r = 0; r < table.rowCount(); ++r)
    if (table.item(r, 0) != nullptr && table.item(r, 0)->text() == candidate) return r;
  return -1;
}

TEST_F(ExploreWindowTest, FillsSortsChartsAndDoubleClickRunsTheMethod) {
  MainWindow form;
  const Bytes input = Runs(40'000);
  Open(form, input);
  form.show();
  ExploreWindow* explore = OpenExplore(form);
  ASSERT_NE(explore, nullptr);
  EXPECT_EQ(form.Action("mnuCommandExplore")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
  Child<QCheckBox>(*explore, "exploreSizesOnly")->setChecked(true);
  Child<QCheckBox>(*explore, "exploreBackendZstd")->setChecked(true);  // zlib:9 and zstd:19
  QTest::mouseClick(Child<QPushButton>(*explore, "exploreStart"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore->IsRunning(); }, 60'000));
  EXPECT_TRUE(Child<QLabel>(*explore, "exploreStatus")->text().startsWith(QStringLiteral("Done")));

  auto& table = *Child<QTableWidget>(*explore, "exploreTable");
  ASSERT_EQ(table.rowCount(), static_cast<int>(CandidatesFor(input).size()));
  ASSERT_EQ(table.columnCount(), 8 + 2 * 3 + 2);  // the fixed ones, three per back-end, reason and rank
  EXPECT_EQ(table.horizontalHeaderItem(8)->text(), QStringLiteral("zlib:9"));
  // The rows are the engine's, sorted by the size after zlib:9, refused rows last.
  ASSERT_EQ(explore->Rows().size(), CandidatesFor(input).size());
  qlonglong last = -1;
  bool refusedSeen = false;
  for (int r = 0; r < table.rowCount(); ++r) {
    const QString size = table.item(r, 8)->text();
    if (size.isEmpty()) {
      refusedSeen = true;
      continue;
    }
    EXPECT_FALSE(refusedSeen) << "a row with a size after a refused one";
    EXPECT_GE(Number(size), last) << r;
    last = Number(size);
  }
  const int none = RowOf(table, QStringLiteral("none"));
  ASSERT_GE(none, 0);
  EXPECT_EQ(table.item(none, 9)->text(), QStringLiteral("+0.00%"));
  EXPECT_EQ(table.item(none, 2)->text().toStdString(), GroupDigits(input.size()));

  // Sorting by the candidate's name, by a click on its header.
  QTest::mouseClick(table.horizontalHeader()->viewport(), Qt::LeftButton, {},
                    QPoint(table.horizontalHeader()->sectionViewportPosition(0) + 5, 5));
  QStringList names;
  for (int r = 0; r < table.rowCount(); ++r) names << table.item(r, 0)->text();
  QStringList sorted = names;
  sorted.sort();
  if (names != sorted) std::reverse(sorted.begin(), sorted.end());
  EXPECT_EQ(names, sorted);

  // The chart: one bar per row with a size, and the "none" line.
  QChart* chart = Child<QChartView>(*explore, "exploreChart")->chart();
  ASSERT_EQ(chart->series().size(), 2);
  EXPECT_EQ(chart->series()[1]->name(), QStringLiteral("none"));

  // A double-click on RLE runs Compression > RLE > Compress on the Source.
  WorkbenchState expected;
  expected.Source.SetContent(input);
  zelvo::testing::RecordingPort quiet;
  ASSERT_TRUE(EncodeSource(expected, quiet, *FindMethodByTypeByte(0x01)));
  const int rle = RowOf(table, QStringLiteral("rle"));
  ASSERT_GE(rle, 0);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(explore));
  table.scrollToItem(table.item(rle, 0));
  const QRect cell = table.visualItemRect(table.item(rle, 0));
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());  // the press a real double-click has
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, cell.center());

  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy() && form.State().Target.Length() > 0; }, 5'000));
  EXPECT_EQ(form.State().Target.Content(), expected.Target.Content());
  EXPECT_EQ(form.State().Source.Content(), input);
  EXPECT_EQ(Child<QLabel>(form, "lblLength(1)")->text().toStdString(),
            FormatLengthLabel(expected.Target.Length(), static_cast<std::int32_t>(input.size())));

  // Export CSV writes what `zelvo bench --csv` would.
  const std::string csv = (dir_ / "explore.csv").string();
  ASSERT_TRUE(explore->ExportCsvTo(csv));
  std::ifstream in(csv);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header,
            "file,candidate,types,payload,tagged,ratio,accepted,reason,encode_mb_s,decode_mb_s,round_trip,"
            "zlib:9_size,zlib:9_ratio,zlib:9_vs_none_pct,zlib:9_mb_s,zstd:19_size,zstd:19_ratio,"
            "zstd:19_vs_none_pct,zstd:19_mb_s");
  std::size_t lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  EXPECT_EQ(lines, CandidatesFor(input).size());
}

TEST_F(ExploreWindowTest, CancelStopsAtOnceAndTheMainWindowAnswers) {
  MainWindow form;
  std::string text;
  for (int i = 0; text.size() < 6'000'000; ++i) text += "line " + std::to_string(i % 5000) + " of a long text\n";
  Open(form, Bytes(text.begin(), text.end()));
  ExploreWindow* explore = OpenExplore(form);
  ASSERT_NE(explore, nullptr);
  Child<QCheckBox>(*explore, "exploreBackendZlib")->setChecked(false);
  Child<QCheckBox>(*explore, "exploreBackendXz")->setChecked(true);
  Child<QCheckBox>(*explore, "exploreExtremeXz")->setChecked(true);
  QTest::mouseClick(Child<QPushButton>(*explore, "exploreStart"), Qt::LeftButton);
  EXPECT_TRUE(explore->IsRunning());
  // The window's event loop runs while the worker measures: progress arrives.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return Child<QLabel>(*explore, "exploreStatus")->text().startsWith(QStringLiteral("Sizes on all processors:")); },
      5'000));
  QTest::qWait(200);
  QTest::mouseClick(Child<QPushButton>(*explore, "exploreCancel"), Qt::LeftButton);
  // xz -9e on 6 MB alone takes longer than this wait on any machine.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore->IsRunning(); }, 5'000));
  EXPECT_TRUE(Child<QLabel>(*explore, "exploreStatus")->text().startsWith(QStringLiteral("Cancelled")));
  EXPECT_TRUE(Child<QPushButton>(*explore, "exploreStart")->isEnabled());
  std::size_t sized = 0;
  for (const auto& row : explore->Rows()) sized += row.backends[0].size.has_value();
  EXPECT_LT(sized, explore->Rows().size());
}

// Esc in the window cancels a run, as it does in the main window.
TEST_F(ExploreWindowTest, EscapeCancelsARun) {
  MainWindow form;
  std::string text;
  for (int i = 0; text.size() < 6'000'000; ++i) text += "line " + std::to_string(i % 5000) + " of a long text\n";
  Open(form, Bytes(text.begin(), text.end()));
  ExploreWindow* explore = OpenExplore(form);
  ASSERT_NE(explore, nullptr);
  explore->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(explore));
  Child<QCheckBox>(*explore, "exploreBackendZlib")->setChecked(false);
  Child<QCheckBox>(*explore, "exploreBackendXz")->setChecked(true);
  Child<QCheckBox>(*explore, "exploreExtremeXz")->setChecked(true);
  QTest::keyClick(explore, Qt::Key_Escape);  // nothing runs: nothing to cancel
  EXPECT_FALSE(explore->IsRunning());
  QTest::mouseClick(Child<QPushButton>(*explore, "exploreStart"), Qt::LeftButton);
  ASSERT_TRUE(explore->IsRunning());
  QTest::qWait(200);
  QTest::keyClick(Child<QWidget>(*explore, "exploreTable"), Qt::Key_Escape);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore->IsRunning(); }, 5'000));
  EXPECT_TRUE(Child<QLabel>(*explore, "exploreStatus")->text().startsWith(QStringLiteral("Cancelled")));
}

TEST_F(ExploreWindowTest, SearchShowsConfirmedStacksAndApplyFillsTheTarget) {
  MainWindow form;
  Bytes signal;
  for (int i = 0; signal.size() < 60'000; ++i) {
    const int v = 8000 + 3000 * ((i / 40) % 9) + (i * 7) % 23;
    signal.push_back(static_cast<std::uint8_t>(v & 0xFF));
    signal.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  Open(form, signal);
  ExploreWindow* explore = OpenExplore(form);
  ASSERT_NE(explore, nullptr);
  Child<QSpinBox>(*explore, "searchDepth")->setValue(2);
  QTest::mouseClick(Child<QPushButton>(*explore, "searchStart"), Qt::LeftButton);
  EXPECT_FALSE(Child<QPushButton>(*explore, "searchApply")->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore->IsSearching(); }, 60'000));
  const SearchResult& result = explore->LastSearch();
  ASSERT_NE(result.Best(), nullptr);
  auto& table = *Child<QTableWidget>(*explore, "searchTable");
  ASSERT_EQ(table.rowCount(), static_cast<int>(result.ranked.size()));
  EXPECT_EQ(table.item(0, 0)->text().toStdString(), result.Best()->stack.name);
  EXPECT_EQ(static_cast<std::size_t>(Number(table.item(0, 1)->text())), *result.Best()->finalSize);
  EXPECT_FALSE(result.Best()->stack.steps.empty()) << "a chain helps these samples";
  // Apply: the winner's output in the Target, the Source as it was.
  QTest::mouseClick(Child<QPushButton>(*explore, "searchApply"), Qt::LeftButton);
  const ChainOutput expected = ApplyChain(result.Best()->stack, signal);
  ASSERT_FALSE(expected.refusal.has_value());
  EXPECT_EQ(form.State().Target.Content(), expected.bytes);
  EXPECT_EQ(form.State().Source.Content(), signal);
  EXPECT_EQ(Child<QLabel>(form, "lblLength(1)")->text().toStdString(),
            FormatLengthLabel(static_cast<std::int32_t>(expected.bytes.size()), static_cast<std::int32_t>(signal.size())));
  // The Target's line says where its bytes came from.
  EXPECT_EQ(form.OriginText(Pane::Target).toStdString(), "stack search: " + result.Best()->stack.name + " of Source");
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Explore"))) << form.StatusText().toStdString();

  // A double-click on a stack of the table runs exactly that recipe: the Target
  // holds what the encode pipeline makes of it, and the main window's status
  // names the command.
  int stackRow = -1;
  for (int r = 0; r < table.rowCount() && stackRow < 0; ++r)
    if (table.item(r, 0)->text().contains(QLatin1Char(','))) stackRow = r;
  ASSERT_GE(stackRow, 0) << "depth 2 confirms stacks of two";
  const auto stack = ParseStack(table.item(stackRow, 0)->text().toStdString());
  ASSERT_TRUE(stack.has_value());
  const ChainOutput chain = ApplyChain(*stack, signal);
  ASSERT_FALSE(chain.refusal.has_value());
  const QString before = form.StatusText();
  Child<QTabWidget>(*explore, "exploreViews")->setCurrentIndex(2);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(explore->window()));
  table.scrollToItem(table.item(stackRow, 0));
  const QPoint at = table.visualItemRect(table.item(stackRow, 0)).center();
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);  // the press a real double-click has
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy() && form.StatusText() != before; }, 10'000));
  EXPECT_EQ(form.State().Target.Content(), chain.bytes);
  EXPECT_EQ(form.State().Source.Content(), signal);
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Apply Recipe"))) << form.StatusText().toStdString();

  // Opening another file makes the results stale: Apply is refused.
  const fs::path other = dir_ / "other.bin";
  std::ofstream(other, std::ios::binary) << "another file, another Source";
  ASSERT_TRUE(form.OpenFile(QString::fromStdString(other.string())));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 10'000));
  EXPECT_TRUE(explore->IsSearchStale());
  EXPECT_FALSE(Child<QPushButton>(*explore, "searchApply")->isEnabled());
  EXPECT_FALSE(explore->ApplyWinner());
}

// A window of its own over a fixed buffer, with a Target that records what Apply gives it.
struct Standalone {
  explicit Standalone(Bytes source) : bytes(std::make_shared<const Bytes>(std::move(source))) {
    ExploreWindow::Workbench w;
    w.copySource = [this] { return bytes; };
    w.fileName = [] { return std::string("sample.bin"); };
    w.applyRecipe = [this](std::vector<MethodStep> steps) {
      recipes.push_back(PrintSteps(steps));
      return true;
    };
    w.putTarget = [this](Bytes b, const QString&) {
      target = std::move(b);
      return true;
    };
    w.beforeRow = [this] {
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    window = std::make_unique<ExploreWindow>(std::move(w));
  }
  std::shared_ptr<const Bytes> bytes;
  std::vector<std::string> recipes;
  Bytes target;
  std::atomic<bool> slow{false};
  std::unique_ptr<ExploreWindow> window;
};

// A file where one candidate blows the size up far past the others.
Bytes WithOutlier() {
  Bytes b;
  for (int i = 0; b.size() < 30'000; ++i) b.push_back(static_cast<std::uint8_t>((i / 50) % 3));
  return b;
}

TEST_F(ExploreWindowTest, BarsStartAtZeroDrawEveryRowAndRowsArriveOneByOne) {
  Standalone s(WithOutlier());
  ExploreWindow& explore = *s.window;
  explore.show();
  Child<QCheckBox>(explore, "exploreBackendZlib")->setChecked(false);  // the tagged sizes: a method may grow them
  s.slow = true;
  explore.Start();
  auto& table = *Child<QTableWidget>(explore, "exploreTable");
  const std::size_t total = explore.Rows().size();
  ASSERT_GE(total, 20u);
  // While the run goes on, some rows are shown with their sizes and some are not yet.
  auto shown = [&] {
    std::size_t n = 0;
    for (int r = 0; r < table.rowCount(); ++r) n += table.item(r, 4)->text() != QStringLiteral("\u2026");
    return n;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() > 0; }, 10'000));
  EXPECT_TRUE(explore.IsRunning());
  EXPECT_LT(shown(), total);
  EXPECT_GT(Child<QProgressBar>(explore, "exploreProgress")->value(), 0);
  s.slow = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
  EXPECT_EQ(shown(), total);
  EXPECT_EQ(Child<QLabel>(explore, "exploreFile")->text().toStdString(),
            "Results for sample.bin (" + GroupDigits(s.bytes->size()) + " bytes)");

  // Every accepted row is a bar, the axis starts at zero and reaches past the largest.
  std::size_t sized = 0;
  double largest = 0, smallest = 1e18;
  for (const ExploreRow& row : explore.Rows())
    if (row.accepted && row.tagged) {
      ++sized;
      largest = std::max(largest, static_cast<double>(*row.tagged));
      smallest = std::min(smallest, static_cast<double>(*row.tagged));
    }
  ASSERT_GT(largest, 3 * smallest) << "the file should have an outlier";
  QChart* chart = Child<QChartView>(explore, "exploreChart")->chart();
  auto* bars = qobject_cast<QHorizontalBarSeries*>(chart->series().front());
  ASSERT_NE(bars, nullptr);
  EXPECT_EQ(static_cast<std::size_t>(bars->barSets().front()->count()), sized);
  auto* names = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).front());
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(static_cast<std::size_t>(names->count()), sized);
  auto* sizes = qobject_cast<QCategoryAxis*>(chart->axes(Qt::Horizontal).front());
  ASSERT_NE(sizes, nullptr);
  EXPECT_EQ(sizes->min(), 0.0);
  EXPECT_GE(sizes->max(), largest);
  // The labels carry the size and the difference to "none", digits grouped.
  const ExploreRow* none = NoneRow(explore.Rows());
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(names->categories().contains(QStringLiteral("none  %1  +0.00%").arg(QString::fromStdString(GroupDigits(*none->tagged)))))
      << names->categories().join(QLatin1Char('|')).toStdString();
  // The chart is as tall as its bars need: the view scrolls instead of squeezing them.
  EXPECT_GE(Child<QChartView>(explore, "exploreChart")->minimumHeight(), static_cast<int>(sized) * 20);
}

TEST_F(ExploreWindowTest, ApplyPutsEachKindOfRowAndStaleResultsAreRefused) {
  Standalone s(Runs(20'000));
  ExploreWindow& explore = *s.window;
  explore.show();
  explore.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
  auto& table = *Child<QTableWidget>(explore, "exploreTable");
  // "none": the Source as it is; a method with parameters: its recipe, as the table names it.
  ASSERT_TRUE(explore.ApplyRow(RowOf(table, QStringLiteral("none"))));
  EXPECT_EQ(s.target, *s.bytes);
  const int delta = RowOf(table, QStringLiteral("delta:4"));
  ASSERT_GE(delta, 0);
  ASSERT_TRUE(explore.ApplyRow(delta));
  ASSERT_EQ(s.recipes, std::vector<std::string>{"delta:4"});
  EXPECT_TRUE(Child<QLabel>(explore, "exploreStatus")->text().startsWith(QStringLiteral("The Target gets delta:4 of the Source")));
  // The Apply button follows the selection.
  auto* apply = Child<QPushButton>(explore, "exploreApply");
  table.selectRow(delta);
  EXPECT_TRUE(apply->isEnabled());

  // Export: ".csv" added, the rows in the table's order.
  table.sortByColumn(0, Qt::DescendingOrder);
  ASSERT_TRUE(explore.ExportCsvTo((dir_ / "rows").string()));
  std::ifstream in(dir_ / "rows.csv");
  ASSERT_TRUE(in.good());
  std::string line;
  std::getline(in, line);
  for (int r = 0; r < table.rowCount(); ++r) {
    ASSERT_TRUE(std::getline(in, line));
    const std::string name = table.item(r, 0)->text().toStdString();
    EXPECT_EQ(line.substr(0, line.find(',', std::string("sample.bin,").size())), "sample.bin," + CsvField(name)) << r;
  }
  EXPECT_EQ(ExploreWindow::CsvPath("/x/rows.txt"), "/x/rows.txt");

  // Once the Source changes the results are marked and Apply refuses.
  EXPECT_FALSE(explore.IsStale());
  EXPECT_FALSE(Child<QLabel>(explore, "exploreStale")->isVisible());
  explore.SourceChanged();
  EXPECT_TRUE(explore.IsStale());
  EXPECT_TRUE(Child<QLabel>(explore, "exploreStale")->isVisible());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(explore, "exploreMeasureSpeeds")->isEnabled());
  EXPECT_FALSE(explore.ApplyRow(delta));
  EXPECT_EQ(s.recipes.size(), 1u);
  // A new run is of the new Source.
  explore.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
  EXPECT_FALSE(explore.IsStale());
  EXPECT_FALSE(Child<QLabel>(explore, "exploreStale")->isVisible());
}

// Speeds on demand: a small file is timed in moments, the map places every
// row with a speed and draws its frontier, and the knob re-ranks the table.
TEST_F(ExploreWindowTest, MeasureSpeedsFillsTheMapAndTheKnobReranks) {
  Standalone s(Runs(8'000));
  ExploreWindow& explore = *s.window;
  explore.show();
  Child<QCheckBox>(explore, "exploreBackendZstd")->setChecked(true);
  explore.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
  auto& table = *Child<QTableWidget>(explore, "exploreTable");
  EXPECT_TRUE(table.isColumnHidden(5)) << "no speeds yet";
  Child<QDoubleSpinBox>(explore, "exploreMinTime")->setValue(0.05);
  QTest::mouseClick(Child<QPushButton>(explore, "exploreMeasureSpeeds"), Qt::LeftButton);
  ASSERT_TRUE(explore.IsRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 120'000));
  EXPECT_TRUE(Child<QLabel>(explore, "exploreStatus")->text().startsWith(QStringLiteral("Done")));
  EXPECT_FALSE(table.isColumnHidden(5));
  std::size_t points = 0;
  for (const ExploreRow& row : explore.Rows()) {
    if (!row.accepted) continue;
    EXPECT_TRUE(row.timed) << row.candidate.name;
    for (const BackendCell& cell : row.backends) {
      ASSERT_TRUE(cell.speed.has_value()) << row.candidate.name;
      EXPECT_LE(cell.speed->runs, 30);
      points += row.candidate.steps.empty() || row.encode.has_value();
    }
  }
  QChart* map = Child<QChartView>(explore, "exploreMap")->chart();
  std::size_t drawn = 0;
  QXYSeries* frontier = nullptr;
  for (QAbstractSeries* series : map->series()) {
    auto* xy = qobject_cast<QXYSeries*>(series);
    ASSERT_NE(xy, nullptr);
    if (series->name() == QLatin1String("frontier")) frontier = xy;
    else if (series->name() != QLatin1String("on the frontier")) drawn += static_cast<std::size_t>(xy->count());
  }
  EXPECT_EQ(drawn, points);
  ASSERT_NE(frontier, nullptr);
  EXPECT_GE(frontier->count(), 1);
  // Knob at "smaller": rank 1 is the smallest after a back-end; at "faster" the fastest row leads.
  const int rank = table.columnCount() - 1;
  explore.SetTradeOff(0);
  const std::size_t first = table.item(0, 0)->data(Qt::UserRole + 1).toULongLong();
  std::size_t smallest = SIZE_MAX;
  for (const ExploreRow& row : explore.Rows())
    for (const BackendCell& cell : row.backends)
      if (row.accepted && cell.size) smallest = std::min(smallest, *cell.size);
  bool hasSmallest = false;
  for (const BackendCell& cell : explore.Rows()[first].backends) hasSmallest = hasSmallest || cell.size == smallest;
  EXPECT_TRUE(hasSmallest) << explore.Rows()[first].candidate.name;
  EXPECT_EQ(table.item(0, rank)->text(), QStringLiteral("1"));
  explore.SetTradeOff(100);
  EXPECT_EQ(table.item(0, rank)->text(), QStringLiteral("1"));
  EXPECT_EQ(Child<QSlider>(explore, "exploreTradeOff")->value(), 100);
}

// Cancel leaves nothing half-said: no "Cancelling…" once the search has
// stopped, the progress bar back at its start.
TEST_F(ExploreWindowTest, ACancelledSearchEndsInAConsistentState) {
  std::string text;
  for (int i = 0; text.size() < 3'000'000; ++i) text += "line " + std::to_string(i % 5000) + " of a long text\n";
  Standalone s(Bytes(text.begin(), text.end()));
  ExploreWindow& explore = *s.window;
  explore.show();
  Child<QCheckBox>(explore, "exploreBackendZlib")->setChecked(false);
  Child<QCheckBox>(explore, "exploreBackendXz")->setChecked(true);
  explore.StartSearch();
  ASSERT_TRUE(explore.IsSearching());
  QTest::qWait(300);
  QTest::mouseClick(Child<QPushButton>(explore, "exploreCancel"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsSearching(); }, 10'000));
  EXPECT_EQ(Child<QLabel>(explore, "searchStatus")->text(), QStringLiteral("Search cancelled."));
  EXPECT_NE(Child<QLabel>(explore, "exploreStatus")->text(), QStringLiteral("Cancelling\u2026"));
  EXPECT_EQ(Child<QProgressBar>(explore, "exploreProgress")->value(), 0);
  EXPECT_FALSE(Child<QPushButton>(explore, "exploreCancel")->isEnabled());
  EXPECT_TRUE(Child<QPushButton>(explore, "searchStart")->isEnabled());
}

}  // namespace

namespace {

std::size_t BarCount(ExploreWindow& explore) {
  QChart* chart = Child<QChartView>(explore, "exploreChart")->chart();
  if (chart->series().isEmpty()) return 0;
  auto* bars = qobject_cast<QHorizontalBarSeries*>(chart->series().front());
  return bars == nullptr || bars->barSets().isEmpty() ? 0 : static_cast<std::size_t>(bars->barSets().front()->count());
}

// A text of many lines: xz -9e over it runs long enough to be stopped midway.
Bytes LongText() {
  std::string text;
  for (int i = 0; text.size() < 6'000'000; ++i) text += "line " + std::to_string(i % 5000) + " of a long text\n";
  return Bytes(text.begin(), text.end());
}

// The floating panel never covers its window: it goes beside it, the window
// moved to the edge when the screen has room only that way, and into the
// window's side when the screen is too narrow for both.
TEST(ExplorePlacement, ThePanelGoesBesideTheWindowNeverOverIt) {
  struct Case {
    const char* what;
    QRect room, window;
    bool movable;
    bool moved, dock;
  };
  const QRect wide(0, 0, 1920, 1080), classic(0, 0, 1280, 1024);
  const Case cases[] = {
      {"1280 x 1024, window centred: moved to the left edge", classic, QRect(244, 242, 794, 580), true, true, false},
      {"1920 x 1080, room on the right", wide, QRect(400, 100, 794, 580), true, false, false},
      {"1920 x 1080, window at the right edge: the panel on its left", wide, QRect(1126, 100, 794, 580), true, false,
       false},
      {"a screen with a free area off the origin", QRect(60, 30, 1280, 1000), QRect(300, 200, 794, 580), true, true,
       false},
      {"1024 x 768: too narrow for both", QRect(0, 0, 1024, 768), QRect(100, 100, 794, 580), true, false, true},
  };
  const int least = 482;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PanelPlace place = PlaceBeside(c.room, c.window, least, c.movable);
    EXPECT_EQ(place.dock, c.dock);
    EXPECT_EQ(place.windowAt.has_value(), c.moved);
    if (c.dock) continue;
    QRect window = c.window;
    if (place.windowAt) window.moveTopLeft(*place.windowAt);
    EXPECT_TRUE(c.room.contains(window));
    EXPECT_TRUE(c.room.contains(place.panel))
        << place.panel.x() << "," << place.panel.y() << " " << place.panel.width();
    EXPECT_FALSE(place.panel.intersects(window));
    EXPECT_GE(place.panel.width(), least);
    EXPECT_LE(place.panel.width(), 1000);
    EXPECT_EQ(place.panel.height(), std::min(900, c.room.height()));
  }
  // A maximized window is not moved: the panel still ends on the screen.
  const PanelPlace over = PlaceBeside(QRect(0, 0, 1280, 1024), QRect(0, 0, 1280, 1024), least, false);
  EXPECT_FALSE(over.dock);
  EXPECT_FALSE(over.windowAt);
  EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(over.panel));
}

// The panel is narrow enough to stand beside the classic window on a screen
// 1280 pixels wide, and its button docks it into the window and floats it again.
TEST_F(ExploreWindowTest, ThePanelFitsBesideTheClassicWindowAndItsButtonDocksIt) {
  MainWindow form;
  Open(form, Runs(4'000));
  form.show();
  ExploreWindow* explore = OpenExplore(form);
  ASSERT_NE(explore, nullptr);
  auto* dock = form.findChild<QDockWidget*>(QStringLiteral("exploreDock"));
  ASSERT_NE(dock, nullptr);
  // Floating where the screen has room beside the window, docked where not
  // (the test screen may be small); Float asked for floats it anyway.
  const QRect room = form.screen()->availableGeometry();
  EXPECT_EQ(dock->isFloating(),
            PlaceBeside(room, form.frameGeometry(), dock->minimumSizeHint().width(), true).dock == false);
  form.SetExploreDocked(false);
  ASSERT_TRUE(dock->isFloating());
  EXPECT_LE(form.frameGeometry().width() + 4 + dock->minimumSizeHint().width(), 1280)
      << "classic window " << form.frameGeometry().width() << ", panel at least " << dock->minimumSizeHint().width();
  auto* toggle = Child<QPushButton>(*explore, "exploreDockToggle");
  EXPECT_TRUE(toggle->isVisible());
  EXPECT_EQ(toggle->text(), QStringLiteral("Dock into Window"));
  const QSize classic = form.size();
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_FALSE(dock->isFloating());
  EXPECT_EQ(form.dockWidgetArea(dock), Qt::RightDockWidgetArea);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(toggle->text(), QStringLiteral("Float beside Window"));
  QTest::mouseClick(toggle, Qt::LeftButton);
  EXPECT_TRUE(dock->isFloating());
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(toggle->text(), QStringLiteral("Dock into Window"));
  EXPECT_EQ(form.size(), classic) << "the window gives back what it took on for the docked panel";
}

// Closing the panel stops what it runs, docked as well as floating, and it
// opens again in the state a cancel leaves.
TEST_F(ExploreWindowTest, ClosingThePanelDockedOrFloatingStopsItsRuns) {
  for (const bool docked : {true, false}) {
    SCOPED_TRACE(docked ? "docked" : "floating");
    MainWindow form;
    Open(form, LongText());
    form.show();
    ExploreWindow* explore = OpenExplore(form);
    ASSERT_NE(explore, nullptr);
    auto* dock = form.findChild<QDockWidget*>(QStringLiteral("exploreDock"));
    ASSERT_NE(dock, nullptr);
    form.SetExploreDocked(docked);
    ASSERT_EQ(dock->isFloating(), !docked);
    Child<QCheckBox>(*explore, "exploreBackendZlib")->setChecked(false);
    Child<QCheckBox>(*explore, "exploreBackendXz")->setChecked(true);
    Child<QCheckBox>(*explore, "exploreExtremeXz")->setChecked(true);
    explore->Start();
    explore->StartSearch();
    ASSERT_TRUE(explore->IsRunning());
    ASSERT_TRUE(explore->IsSearching());
    QTest::qWait(200);
    EXPECT_TRUE(dock->close());
    EXPECT_FALSE(explore->IsRunning());
    EXPECT_FALSE(explore->IsSearching());
    EXPECT_FALSE(dock->isVisible());
    QTest::qWait(50);  // the workers' last queued calls
    form.ShowExplore();
    EXPECT_TRUE(dock->isVisible());
    EXPECT_TRUE(Child<QLabel>(*explore, "exploreStatus")->text().startsWith(QStringLiteral("Cancelled")));
    EXPECT_EQ(Child<QLabel>(*explore, "searchStatus")->text(), QStringLiteral("Search cancelled."));
    EXPECT_TRUE(Child<QPushButton>(*explore, "exploreStart")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*explore, "searchStart")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*explore, "exploreCancel")->isEnabled());
    // A row the run did not reach says nothing, rather than "…" as if it were coming.
    auto& table = *Child<QTableWidget>(*explore, "exploreTable");
    std::size_t unreached = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
      const std::size_t index = table.item(r, 0)->data(Qt::UserRole + 1).toULongLong();
      if (explore->Rows()[index].sizesDone) continue;
      ++unreached;
      EXPECT_EQ(table.item(r, 4)->text(), QString()) << explore->Rows()[index].candidate.name;
    }
    EXPECT_GT(unreached, 0u);
  }
}

// Opened beside the chain panel on a screen without room for both, the panel
// docks into the window as the chain panel's neighbouring tab, not under it.
TEST_F(ExploreWindowTest, BesideTheChainPanelThePanelIsATabOfTheWindowsSide) {
  MainWindow form;
  Open(form, Runs(4'000));
  form.show();
  form.Action("mnuViewChain")->trigger();
  ASSERT_TRUE(form.Chain()->isVisible());
  ExploreWindow* explore = OpenExplore(form);
  ASSERT_NE(explore, nullptr);
  auto* dock = form.findChild<QDockWidget*>(QStringLiteral("exploreDock"));
  ASSERT_NE(dock, nullptr);
  const QRect room = form.screen()->availableGeometry();
  if (dock->isFloating()) {
    EXPECT_FALSE(dock->frameGeometry().intersects(form.frameGeometry())) << "a screen with room for both";
  } else {
    EXPECT_TRUE(form.tabifiedDockWidgets(form.Chain()).contains(dock));
    EXPECT_TRUE(dock->isVisible());
  }
  EXPECT_TRUE(room.contains(form.frameGeometry()) || form.frameGeometry().width() > room.width());
}

// In a narrow panel the search's stacks are shown whole: the table scrolls
// sideways rather than cutting a name short.
TEST_F(ExploreWindowTest, StackNamesAreShownWholeInANarrowPanel) {
  Standalone s(Runs(6'000));
  ExploreWindow& explore = *s.window;
  explore.resize(482, 900);
  explore.show();
  Child<QSpinBox>(explore, "searchDepth")->setValue(2);
  Child<QSpinBox>(explore, "searchBeam")->setValue(2);
  explore.StartSearch();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsSearching(); }, 60'000));
  QCoreApplication::processEvents();
  auto& table = *Child<QTableWidget>(explore, "searchTable");
  ASSERT_GT(table.rowCount(), 3);
  bool chained = false;
  for (int r = 0; r < table.rowCount(); ++r) {
    const QString name = table.item(r, 0)->text();
    chained = chained || name.contains(QLatin1Char(','));
    EXPECT_GE(table.columnWidth(0), table.fontMetrics().horizontalAdvance(name)) << name.toStdString();
  }
  EXPECT_TRUE(chained) << "a stack of two steps among the rows";
}

// Bars arrive with their rows, not at the end of the run.
TEST_F(ExploreWindowTest, BarsAreDrawnWhileTheRunGoesOn) {
  Standalone s(WithOutlier());
  ExploreWindow& explore = *s.window;
  explore.show();
  s.slow = true;
  explore.Start();
  EXPECT_TRUE(QTest::qWaitFor([&] { return BarCount(explore) > 0; }, 10'000));
  EXPECT_TRUE(explore.IsRunning());
  s.slow = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
  EXPECT_EQ(BarCount(explore), explore.Rows().size() - std::count_if(explore.Rows().begin(), explore.Rows().end(),
                                                                     [](const ExploreRow& r) { return !r.accepted; }));
}

// Every bar label fits left of the bars, in a panel as narrow as it gets
// beside the classic window and in a wide one; the progress bar's text too.
TEST_F(ExploreWindowTest, BarLabelsAndTheProgressTextAreNeverCut) {
  for (const int width : {482, 1400}) {
    SCOPED_TRACE(width);
    Standalone s(WithOutlier());
    ExploreWindow& explore = *s.window;
    explore.resize(width, 900);
    explore.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explore));
    s.slow = true;
    explore.Start();
    auto* progress = Child<QProgressBar>(explore, "exploreProgress");
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->text().contains(QStringLiteral("left")); }, 20'000));
    EXPECT_GE(progress->contentsRect().width(), progress->fontMetrics().horizontalAdvance(progress->text()));
    s.slow = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
    EXPECT_GE(progress->contentsRect().width(),
              progress->fontMetrics().horizontalAdvance(QStringLiteral("100% \u2014 about 59 min left")));
    Child<QTabWidget>(explore, "exploreViews")->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QChartView* view = Child<QChartView>(explore, "exploreChart");
    view->resize(view->size());  // the chart laid out at the view's size
    QCoreApplication::processEvents();
    QChart* chart = view->chart();
    auto* names = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Vertical).front());
    ASSERT_NE(names, nullptr);
    const QFontMetrics metrics(names->labelsFont());
    int widest = 0;
    bool twoLines = false;
    for (const QString& label : names->categories()) {
      const QStringList lines = label.split(QStringLiteral("<br>"));
      twoLines = twoLines || lines.size() == 2;
      for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    EXPECT_EQ(twoLines, width < 1000) << "narrow: the name above its figures; wide: one line";
    EXPECT_LE(widest, chart->plotArea().left()) << "labels end where the bars begin";
    EXPECT_GT(chart->plotArea().width(), 100) << "room for the bars";
  }
}

// One CSV line's fields (no quoted commas in the columns read here).
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  if (!line.empty() && line.back() == ',') fields.emplace_back();
  return fields;
}

// The map after Measure speeds: its frontier is the one the exported CSV
// gives (file size / (file size / encode_mb_s + tagged / <back-end>_mb_s)),
// its speed axis is labelled in grouped decades, a click on a point selects
// its row, and the knob re-sorts the table by rank as it moves.
TEST_F(ExploreWindowTest, TheMapsFrontierIsTheCsvsAndAClickSelectsTheRow) {
  Standalone s(Runs(8'000));
  ExploreWindow& explore = *s.window;
  explore.show();
  Child<QCheckBox>(explore, "exploreBackendZstd")->setChecked(true);
  explore.Start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
  Child<QDoubleSpinBox>(explore, "exploreMinTime")->setValue(0.02);
  ASSERT_TRUE(explore.MeasureSpeeds());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 120'000));
  ASSERT_TRUE(explore.ExportCsvTo((dir_ / "map.csv").string()));

  // The frontier of the CSV's points.
  std::ifstream in(dir_ / "map.csv");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const std::vector<std::string> header = Fields(line);
  auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  struct Point {
    double size, speed;
  };
  std::vector<Point> points;
  const double fileSize = static_cast<double>(s.bytes->size());
  while (std::getline(in, line)) {
    const std::vector<std::string> f = Fields(line);
    ASSERT_EQ(f.size(), header.size()) << line;
    if (f[column("accepted")] != "yes") continue;
    for (const char* backend : {"zlib:9", "zstd:19"}) {
      const std::string size = f[column(std::string(backend) + "_size")];
      const std::string speed = f[column(std::string(backend) + "_mb_s")];
      ASSERT_FALSE(size.empty() || speed.empty()) << line;
      double seconds = std::stod(f[column("tagged")]) / (std::stod(speed) * 1e6);
      if (f[column("candidate")] != "none") seconds += fileSize / (std::stod(f[column("encode_mb_s")]) * 1e6);
      points.push_back({std::stod(size), fileSize / seconds / 1e6});
    }
  }
  std::multiset<std::pair<double, double>> fromCsv;
  for (const Point& p : points) {
    const bool beaten = std::any_of(points.begin(), points.end(), [&](const Point& q) {
      return q.size <= p.size && q.speed >= p.speed && (q.size < p.size || q.speed > p.speed);
    });
    if (!beaten) fromCsv.insert({p.size, p.speed});
  }
  ASSERT_FALSE(fromCsv.empty());

  QChart* map = Child<QChartView>(explore, "exploreMap")->chart();
  QXYSeries* frontier = nullptr;
  QXYSeries* zlib = nullptr;
  for (QAbstractSeries* series : map->series()) {
    if (series->name() == QLatin1String("frontier")) frontier = qobject_cast<QXYSeries*>(series);
    if (series->name() == QLatin1String("zlib:9")) zlib = qobject_cast<QXYSeries*>(series);
  }
  ASSERT_NE(frontier, nullptr);
  ASSERT_NE(zlib, nullptr);
  ASSERT_EQ(static_cast<std::size_t>(frontier->count()), fromCsv.size());
  auto expected = fromCsv.begin();
  for (int k = 0; k < frontier->count(); ++k, ++expected) {
    // Drawn at the logarithm of the speed, smallest first as the CSV's set.
    EXPECT_EQ(frontier->at(k).y(), expected->first) << k;
    EXPECT_NEAR(std::pow(10.0, frontier->at(k).x()) / expected->second, 1.0, 1e-9) << k;
  }

  // The speed axis: decades labelled with grouped digits at their logarithms.
  auto check = [&](const char* which) -> bool {
    SCOPED_TRACE(which);
    QCategoryAxis* axis = nullptr;
    for (QAbstractAxis* a : map->axes(Qt::Horizontal))
      if (a->objectName() == QLatin1String("exploreSpeedAxis")) axis = qobject_cast<QCategoryAxis*>(a);
    EXPECT_NE(axis, nullptr);
    if (axis == nullptr) return false;
    EXPECT_GE(axis->count(), 2);
    bool thousands = false;
    for (const QString& label : axis->categoriesLabels()) {
      EXPECT_FALSE(label.contains(QRegularExpression(QStringLiteral("\\d{4}")))) << label.toStdString();
      const double value = QString(label).remove(QLatin1Char(',')).toDouble();
      EXPECT_NEAR(std::log10(value), axis->endValue(label), 1e-9) << label.toStdString();
      thousands = thousands || value >= 1000;
    }
    return thousands;
  };
  check("encode");
  Child<QComboBox>(explore, "exploreMapAxis")->setCurrentIndex(1);
  map = Child<QChartView>(explore, "exploreMap")->chart();
  EXPECT_TRUE(check("decode")) << "the transforms decode a small file at thousands of MB/s";
  Child<QComboBox>(explore, "exploreMapAxis")->setCurrentIndex(0);
  map = Child<QChartView>(explore, "exploreMap")->chart();
  for (QAbstractSeries* series : map->series())
    if (series->name() == QLatin1String("zlib:9")) zlib = qobject_cast<QXYSeries*>(series);

  // A click on a point selects the row it stands for.
  auto& table = *Child<QTableWidget>(explore, "exploreTable");
  for (int k : {0, zlib->count() / 2, zlib->count() - 1}) {
    const QPointF at = zlib->at(k);
    emit zlib->clicked(at);
    const auto selected = table.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    const std::size_t index = table.item(selected.front().row(), 0)->data(Qt::UserRole + 1).toULongLong();
    EXPECT_EQ(static_cast<double>(*explore.Rows()[index].backends[0].size), at.y()) << k;
  }

  // In a short panel the map keeps room for its titles whole: the side
  // axis's title is drawn along the plot's height and cut to it.
  explore.resize(482, 640);
  Child<QTabWidget>(explore, "exploreViews")->setCurrentIndex(1);
  QCoreApplication::processEvents();
  QChartView* mapView = Child<QChartView>(explore, "exploreMap");
  mapView->resize(mapView->size());
  QCoreApplication::processEvents();
  for (QAbstractAxis* axis : mapView->chart()->axes(Qt::Vertical)) {
    const int title = QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText());
    EXPECT_LE(title, mapView->chart()->plotArea().height()) << axis->titleText().toStdString();
  }
  for (QAbstractAxis* axis : mapView->chart()->axes(Qt::Horizontal)) {
    const int title = QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText());
    EXPECT_LE(title, mapView->chart()->plotArea().width()) << axis->titleText().toStdString();
  }
  Child<QComboBox>(explore, "exploreMapAxis")->setCurrentIndex(0);
  map = mapView->chart();
  for (QAbstractSeries* series : map->series())
    if (series->name() == QLatin1String("zlib:9")) zlib = qobject_cast<QXYSeries*>(series);

  // Moving the knob re-sorts the table by its rank.
  const int rank = table.columnCount() - 1;
  auto* knob = Child<QSlider>(explore, "exploreTradeOff");
  for (const int value : {100, 0, 60}) {
    knob->setValue(value);
    EXPECT_EQ(table.horizontalHeader()->sortIndicatorSection(), rank);
    for (int r = 0; r + 1 < table.rowCount(); ++r) {
      const QString a = table.item(r, rank)->text(), b = table.item(r + 1, rank)->text();
      if (b.isEmpty()) break;
      EXPECT_LT(Number(a), Number(b)) << value << " row " << r;
    }
  }
}

// The map's speed labels stand far enough apart to be drawn whole, in a
// narrow panel and a wide one, for either speed: the chart cuts a label to
// the room beside its neighbours.
void ExpectSpeedLabelsApart(ExploreWindow& explore) {
  QChartView* mapView = Child<QChartView>(explore, "exploreMap");
  Child<QTabWidget>(explore, "exploreViews")->setCurrentIndex(1);
  for (const int width : {482, 1400}) {
    for (const int which : {0, 1}) {
      SCOPED_TRACE(std::to_string(width) + (which == 0 ? " encode" : " decode"));
      explore.resize(width, 800);
      Child<QComboBox>(explore, "exploreMapAxis")->setCurrentIndex(which);
      QTest::qWait(300);  // the map drawn again for its new width
      mapView->resize(mapView->size());
      QCoreApplication::processEvents();
      QChart* chart = mapView->chart();
      QCategoryAxis* speeds = nullptr;
      for (QAbstractAxis* a : chart->axes(Qt::Horizontal)) speeds = qobject_cast<QCategoryAxis*>(a);
      ASSERT_NE(speeds, nullptr);
      const QStringList labels = speeds->categoriesLabels();
      ASSERT_GE(labels.size(), 2);
      const QFontMetrics metrics(speeds->labelsFont());
      const double scale = chart->plotArea().width() / (speeds->max() - speeds->min());
      for (int k = 0; k + 1 < labels.size(); ++k) {
        const double apart = scale * (speeds->endValue(labels[k + 1]) - speeds->endValue(labels[k]));
        EXPECT_GE(apart, (metrics.horizontalAdvance(labels[k]) + metrics.horizontalAdvance(labels[k + 1])) / 2.0)
            << labels[k].toStdString() << " and " << labels[k + 1].toStdString();
      }
    }
  }
}

// With zlib alone the whole encode's speeds span about two decades, where
// labels at 1, 2 and 5 of each would crowd a narrow map; with zstd as well, more.
TEST_F(ExploreWindowTest, TheMapsSpeedLabelsStandApart) {
  for (const bool zstd : {false, true}) {
    SCOPED_TRACE(zstd ? "zlib and zstd" : "zlib");
    Standalone s(Runs(8'000));
    ExploreWindow& explore = *s.window;
    explore.show();
    Child<QCheckBox>(explore, "exploreBackendZstd")->setChecked(zstd);
    explore.Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 60'000));
    Child<QDoubleSpinBox>(explore, "exploreMinTime")->setValue(0.02);
    ASSERT_TRUE(explore.MeasureSpeeds());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !explore.IsRunning(); }, 120'000));
    ExpectSpeedLabelsApart(explore);
  }
}

}  // namespace
