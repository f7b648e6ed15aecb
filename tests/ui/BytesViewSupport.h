// Helpers of the Bytes view's tests: a row written the plain way at any row
// width, a buffer of mixed text and noise, and the fixture that opens the view
// over a main window's buffers.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QTest>
#include <cstdio>
#include <random>
#include <string>

#include "tests/ui/QtTestSupport.h"
#include "ui/BytesWindow.h"
#include "ui/HexPane.h"
#include "ui/MainWindow.h"

namespace zelvo::testing {

// The row written the plain way, one printf per field: the hex cells in groups
// of eight with one more blank between groups.
inline QString PlainRow(std::size_t offset, const Bytes& buffer, std::size_t rowBytes = 16) {
  char text[24];
  std::snprintf(text, sizeof text, "%08zX  ", offset);
  std::string row = text;
  for (std::size_t i = 0; i < rowBytes; ++i) {
    if (offset + i < buffer.size()) {
      std::snprintf(text, sizeof text, "%02X ", buffer[offset + i]);
      row += text;
    } else {
      row += "   ";
    }
    if (i % 8 == 7 && i + 1 < rowBytes) row += ' ';
  }
  row += ' ';
  for (std::size_t i = 0; i < rowBytes; ++i) {
    const bool has = offset + i < buffer.size();
    const std::uint8_t v = has ? buffer[offset + i] : 0;
    row += !has ? ' ' : (v >= 32 && v < 127 ? static_cast<char>(v) : '.');
  }
  return QString::fromStdString(row);
}

inline Bytes Pattern(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& v : out) v = static_cast<std::uint8_t>(rng() % 3 == 0 ? 'a' + rng() % 26 : rng());
  return out;
}

// Runs a menu item and waits until its command has ended (commands run on a
// worker thread).
inline void RunAction(MainWindow& form, const char* action) {
  form.Action(action)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000));
}

class BytesView : public ::testing::Test {
 protected:
  void SetUp() override { EnsureApplication(); }

  // Opens View > Bytes over the form's buffers and waits until it is shown and compared.
  BytesWindow* Open(MainWindow& form) {
    form.show();
    form.Action("mnuViewBytes")->trigger();
    BytesWindow* view = form.BytesView();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    view->FinishComparison();
    return view;
  }

  QColor PixelOfCell(BytesWindow& view, Pane side, int row, int column) {
    HexPane* pane = view.HexView(side);
    const QImage image = pane->grab().toImage();
    const HexMetrics& m = pane->Metrics();
    return image.pixelColor(static_cast<int>(m.ColumnX(pane->RowLayout().HexColumn(column))) + 1, m.RowTop(row) + 1);
  }
};

}  // namespace zelvo::testing
