// The Bytes view at row widths other than 16: the rows as a plain formatter
// writes them, and every way of moving (F3, Find, bookmarks, the strip, the
// mouse, paging, the Target's shift) landing on the byte it names, at widths
// of 8, 12, 32 and 403 bytes; the detected record length of a PGM file.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <optional>
#include <string>

#include "tests/ui/BytesViewSupport.h"
#include "ui/BytesWindow.h"
#include "workbench/HexDump.h"

using namespace zelvo;
using zelvo::testing::BytesView;
using zelvo::testing::Pattern;
using zelvo::testing::PlainRow;

namespace {

constexpr std::size_t kFirstDifference = 50'003;
constexpr std::size_t kSecondDifference = 120'011;
constexpr std::size_t kFound = 90'007;
constexpr std::size_t kMarked = 150'001;

class BytesRowWidth : public BytesView {
 protected:
  // The point of byte `column` of visible row `row`, in the hex part or the
  // character part, scrolled into the pane's area so that a click reaches it.
  QPoint CellPoint(BytesWindow& view, Pane side, int row, int column, bool characters) {
    HexPane* pane = view.HexView(side);
    const HexMetrics& m = pane->Metrics();
    const HexRowLayout& layout = pane->RowLayout();
    const int text = characters ? layout.CharColumn(column) : layout.HexColumn(column);
    const QPoint point(static_cast<int>(m.ColumnX(text) + m.charWidth / 2), m.RowTop(row) + m.rowHeight / 2);
    auto* area = view.findChild<QScrollArea*>(QStringLiteral("bytes%1Area").arg(PaneName(side)));
    EXPECT_NE(area, nullptr);
    if (area != nullptr) area->ensureVisible(point.x(), point.y(), 20, 0);
    return point;
  }

  // `offset` of a side is on screen, and the cell that holds it is painted in `colour`.
  void ExpectShownIn(BytesWindow& view, Pane side, std::size_t offset, const QColor& colour) {
    const std::size_t n = view.RowBytes();
    const std::size_t top = view.Top(side);
    const auto rows = static_cast<std::size_t>(view.HexView(side)->VisibleRows());
    // Rows start at multiples of the width (the Source's; the Target's as it is paired).
    ASSERT_EQ(view.Top(Pane::Source) % n, 0u);
    ASSERT_LE(top, offset);
    ASSERT_LT(offset, top + rows * n) << "top " << top << ", " << rows << " rows of " << n;
    const auto row = static_cast<int>((offset - top) / n);
    const auto column = static_cast<int>((offset - top) % n);
    EXPECT_EQ(PixelOfCell(view, side, row, column), colour) << offset << " at width " << n;
  }

  void ExpectSelectedAt(BytesWindow& view, Pane side, std::size_t offset) {
    EXPECT_TRUE(view.SelectionText().startsWith(
        QString::asprintf("%s selection: offset 0x%08zX", side == Pane::Source ? "Source" : "Target", offset)))
        << view.SelectionText().toStdString();
    ExpectShownIn(view, side, offset, view.palette().color(QPalette::Highlight));
  }
};

TEST_F(BytesRowWidth, RowsAndNavigationLandOnTheirBytesAtEveryWidth) {
  MainWindow form;
  Bytes source = Pattern(200'000, 21);
  const Bytes needle = {0xDE, 0xAD, 0xBE, 0xEF, 0x5A, 0xC3};
  std::copy(needle.begin(), needle.end(), source.begin() + kFound);
  Bytes target = source;
  target[kFirstDifference] ^= 0x10;
  target[kSecondDifference] ^= 0x10;
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  ASSERT_EQ(view->RowBytes(), 16u);
  const QColor current = HexColours::Current();

  for (const std::size_t n : {8u, 12u, 32u, 403u}) {
    SCOPED_TRACE("rows of " + std::to_string(n));
    // 8 and 32 from the menu, the others as a detected record length sets them.
    if (auto* item = view->findChild<QAction*>(QStringLiteral("bytesRowWidth%1").arg(n)))
      item->trigger();
    else
      view->SetRowBytes(n);
    ASSERT_EQ(view->RowBytes(), n);
    ASSERT_TRUE(view->GoToOffset(0));
    const int rows = view->HexView(Pane::Source)->VisibleRows();
    ASSERT_GT(rows, 3);
    EXPECT_EQ(view->Top(Pane::Source), 0u);
    for (int r = 0; r < rows; ++r) {
      EXPECT_EQ(view->RowText(Pane::Source, r), PlainRow(static_cast<std::size_t>(r) * n, source, n)) << r;
      EXPECT_EQ(view->RowText(Pane::Target, r), PlainRow(static_cast<std::size_t>(r) * n, target, n)) << r;
    }

    // Paging moves by whole rows of this width, and the bar counts them.
    QTest::keyClick(view->HexView(Pane::Source), Qt::Key_PageDown);
    EXPECT_EQ(view->Top(Pane::Source), static_cast<std::size_t>(rows) * n);
    EXPECT_EQ(view->Top(Pane::Target), view->Top(Pane::Source));
    auto* bar = view->findChild<QScrollBar*>(QStringLiteral("bytesSourceScrollBar"));
    EXPECT_EQ(bar->value(), rows);
    const std::size_t lastTop = (source.size() - 1) / n * n;
    EXPECT_EQ(static_cast<std::size_t>(bar->maximum()), lastTop / n - static_cast<std::size_t>(rows) + 1);

    // F3 and Shift+F3, from no current difference: the Target moved and moved
    // back is a new pairing.
    ASSERT_TRUE(view->GoToOffset(0));
    QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
    ASSERT_EQ(view->Shift(), 0);
    ASSERT_FALSE(view->CurrentDifference().has_value());
    QTest::keyClick(view, Qt::Key_F3);
    ExpectShownIn(*view, Pane::Source, kFirstDifference, current);
    ExpectShownIn(*view, Pane::Target, kFirstDifference, current);
    QTest::keyClick(view, Qt::Key_F3);
    ExpectShownIn(*view, Pane::Target, kSecondDifference, current);
    QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
    ExpectShownIn(*view, Pane::Source, kFirstDifference, current);

    // Find selects the match and shows it.
    view->SetFind(QStringLiteral("DE AD BE EF 5A C3"), FindEncoding::Hex, Pane::Source);
    ASSERT_TRUE(view->FindMatch(true));
    ExpectSelectedAt(*view, Pane::Source, kFound);
    ExpectShownIn(*view, Pane::Source, kFound + needle.size() - 1, view->palette().color(QPalette::Highlight));

    // A bookmark goes back to its byte.
    view->Select(Pane::Target, kMarked, kMarked + 1);
    view->ToggleBookmark();
    ASSERT_TRUE(view->GoToOffset(0));
    view->GoToBookmark(0);
    ExpectSelectedAt(*view, Pane::Target, kMarked);
    view->ToggleBookmark();
    ASSERT_TRUE(view->Bookmarks().empty());

    // The strip's click shows and selects the offset it stands for.
    EntropyStripView* strip = view->Strip(Pane::Source);
    const int y = strip->height() * 7 / 10;
    const auto picked = strip->OffsetAt(y);
    ASSERT_TRUE(picked.has_value());
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, y));
    ExpectSelectedAt(*view, Pane::Source, *picked);

    // Every cell of a row under the mouse, by its hex pair and its character;
    // the blanks between them are no cell.
    {
      HexPane* pane = view->HexView(Pane::Source);
      const HexMetrics& m = pane->Metrics();
      const HexRowLayout& layout = pane->RowLayout();
      const int y = m.RowTop(1) + m.rowHeight / 2;
      const auto at = [&](int column, qreal within) {
        return pane->CellAt(QPoint(static_cast<int>(m.ColumnX(column) + within * m.charWidth), y));
      };
      for (int c = 0; c < static_cast<int>(n); ++c) {
        const auto cell = std::optional<std::size_t>(n + static_cast<std::size_t>(c));
        ASSERT_EQ(at(layout.HexColumn(c), 0.5), cell) << c;
        ASSERT_EQ(at(layout.HexColumn(c) + 1, 0.5), cell) << c;
        ASSERT_EQ(at(layout.CharColumn(c), 0.5), cell) << c;
        ASSERT_EQ(at(layout.HexColumn(c) + 2, 0.5), std::nullopt) << c;
      }
      ASSERT_EQ(at(layout.CharColumn(0) - 1, 0.5), std::nullopt);
      ASSERT_EQ(at(layout.Width(), 0.5), std::nullopt);
    }

    // The mouse: the last byte of row 2 by its hex cell, then the middle one by
    // its character, extended with Shift from the first.
    ASSERT_TRUE(view->GoToOffset(0));
    const std::size_t top = view->Top(Pane::Source);
    const int last = static_cast<int>(n) - 1;
    QTest::mouseClick(view->HexView(Pane::Source), Qt::LeftButton, {},
                      CellPoint(*view, Pane::Source, 2, last, false));
    ExpectSelectedAt(*view, Pane::Source, top + 2 * n + n - 1);
    QTest::mouseClick(view->HexView(Pane::Source), Qt::LeftButton, Qt::ShiftModifier,
                      CellPoint(*view, Pane::Source, 3, static_cast<int>(n / 2), true));
    EXPECT_TRUE(view->SelectionText().contains(QString::asprintf(
        "length %zu bytes, to 0x%08zX", 3 * n + n / 2 - (2 * n + n - 1) + 1, top + 3 * n + n / 2)))
        << view->SelectionText().toStdString();

    // The Target moved forward three bytes: the pairs F3 finds stand at the
    // same cell of both sides.
    for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    ASSERT_EQ(view->Shift(), 3);
    Bytes shifted = target;
    shifted.insert(shifted.begin(), 3, std::uint8_t{0xEE});
    form.State().Target.SetContent(shifted);
    view->BuffersChanged();
    ASSERT_EQ(view->Shift(), 0);  // new content, no pairing yet
    ASSERT_TRUE(view->GoToOffset(0));
    for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
    view->FinishComparison();
    ASSERT_EQ(view->Comparison().DifferingBytes(), 2u);
    QTest::keyClick(view, Qt::Key_F3);
    ASSERT_TRUE(view->CurrentDifference().has_value());
    EXPECT_EQ(view->CurrentDifference()->offset + view->AlignedStart(Pane::Source), kFirstDifference);
    EXPECT_EQ(view->Top(Pane::Target), view->Top(Pane::Source) + 3);
    ExpectShownIn(*view, Pane::Source, kFirstDifference, current);
    ExpectShownIn(*view, Pane::Target, kFirstDifference + 3, current);
    EXPECT_EQ(view->RowText(Pane::Target, 0), PlainRow(view->Top(Pane::Target), shifted, n));
    form.State().Target.SetContent(target);
    view->BuffersChanged();
  }

  // Back to 16: the first shown byte stays on screen, in a row of 16.
  ASSERT_TRUE(view->GoToOffset(kSecondDifference));
  const std::size_t before = view->Top(Pane::Source);
  view->findChild<QAction*>(QStringLiteral("bytesRowWidth16"))->trigger();
  EXPECT_EQ(view->RowBytes(), 16u);
  EXPECT_EQ(view->Top(Pane::Source), before / 16 * 16);
  EXPECT_TRUE(view->findChild<QAction*>(QStringLiteral("bytesRowWidth16"))->isChecked());
  EXPECT_FALSE(view->findChild<QAction*>(QStringLiteral("bytesRowWidthDetected"))->isChecked());
  EXPECT_EQ(view->RowText(Pane::Source, 0), PlainRow(view->Top(Pane::Source), source));
}

// A PGM header states rows of 403 bytes: the detected record length is theirs,
// named in the menu; a buffer without a layout keeps the width it had.
TEST_F(BytesRowWidth, DetectedRecordLength) {
  MainWindow form;
  const std::string header = "P5\n403 60\n255\n";
  Bytes image(header.begin(), header.end());
  const Bytes rowNoise = Pattern(403, 30);
  for (std::size_t y = 0; y < 60; ++y)
    for (std::size_t x = 0; x < 403; ++x) image.push_back(static_cast<std::uint8_t>(rowNoise[x] / 2 + y));
  form.State().Source.SetContent(image);
  BytesWindow* view = Open(form);
  ASSERT_EQ(view->DetectedRowBytes(), std::optional<std::size_t>(403));
  auto* menu = view->findChild<QMenu*>(QStringLiteral("bytesRowWidth"));
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  auto* detected = view->findChild<QAction*>(QStringLiteral("bytesRowWidthDetected"));
  EXPECT_EQ(detected->text(), QStringLiteral("&Detected Record Length (403 bytes)"));
  detected->trigger();
  EXPECT_EQ(view->RowBytes(), 403u);
  EXPECT_TRUE(detected->isChecked());
  EXPECT_EQ(view->RowText(Pane::Source, 1), PlainRow(403, image, 403));

  form.State().Source.SetContent(Pattern(20'000, 31));
  view->BuffersChanged();
  emit menu->aboutToShow();
  EXPECT_EQ(detected->text(), QStringLiteral("&Detected Record Length (none)"));
  view->findChild<QAction*>(QStringLiteral("bytesRowWidth8"))->trigger();
  EXPECT_FALSE(view->UseDetectedRowBytes());
  EXPECT_EQ(view->RowBytes(), 8u);
  EXPECT_TRUE(view->findChild<QAction*>(QStringLiteral("bytesRowWidth8"))->isChecked());
  EXPECT_EQ(view->SelectionText(), QStringLiteral("No record length detected in Source up to 1,024 bytes"));
}

}  // namespace
