// The frequency graph of a buffer pane: one bar per byte value on black,
// drawn into an image that persists across repaints until the next refresh. A
// tooltip names the byte under the pointer with its count and share; the context
// menu switches between a linear and a logarithmic scale.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>

#include "workbench/ContentStatistics.h"

class QAction;

namespace zelvo {

// The colour of the bar of byte value i, by i mod 7: the bright colours 10 to 15
// of the classic 16-colour palette, with a light blue (64, 128, 255) for colour 9,
// whose pure blue cannot be seen on black.
QColor BarColour(int byteValue);

enum class GraphScale { Linear, Logarithmic };

// Where the bar of a byte value stands: pixel columns [left, right) and its
// height from the bottom edge (0: no bar).
struct BarPlace {
  int left = 0;
  int right = 0;
  int height = 0;
};

// The bars of a graph `width` x `height` pixels: 256 units across (unit i starts
// at pixel i * width / 256; its bar fills the unit but for one pixel of black on
// its right when the unit is wider than one pixel), 0 at the top, Highest -
// Lowest units down. The bar of value i rises from the bottom edge by
// (count - Lowest) / (Highest - Lowest) of the height (on the logarithmic scale
// by log(1 + count - Lowest) / log(1 + Highest - Lowest)), so the most frequent
// value reaches the top and the least frequent shows no bar. When all counts are
// equal and not 0 every bar stands at full height; an empty buffer has no bar.
// Below two pixels a value, a bar with room beside it is drawn at least three
// pixels wide, growing into pixels where no bar stands and keeping a black pixel
// between it and the next bar, so that a lone value can be seen.
std::array<BarPlace, 256> PlaceBars(const ContentStatistics& stats, GraphScale scale, int width, int height);

// The count the Middle label shows: the count whose bar reaches half the height,
// on the scale the graph is drawn with, truncated as the linear Middle is
// (linear: half-way between Lowest and Highest; logarithmic: Lowest +
// sqrt(1 + Highest - Lowest) - 1).
std::int32_t MiddleCount(const ContentStatistics& stats, GraphScale scale);

// Draws the bars of PlaceBars into `image`, on black.
void DrawContentGraphic(QImage& image, const ContentStatistics& stats, GraphScale scale = GraphScale::Linear);

// The byte value drawn at pixel column x of a graph `width` pixels wide.
int ByteValueAt(int x, int width);

// "Byte 65 (0x41, 'A'): 500 of 1,500 = 33.333%".
QString BarToolTip(const ContentStatistics& stats, int byteValue);

// The icon of the workbench's windows: seven bars of the graph's colours on black,
// drawn at 16, 32 and 48 pixels.
QIcon WorkbenchIcon();
// The same picture at any size: its bars, as a raster image, and as an SVG
// document (for the installed hicolor icons).
std::array<QRect, 7> WorkbenchIconBars(int side);
QImage WorkbenchIconImage(int side);
QByteArray WorkbenchIconSvg(int side);

class FrequencyGraph : public QWidget {
  Q_OBJECT

 public:
  explicit FrequencyGraph(QWidget* parent = nullptr);

  void ShowStatistics(const ContentStatistics& stats);
  const QImage& Image() const { return image_; }
  const ContentStatistics& Statistics() const { return stats_; }
  // Whether statistics were shown since the graph was made.
  bool HasStatistics() const { return drawn_; }

  void SetScale(GraphScale scale);
  GraphScale Scale() const { return scale_; }
  // The words drawn over the graph while its buffer is empty (parts separated
  // by " · ", each on a line of its own); none when empty.
  void SetEmptyHint(const QString& hint);
  const QString& EmptyHint() const { return emptyHint_; }
  // The words drawn over the bars, never into Image(): the count axis's title
  // (with "log scale" while the scale is logarithmic), the byte axis's title and
  // the colour key of the bars.
  QString CountTitle() const;
  static QString ByteTitle() { return QStringLiteral("Byte value"); }
  static QString ColourKeyTitle() { return QStringLiteral("colour = value mod 7"); }
  // The byte value whose bar is drawn at pixel column x (the one of its unit
  // where no bar is drawn), as the tooltip names it.
  int ValueAt(int x) const;

 signals:
  // The user chose the other scale in the context menu.
  void scaleChosen(zelvo::GraphScale scale);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Redraw();
  void DrawOverlay(QPainter& painter) const;

  QImage image_;
  QString emptyHint_;
  ContentStatistics stats_;
  GraphScale scale_ = GraphScale::Linear;
  bool drawn_ = false;
};

}  // namespace zelvo
