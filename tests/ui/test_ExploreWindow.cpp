// The Explore window on the offscreen platform: opened from the menu, rows that
// fill in and match the engine, sorting, the chart with its "none" line, a
// double-click that runs the method as its menu item does, Cancel and Export.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractSeries>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "tests/support/RecordingPort.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/QtTestSupport.h"
#include "ui/ExploreWindow.h"
#include "ui/MainWindow.h"
#include "workbench/DigitGrouping.h"
#include "workbench/FileCommands.h"
#include "workbench/Pipelines.h"

using namespace zelvo;
namespace fs = std::filesystem;

namespace {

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
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(OpenFilePath(form.State(), form.Port(), path.string()));
  }

  // Opens the Explore window through its menu item.
  ExploreWindow* OpenExplore(MainWindow& form) {
    QAction* item = form.Action("mnuCommandExplore");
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
  const auto asked = std::chrono::steady_clock::now();
  QTest::mouseClick(Child<QPushButton>(*explore, "exploreCancel"), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !explore->IsRunning(); }, 5'000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
  EXPECT_LT(seconds, 1.5);  // xz -9e on 6 MB alone takes many seconds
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
}

}  // namespace
