// One side of the Bytes view: a hex dump that paints only the rows it shows,
// from a page holding just those bytes, with differing bytes, the current
// difference, the selection, the format tag and the CRC word in their colours.
#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "core/CodecTypes.h"
#include "workbench/BufferHead.h"
#include "workbench/ByteDiff.h"
#include "workbench/HexDump.h"

class QPainter;

namespace zelvo {

// The colours of the view and its legend.
struct HexColours {
  static QColor Differs() { return {255, 205, 205}; }
  static QColor DiffersText() { return {160, 0, 0}; }
  static QColor Current() { return {255, 120, 120}; }
  static QColor Tag() { return {195, 222, 255}; }
  static QColor CrcWord() { return {255, 222, 160}; }
};

// Everything one side paints: its page (the bytes from `top` on, as many as the
// rows show) and the page of the other side, whose bytes at the same places
// tell which bytes differ.
struct HexSideView {
  std::size_t top = 0;     // offset of the first row
  std::size_t length = 0;  // length of the whole buffer
  ByteSpan page;           // bytes from `top`; shorter than the rows near the end
  bool pageValid = true;   // false: the buffer could not be read (a command runs)
  std::size_t otherTop = 0;
  std::size_t otherLength = 0;
  ByteSpan otherPage;
  BufferHead head;
  std::optional<DiffRange> current;  // the difference F3 went to
  std::size_t selectionStart = 0;    // selected bytes [start, end) of this side
  std::size_t selectionEnd = 0;
  HexRowLayout layout;               // bytes to a row and their columns
};

// Font metrics of a pane: rows and columns of fixed-width characters.
// Positions are fractional: text is laid out with the font's exact advance, so
// cells drawn on their own stand where the same cell of a whole row would.
struct HexMetrics {
  explicit HexMetrics(const QFont& font);
  qreal charWidth;
  int rowHeight;
  int ascent;
  qreal margin;
  // The pane's first row of bytes stands below a header row of column labels.
  int RowTop(int row) const { return (row + 1) * rowHeight; }
  qreal ColumnX(int column) const { return margin + column * charWidth; }
  // Pixels of a pane whose full rows are `columns` characters wide.
  int Width(int columns = kHexRowWidth) const;
};

// The fixed-width font of the view.
QFont HexFont();

// Paints `rows` rows (and the header) of one side into `painter`.
void PaintHexRows(QPainter& painter, const HexMetrics& metrics, const QPalette& palette, const HexSideView& view,
                  int rows);

class HexPane : public QWidget {
  Q_OBJECT

 public:
  // `viewOf` gives what to paint; it is asked on every paint.
  HexPane(std::function<HexSideView()> viewOf, QWidget* parent = nullptr);

  const HexMetrics& Metrics() const { return metrics_; }
  // The rows' width the pane lays out its cells by: the one the view it paints
  // is given (BytesWindow sets both together).
  void SetRowLayout(const HexRowLayout& layout);
  const HexRowLayout& RowLayout() const { return layout_; }
  // Rows of bytes that fit entirely, at least one.
  int VisibleRows() const;
  // The byte (row * RowBytes() + column from the top) under a point, or nothing.
  std::optional<std::size_t> CellAt(QPoint point) const;
  QSize sizeHint() const override;

 signals:
  void scrolled(int rows);                      // wheel or keys: rows up (<0) or down
  void pagedTo(bool end);                       // Ctrl+Home / Ctrl+End
  void pressed(std::size_t cell, bool extend);  // mouse press on a byte
  void dragged(std::size_t cell);               // mouse moved with the button down
  void released();
  void resized();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::optional<std::size_t> CellNear(QPoint point) const;

  std::function<HexSideView()> viewOf_;
  HexMetrics metrics_;
  HexRowLayout layout_;
  int wheelRemainder_ = 0;
  bool dragging_ = false;
};

}  // namespace zelvo
