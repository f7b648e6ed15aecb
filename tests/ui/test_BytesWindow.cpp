// The Bytes view on the offscreen platform: rows against a plain formatter,
// differences walked by F3 and Shift+F3, the tag and CRC word legend, Go to
// Offset, a selection and its copies, and the view following the commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <random>

#include "core/FileIO.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/BytesViewSupport.h"
#include "tests/ui/QtTestSupport.h"
#include "ui/BytesWindow.h"
#include "ui/HexPane.h"
#include "ui/MainWindow.h"
#include "workbench/ContentStatistics.h"
#include "workbench/CrcWord.h"
#include "workbench/EntropyStrip.h"
#include "workbench/HexDump.h"
#include "workbench/MethodTable.h"

using namespace zelvo;
using zelvo::testing::BoxAnswerer;
using zelvo::testing::BytesView;
using zelvo::testing::Pattern;
using zelvo::testing::PlainRow;
using zelvo::testing::RunAction;

namespace {


TEST_F(BytesView, RowsAgainstPlainFormatterAndOnlyVisibleBytesHeld) {
  MainWindow form;
  const Bytes source = Pattern(16'000'000, 1);
  Bytes target = source;
  target.resize(15'999'990);
  target[40] ^= 1;
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  const int rows = view->HexView(Pane::Source)->VisibleRows();
  ASSERT_GT(rows, 4);
  for (int r = 0; r < rows; ++r) {
    EXPECT_EQ(view->RowText(Pane::Source, r), PlainRow(static_cast<std::size_t>(r) * 16, source)) << r;
    EXPECT_EQ(view->RowText(Pane::Target, r), PlainRow(static_cast<std::size_t>(r) * 16, target)) << r;
  }
  // The byte that differs is painted in the colour of differing bytes; its
  // neighbour is not.
  EXPECT_EQ(PixelOfCell(*view, Pane::Source, 2, 8), HexColours::Differs());
  EXPECT_EQ(PixelOfCell(*view, Pane::Target, 2, 8), HexColours::Differs());
  EXPECT_NE(PixelOfCell(*view, Pane::Source, 2, 7), HexColours::Differs());

  // To the end: the last rows of both, the shorter one's last row partial.
  QTest::keyClick(view->HexView(Pane::Source), Qt::Key_End, Qt::ControlModifier);
  const std::size_t top = view->Top(Pane::Source);
  EXPECT_EQ(view->Top(Pane::Target), top);
  EXPECT_EQ(top % 16, 0u);
  EXPECT_GT(top + static_cast<std::size_t>(rows) * 16, source.size() - 1);
  for (int r = 0; r < rows; ++r) {
    const std::size_t offset = top + static_cast<std::size_t>(r) * 16;
    EXPECT_EQ(view->RowText(Pane::Source, r), offset < source.size() ? PlainRow(offset, source) : QString()) << r;
    EXPECT_EQ(view->RowText(Pane::Target, r), offset < target.size() ? PlainRow(offset, target) : QString()) << r;
  }
  QTest::keyClick(view->HexView(Pane::Target), Qt::Key_PageUp);
  EXPECT_EQ(view->Top(Pane::Source), top - static_cast<std::size_t>(rows) * 16);
  EXPECT_EQ(view->Top(Pane::Target), view->Top(Pane::Source));
  // The view holds the visible rows of both sides and nothing more.
  EXPECT_LE(view->HeldBytes(), 2u * 2u * static_cast<std::size_t>(rows + 1) * 16u);
  EXPECT_TRUE(view->StatusText().contains(QStringLiteral("Target is 10 bytes shorter; 11 differing bytes in 2 ranges")))
      << view->StatusText().toStdString();
}

TEST_F(BytesView, F3AndShiftF3WalkTheRangesInOrder) {
  MainWindow form;
  const Bytes source = Pattern(300, 2);
  Bytes target = source;
  for (std::size_t i : {0u, 1u, 100u, 101u, 102u}) target[i] ^= 0xFF;
  for (std::size_t i = 250; i < 300; ++i) target[i] ^= 0x20;
  target.resize(320, 0);  // the extra tail joins the last range
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  EXPECT_TRUE(
      view->StatusText().startsWith(QStringLiteral("Target is 20 bytes longer; 75 differing bytes in 3 ranges")))
      << view->StatusText().toStdString();

  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  view->HexView(Pane::Source)->setFocus();
  const std::vector<DiffRange> expected = {{0, 2}, {100, 3}, {250, 70}};
  auto expectAt = [&](std::size_t k) {
    ASSERT_TRUE(view->CurrentDifference().has_value());
    EXPECT_EQ(*view->CurrentDifference(), expected[k]);
    EXPECT_TRUE(view->StatusText().contains(QStringLiteral("difference %1 of 3 at").arg(k + 1)))
        << view->StatusText().toStdString();
  };
  for (std::size_t k = 0; k < 3; ++k) {
    QTest::keyClick(view, Qt::Key_F3);
    expectAt(k);
  }
  QTest::keyClick(view, Qt::Key_F3);  // no fourth: stays on the third
  expectAt(2);
  EXPECT_EQ(view->SelectionText(), QStringLiteral("No difference after this one"));
  QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
  expectAt(1);
  QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
  expectAt(0);
  QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
  expectAt(0);
  EXPECT_EQ(view->SelectionText(), QStringLiteral("No difference before this one"));
  // The status line shows the figures.
  EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("bytesStatus"))->text(), view->StatusText());

  // While a command runs (here: its message box is up) the view reads nothing.
  BoxAnswerer answerer;
  bool refused = false;
  answerer.whileShown = [&](QMessageBox&) { refused = !view->NextDifference(); };
  RunAction(form, "mnuCommandCompare");
  EXPECT_TRUE(refused);
  // The command changed nothing: after comparing again the view stands where it was.
  view->FinishComparison();
  expectAt(0);
}

TEST_F(BytesView, F3FromTheMainWindowAndBuffersWithoutDifferences) {
  MainWindow form;
  form.State().Source.SetContent(Bytes(64, 7));
  form.State().Target.SetContent(Bytes(64, 7));
  form.show();
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F3);
  BytesWindow* view = form.BytesView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  view->FinishComparison();
  EXPECT_EQ(view->StatusText(), QStringLiteral("Same length; no differing bytes"));
  EXPECT_FALSE(view->CurrentDifference().has_value());
  EXPECT_FALSE(view->NextDifference());
  EXPECT_FALSE(view->PreviousDifference());

  // A difference at the very end, reached from the main window's F3.
  form.State().Target.SetContent(Bytes(65, 7));
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_F3);
  ASSERT_TRUE(view->CurrentDifference().has_value());
  EXPECT_EQ(*view->CurrentDifference(), (DiffRange{64, 1}));
  EXPECT_TRUE(view->StatusText().startsWith(QStringLiteral("Target is 1 byte longer; 1 differing byte in 1 range")))
      << view->StatusText().toStdString();
}

TEST_F(BytesView, TagAndCrcWordLegend) {
  MainWindow form;
  const MethodRow* rle = FindMethodByName("rle");
  ASSERT_NE(rle, nullptr);
  Bytes tagged = {0x01, 0x5A, 0x4C, 0x56};
  const Bytes data = Pattern(60, 3);
  tagged.insert(tagged.end(), data.begin(), data.end());
  form.State().Source.SetContent(tagged);
  form.State().Target.SetContent(AddCRC(tagged));
  BytesWindow* view = Open(form);
  const std::string name(rle->methodName);
  EXPECT_EQ(view->LegendText(Pane::Source).toStdString(), "Source: 64 bytes; format tag 01 5A 4C 56: " + name);
  EXPECT_EQ(view->LegendText(Pane::Target).toStdString(),
            "Target: 68 bytes; CRC word " + CRCHex(GetCRC(tagged)) + ", format tag 01 5A 4C 56: " + name);
  const QString shown = view->findChild<QLabel*>(QStringLiteral("bytesTargetLegend"))->text();
  EXPECT_TRUE(shown.contains(QStringLiteral("CRC word")) && shown.contains(QString::fromStdString(name)));
  // Each field in its colour, also where its bytes differ from the other side.
  EXPECT_EQ(PixelOfCell(*view, Pane::Source, 0, 0), HexColours::Tag());
  EXPECT_EQ(PixelOfCell(*view, Pane::Target, 0, 0), HexColours::CrcWord());
  EXPECT_EQ(PixelOfCell(*view, Pane::Target, 0, 4), HexColours::Tag());
  EXPECT_EQ(PixelOfCell(*view, Pane::Source, 0, 4), HexColours::Differs());

  // A buffer without a tag has no legend entry.
  form.State().Target.SetContent(data);
  view->BuffersChanged();
  view->FinishComparison();
  EXPECT_EQ(view->LegendText(Pane::Target), QStringLiteral("Target: 60 bytes"));
}

// A CRC word in front of untagged data is named and coloured as in front of a tag.
TEST_F(BytesView, CrcWordWithoutATag) {
  MainWindow form;
  const Bytes data = Pattern(60, 5);
  form.State().Source.SetContent(data);
  form.State().Target.SetContent(AddCRC(data));
  BytesWindow* view = Open(form);
  EXPECT_EQ(view->LegendText(Pane::Target).toStdString(),
            "Target: 64 bytes; CRC word " + CRCHex(GetCRC(data)) + ", no format tag");
  EXPECT_EQ(view->LegendText(Pane::Source), QStringLiteral("Source: 60 bytes"));
  EXPECT_TRUE(view->findChild<QLabel*>(QStringLiteral("bytesTargetLegend"))->text().contains(QStringLiteral("CRC word")));
  EXPECT_EQ(PixelOfCell(*view, Pane::Target, 0, 0), HexColours::CrcWord());
  EXPECT_EQ(PixelOfCell(*view, Pane::Target, 0, 3), HexColours::CrcWord());
  EXPECT_NE(PixelOfCell(*view, Pane::Target, 0, 4), HexColours::CrcWord());
  EXPECT_NE(PixelOfCell(*view, Pane::Source, 0, 0), HexColours::CrcWord());
  // The Target's information line names it too.
  form.ShowContentGraphic(Pane::Target);
  EXPECT_TRUE(form.InfoText(Pane::Target).contains(QStringLiteral("CRC \u25B8 no format tag")))
      << form.InfoText(Pane::Target).toStdString();
}

// Alt+Right pairs Source byte i with Target byte i + 1: the counts, the current
// range on both sides and F3 / Shift+F3 follow the pairing until Align resets it.
TEST_F(BytesView, ShiftedTargetIsComparedAsShown) {
  MainWindow form;
  const Bytes source = Pattern(5000, 6);
  Bytes target = {0xEE, 0xEE, 0xEE};
  target.insert(target.end(), source.begin(), source.end());
  target[3 + 1000] ^= 0x40;
  target[3 + 3000] ^= 0x40;
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  const std::uint64_t unshifted = view->Comparison().DifferingBytes();
  ASSERT_GT(unshifted, 1000u);
  for (int i = 0; i < 3; ++i) QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
  ASSERT_EQ(view->Shift(), 3);
  view->FinishComparison();
  EXPECT_EQ(view->Comparison().DifferingBytes(), 2u);
  EXPECT_EQ(view->Comparison().Ranges(), 2u);
  EXPECT_TRUE(view->StatusText().contains(QStringLiteral("2 differing bytes in 2 ranges"))) << view->StatusText().toStdString();
  EXPECT_TRUE(view->StatusText().contains(QStringLiteral("Target shifted by +3 bytes"))) << view->StatusText().toStdString();

  const auto expectCurrentAt = [&](std::size_t sourceOffset) {
    ASSERT_TRUE(view->CurrentDifference().has_value());
    EXPECT_EQ(view->CurrentDifference()->offset + view->AlignedStart(Pane::Source), sourceOffset);
    EXPECT_EQ(view->Shift(), 3);
    EXPECT_EQ(view->Top(Pane::Target), view->Top(Pane::Source) + 3);
    // Each side paints the current range at its own offset of the pair.
    const std::size_t row = (sourceOffset - view->Top(Pane::Source)) / 16;
    const int column = static_cast<int>((sourceOffset - view->Top(Pane::Source)) % 16);
    EXPECT_EQ(PixelOfCell(*view, Pane::Source, static_cast<int>(row), column), HexColours::Current());
    EXPECT_EQ(PixelOfCell(*view, Pane::Target, static_cast<int>(row), column), HexColours::Current());
    EXPECT_NE(PixelOfCell(*view, Pane::Source, static_cast<int>(row), (column + 1) % 16), HexColours::Differs());
  };
  QTest::keyClick(view, Qt::Key_F3);
  expectCurrentAt(1000);
  EXPECT_TRUE(view->StatusText().contains(QStringLiteral("difference 1 of 2"))) << view->StatusText().toStdString();
  QTest::keyClick(view, Qt::Key_F3);
  expectCurrentAt(3000);
  QTest::keyClick(view, Qt::Key_F3, Qt::ShiftModifier);
  expectCurrentAt(1000);

  // Back by one byte, then lined up again: the plain comparison returns.
  QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(view->Shift(), 2);
  EXPECT_FALSE(view->CurrentDifference().has_value());
  view->findChild<QAction*>(QStringLiteral("bytesAlign"))->trigger();
  view->FinishComparison();
  EXPECT_EQ(view->Shift(), 0);
  EXPECT_EQ(view->Comparison().DifferingBytes(), unshifted);
}

// The inspector follows the cursor: the values at a known offset in both byte
// orders, the offset in decimal and hex, the record of an edited length.
TEST_F(BytesView, InspectorShowsTheValuesAtTheCursor) {
  MainWindow form;
  Bytes source = Pattern(70'000, 8);
  const Bytes known = {0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00};
  std::copy(known.begin(), known.end(), source.begin() + 65'000);
  form.State().Source.SetContent(source);
  BytesWindow* view = Open(form);
  DataInspectorPanel* inspector = view->Inspector();
  ASSERT_NE(inspector, nullptr);
  ASSERT_TRUE(view->GoToOffset(65'000));
  EXPECT_EQ(inspector->OffsetText(), QStringLiteral("Source offset 65,000 (0xFDE8)"));
  const std::vector<std::tuple<const char*, const char*, const char*>> expected = {
      {"int8", "-2", "-2"},          {"uint16", "65534", "65279"},      {"int16", "-2", "-257"},
      {"uint32", "65534", "4278124544"}, {"int32", "65534", "-16842752"},
      {"uint64", "69818988429310", "18374405006846525440"}};
  for (const auto& [type, little, big] : expected) {
    EXPECT_EQ(inspector->Value(QLatin1String(type), 0), QLatin1String(little)) << type;
    EXPECT_EQ(inspector->Value(QLatin1String(type), 1), QLatin1String(big)) << type;
  }
  ASSERT_TRUE(view->GoToOffset(65'002));
  EXPECT_EQ(inspector->Value(QStringLiteral("float32"), 0), QStringLiteral("1"));
  inspector->RecordLength()->setValue(12);
  EXPECT_EQ(inspector->RecordText(), QStringLiteral("5,416, byte 10 of 12"));
  // A click on a Target byte moves the inspector there.
  form.State().Target.SetContent(Bytes{0x01, 0x02});
  view->BuffersChanged();
  view->Select(Pane::Target, 0, 1);
  EXPECT_EQ(inspector->OffsetText(), QStringLiteral("Target offset 0 (0x0)"));
  EXPECT_EQ(inspector->Value(QStringLiteral("uint16"), 1), QStringLiteral("258"));
  EXPECT_EQ(inspector->Value(QStringLiteral("uint32"), 0), QString());
}

// Find counts every match of hex or text as a search that goes on after each
// one, Enter and Shift+Enter walk them, and F3 stays the next difference.
TEST_F(BytesView, FindCountsAndWalksMatches) {
  MainWindow form;
  Bytes source = Pattern(200'000, 9);
  const std::string word = "ZELVO";
  std::vector<std::size_t> places = {10, 4'096, 150'001, 199'990};
  for (const std::size_t at : places) std::copy(word.begin(), word.end(), source.begin() + static_cast<std::ptrdiff_t>(at));
  std::size_t expected = 0;
  for (std::size_t i = 0; i + word.size() <= source.size();) {
    if (std::equal(word.begin(), word.end(), source.begin() + static_cast<std::ptrdiff_t>(i))) {
      ++expected;
      i += word.size();
    } else {
      ++i;
    }
  }
  ASSERT_EQ(expected, places.size());
  form.State().Source.SetContent(source);
  Bytes target = source;
  target[100] ^= 1;
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  auto* field = view->findChild<QLineEdit*>(QStringLiteral("bytesFindText"));
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->isVisible());
  view->SetFind(QStringLiteral("5A 45 4C 56 4F"), FindEncoding::Hex, Pane::Source);
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(view->FindText(), QStringLiteral("Match 1 of 4 at 0x0000000A in Source"));
  EXPECT_TRUE(view->SelectionText().contains(QStringLiteral("length 5 bytes")));
  QTest::keyClick(field, Qt::Key_Return);
  EXPECT_EQ(view->FindText(), QStringLiteral("Match 2 of 4 at 0x00001000 in Source"));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(view->FindText(), QStringLiteral("Match 1 of 4 at 0x0000000A in Source"));
  QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(view->FindText(), QStringLiteral("Match 4 of 4 at 0x00030D36 in Source (from the end)"));
  // The same word as text, in Target from the place shown; UTF-16 finds none;
  // a bad hex pattern says why.
  view->SetFind(QStringLiteral("ZELVO"), FindEncoding::Ascii, Pane::Target);
  EXPECT_TRUE(view->FindMatch(true));
  EXPECT_EQ(view->FindText(), QStringLiteral("Match 4 of 4 at 0x00030D36 in Target"));
  EXPECT_TRUE(view->FindMatch(true));
  EXPECT_EQ(view->FindText(), QStringLiteral("Match 1 of 4 at 0x0000000A in Target (from the start)"));
  view->SetFind(QStringLiteral("ZELVO"), FindEncoding::Utf16Little, Pane::Target);
  EXPECT_FALSE(view->FindMatch(true));
  EXPECT_EQ(view->FindText(), QStringLiteral("No match in Target"));
  view->SetFind(QStringLiteral("5A4"), FindEncoding::Hex, Pane::Source);
  EXPECT_FALSE(view->FindMatch(true));
  EXPECT_EQ(view->FindText(), QStringLiteral("Hex bytes are pairs of digits"));
  // F3 is still the next difference.
  ASSERT_TRUE(view->GoToOffset(0));
  view->activateWindow();
  QTest::keyClick(view, Qt::Key_F3);
  ASSERT_TRUE(view->CurrentDifference().has_value());
  EXPECT_EQ(view->CurrentDifference()->offset, 100u);
}

// The strip holds each window's entropy as the statistics count it, frames
// what the pane shows, tells a window's exact value and moves the view on a click.
TEST_F(BytesView, EntropyStripValuesHoverAndClick) {
  MainWindow form;
  Bytes source(1'000'000, 0);
  const Bytes noise = Pattern(300'000, 10);
  std::copy(noise.begin(), noise.end(), source.begin() + 500'000);
  form.State().Source.SetContent(source);
  BytesWindow* view = Open(form);
  EntropyStripView* strip = view->Strip(Pane::Source);
  ASSERT_NE(strip, nullptr);
  const std::vector<float>& values = strip->Values();
  ASSERT_EQ(values.size(), 245u);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::size_t start = k * kEntropyWindow;
    const ByteSpan window = ByteSpan(source).subspan(start, std::min(kEntropyWindow, source.size() - start));
    ASSERT_NEAR(values[k], OrderZeroEntropy(CountContentFrequency(window)), 1e-5) << k;
  }
  EXPECT_EQ(values[0], 0.0f);
  EXPECT_GT(values[150], 6.0f);
  // The middle of the strip is the middle of the buffer, in the noise.
  const int middle = strip->height() * 6 / 10;
  const auto offset = strip->OffsetAt(middle);
  ASSERT_TRUE(offset.has_value());
  const std::size_t k = *offset / kEntropyWindow;
  EXPECT_TRUE(strip->ToolTipAt(middle).endsWith(QStringLiteral(": %1 bits per byte").arg(static_cast<double>(values[k]), 0, 'f', 3)))
      << strip->ToolTipAt(middle).toStdString();
  QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(strip->width() / 2, middle));
  EXPECT_LE(view->Top(Pane::Source), *offset);
  EXPECT_GT(view->Top(Pane::Source) + static_cast<std::size_t>(view->HexView(Pane::Source)->VisibleRows()) * 16, *offset);
  EXPECT_TRUE(view->SelectionText().startsWith(QString::asprintf("Source selection: offset 0x%08zX", *offset)))
      << view->SelectionText().toStdString();
  // An encode changes the Target: its strip follows.
  EXPECT_TRUE(view->Strip(Pane::Target)->Values().empty());
  form.State().Target.SetContent(Bytes(10'000, 7));
  view->BuffersChanged();
  EXPECT_EQ(view->Strip(Pane::Target)->Values(), std::vector<float>(3, 0.0f));
}

// Any file stands on the right side without touching Source or Target.
TEST_F(BytesView, CompareWithAFile) {
  MainWindow form;
  const Bytes source = Pattern(30'000, 11);
  Bytes other = source;
  other[20'000] ^= 1;
  other.push_back(9);
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(Bytes{1, 2, 3});
  zelvo::testing::TempFolder folder{"zelvo-bytes"};
  const std::string path = (folder.Path() / "other.bin").string();
  ASSERT_TRUE(WriteFile(path, other, Replacing::Allowed));
  BytesWindow* view = Open(form);
  ASSERT_TRUE(view->CompareWithFile(QString::fromStdString(path)));
  view->FinishComparison();
  EXPECT_EQ(view->LegendText(Pane::Target), QStringLiteral("File other.bin: 30,001 bytes"));
  EXPECT_EQ(view->StatusText(), QStringLiteral("Target is 1 byte longer; 2 differing bytes in 2 ranges"));
  EXPECT_TRUE(view->NextDifference());
  EXPECT_EQ(view->CurrentDifference()->offset, 20'000u);
  EXPECT_EQ(form.State().Source.Content(), source);
  EXPECT_EQ(form.State().Target.Content(), (Bytes{1, 2, 3}));
  // A file that cannot be read leaves the comparison as it was.
  EXPECT_FALSE(view->CompareWithFile(QString::fromStdString((folder.Path() / "missing").string())));
  EXPECT_TRUE(view->ComparingFile());
  view->CompareWithTarget();
  view->FinishComparison();
  EXPECT_EQ(view->LegendText(Pane::Target), QStringLiteral("Target: 3 bytes"));
}

// Ctrl+B sets and clears a bookmark at the selection; the list goes there and
// is kept for the file the Source came from.
TEST_F(BytesView, BookmarksAreListedAndKeptForTheFile) {
  zelvo::testing::TempFolder folder{"zelvo-marks"};
  const std::string path = (folder.Path() / "marked.bin").string();
  ASSERT_TRUE(WriteFile(path, Pattern(50'000, 12), Replacing::Allowed));
  {
    MainWindow form;
    form.show();
    BoxAnswerer answerer;
    form.OpenFile(QString::fromStdString(path));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000));
    BytesWindow* view = Open(form);
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    for (const std::size_t at : {40'000u, 16u, 999u}) {
      view->Select(Pane::Source, at, at + 1);
      QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);
    }
    view->Select(Pane::Source, 999, 1000);
    QTest::keyClick(view, Qt::Key_B, Qt::ControlModifier);  // cleared again
    EXPECT_EQ(view->Bookmarks(), (std::vector<BytesWindow::Bookmark>{{Pane::Source, 16}, {Pane::Source, 40'000}}));
    auto* second = view->findChild<QAction*>(QStringLiteral("bytesBookmark2"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->text(), QStringLiteral("Source 0x00009C40 (40,000)"));
    EXPECT_EQ(view->findChild<QAction*>(QStringLiteral("bytesBookmark3")), nullptr);
    second->trigger();
    EXPECT_TRUE(view->SelectionText().startsWith(QStringLiteral("Source selection: offset 0x00009C40")));
    EXPECT_LE(view->Top(Pane::Source), 40'000u);
  }
  // Another window opening the same file finds them.
  MainWindow again;
  again.show();
  BoxAnswerer answerer;
  again.OpenFile(QString::fromStdString(path));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !again.IsBusy(); }, 60000));
  BytesWindow* view = Open(again);
  EXPECT_EQ(view->Bookmarks(), (std::vector<BytesWindow::Bookmark>{{Pane::Source, 16}, {Pane::Source, 40'000}}));
  view->Select(Pane::Source, 16, 17);
  view->ToggleBookmark();
  view->Select(Pane::Source, 40'000, 40'001);
  view->ToggleBookmark();
  EXPECT_TRUE(view->Bookmarks().empty());
}

TEST_F(BytesView, GoToOffset) {
  MainWindow form;
  const Bytes source = Pattern(100'000, 4);
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(Bytes(5000, 1));
  BytesWindow* view = Open(form);
  const auto visible = static_cast<std::size_t>(view->HexView(Pane::Source)->VisibleRows());
  for (const auto& [text, offset] : std::vector<std::pair<QString, std::size_t>>{
           {QStringLiteral("0x1000"), 0x1000}, {QStringLiteral("70,001"), 70001}, {QStringLiteral("FFFFh"), 0xFFFF}}) {
    EXPECT_EQ(view->GoToOffsetText(text), QString()) << text.toStdString();
    EXPECT_EQ(view->Top(Pane::Source), view->Top(Pane::Target));
    EXPECT_LE(view->Top(Pane::Source), offset);
    EXPECT_LT(offset, view->Top(Pane::Source) + visible * 16);
    const QString hex = QString::number(offset, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    EXPECT_TRUE(view->SelectionText().startsWith(QStringLiteral("Source selection: offset 0x%1 (").arg(hex)))
        << view->SelectionText().toStdString();
  }
  EXPECT_TRUE(view->GoToOffsetText(QStringLiteral("12q")).startsWith(QStringLiteral("Not an offset")));
  EXPECT_TRUE(view->GoToOffsetText(QStringLiteral("100000")).contains(QStringLiteral("past the end")));

  // Through the dialog of Ctrl+G.
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    dialog->setTextValue(QStringLiteral("$20"));
    dialog->accept();
  });
  QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
  EXPECT_EQ(view->Top(Pane::Source), 0u);
  EXPECT_TRUE(
      view->SelectionText().startsWith(QStringLiteral("Source selection: offset 0x00000020 (32), length 1 byte")))
      << view->SelectionText().toStdString();
}

TEST_F(BytesView, SelectionFiguresAndCopies) {
  MainWindow form;
  const Bytes target = {0x10, 0x20, 'A', 'B', 'A', 'B', 0x00, 0xFF, 0x30};
  form.State().Source.SetContent(Bytes(9, 0));
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  // By the mouse: a click on byte 2 of Target, a Shift+click on byte 5.
  HexPane* pane = view->HexView(Pane::Target);
  const HexMetrics& m = pane->Metrics();
  auto cellPoint = [&](int column) {
    return QPoint(static_cast<int>(m.ColumnX(pane->RowLayout().HexColumn(column)) + m.charWidth / 2), m.RowTop(0) + m.rowHeight / 2);
  };
  QTest::mouseClick(pane, Qt::LeftButton, {}, cellPoint(2));
  QTest::mouseClick(pane, Qt::LeftButton, Qt::ShiftModifier, cellPoint(5));
  EXPECT_EQ(view->SelectionText(),
            QStringLiteral("Target selection: offset 0x00000002 (2), length 4 bytes, to 0x00000005; "
                           "2 distinct byte values, order-0 entropy 1.000 bits per byte; "
                           "CRC word 42414241, CRC-32 0042E712"));
  view->CopySelectionAsHex();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("41 42 41 42"));
  EXPECT_EQ(view->SelectionText(), QStringLiteral("Copied 4 bytes as hex"));

  view->Select(Pane::Target, 5, 9);
  view->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  const QByteArray raw = mime->data(QStringLiteral("application/octet-stream"));
  EXPECT_EQ(Bytes(raw.begin(), raw.end()), (Bytes{'B', 0x00, 0xFF, 0x30}));
  QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("42 00 FF 30"));

  view->Select(Pane::Source, 0, 0);
  view->CopySelectionAsHex();
  EXPECT_TRUE(view->SelectionText().startsWith(QStringLiteral("Nothing is selected")));
}

TEST_F(BytesView, FollowsEveryCommandAndKeepsItsPlace) {
  MainWindow form;
  Bytes source(50'000);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = static_cast<std::uint8_t>(i / 50);  // runs that RLE shortens
  form.State().Source.SetContent(source);
  BytesWindow* view = Open(form);
  EXPECT_TRUE(view->StatusText().startsWith(
      QStringLiteral("Target is 50,000 bytes shorter; 50,000 differing bytes in 1 range")))
      << view->StatusText().toStdString();
  view->ScrollSide(Pane::Source, 100);
  EXPECT_EQ(view->Top(Pane::Source), 1600u);
  EXPECT_EQ(view->Top(Pane::Target), 1600u);

  // A command through the menu: Target becomes the RLE result; the view shows it
  // where it was, with its tag named.
  BoxAnswerer answerer;
  RunAction(form, "mnuCompressRLECompress");
  view->FinishComparison();
  ASSERT_TRUE(answerer.seen.empty());
  ASSERT_GT(form.State().Target.View().size(), 1700u);
  EXPECT_TRUE(view->LegendText(Pane::Target).contains(QStringLiteral("format tag 01 5A 4C 56")));
  EXPECT_EQ(view->Top(Pane::Source), 1600u);
  EXPECT_EQ(view->RowText(Pane::Source, 0), PlainRow(1600, source));

  // Free scrolling: one side moves on its own; Target moved by a byte to line up.
  view->SetScrollLocked(false);
  view->ScrollSide(Pane::Target, -100);
  EXPECT_EQ(view->Top(Pane::Source), 1600u);
  EXPECT_EQ(view->Top(Pane::Target), 0u);
  view->ShiftTarget(3);
  EXPECT_EQ(view->Top(Pane::Target), 3u);
  EXPECT_EQ(view->RowText(Pane::Target, 0), PlainRow(3, form.State().Target.Content()));
  view->SetScrollLocked(true);
  view->ScrollSide(Pane::Target, 2);
  EXPECT_EQ(view->Top(Pane::Source), 1632u);
  EXPECT_EQ(view->Top(Pane::Target), 35u);

  // Source shrinks below the place shown: the view goes to its last rows.
  form.State().Target.SetContent(Bytes(20, 9));
  RunAction(form, "mnuCommandReplace");
  view->FinishComparison();
  EXPECT_EQ(view->Top(Pane::Source), 0u);
  EXPECT_EQ(view->RowText(Pane::Source, 0), PlainRow(0, Bytes(20, 9)));
  EXPECT_EQ(view->RowText(Pane::Source, 2), QString());
  EXPECT_EQ(view->StatusText(), QStringLiteral("Same length; no differing bytes"));
}

// Every decimal length, offset and count of the view and its inspector is
// grouped by thousands; offsets in hex stay hex.
TEST_F(BytesView, FiguresAreGroupedByThousands) {
  MainWindow form;
  Bytes source = Pattern(1'234'567, 50);
  for (std::size_t at = 0; at < 1'234'000; at += 1000) source[at] = 0xA5, source[at + 1] = 0x5A;
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(Bytes(source.begin(), source.begin() + 1'000'000));
  BytesWindow* view = Open(form);
  ASSERT_TRUE(view->GoToOffset(1'234'000));
  DataInspectorPanel* inspector = view->Inspector();
  inspector->RecordLength()->setValue(100'000);
  view->SetFind(QStringLiteral("A5 5A"), FindEncoding::Hex, Pane::Source);
  ASSERT_TRUE(view->FindMatch(false));
  const std::size_t match = 1'233'000;
  const auto pattern = FindPattern("A5 5A", FindEncoding::Hex);
  ASSERT_TRUE(pattern.has_value());
  const std::size_t count = CountMatches(source, *pattern), number = MatchNumber(source, *pattern, match) + 1;
  ASSERT_GE(number, 1'234u);
  ASSERT_LT(count, 10'000u);
  view->SetRowBytes(1'000);
  const std::vector<std::pair<QString, QString>> shown = {
      {view->StatusText(), QStringLiteral("Target is 234,567 bytes shorter")},
      {view->LegendText(Pane::Source), QStringLiteral("Source: 1,234,567 bytes")},
      {view->LegendText(Pane::Target), QStringLiteral("Target: 1,000,000 bytes")},
      {view->FindText(), QString::asprintf("Match %zu,%03zu of %zu,%03zu at 0x0012D068 in Source", number / 1000,
                                           number % 1000, count / 1000, count % 1000)},
      {inspector->OffsetText(), QStringLiteral("Source offset 1,233,000 (0x12D068)")},
      {inspector->RecordText(), QStringLiteral("12, byte 33,000 of 100,000")},
      {inspector->RecordLength()->text(), QStringLiteral("100,000 bytes")},
      {view->SelectionText(), QStringLiteral("Rows of 1,000 bytes")},
  };
  for (const auto& [text, part] : shown) EXPECT_TRUE(text.contains(part)) << text.toStdString() << " / " << part.toStdString();
  ASSERT_TRUE(view->GoToOffset(match));
  view->Select(Pane::Source, match, match + 1'500);
  EXPECT_TRUE(view->SelectionText().startsWith(
      QStringLiteral("Source selection: offset 0x0012D068 (1,233,000), length 1,500 bytes, to 0x0012D643")))
      << view->SelectionText().toStdString();
}

}  // namespace
