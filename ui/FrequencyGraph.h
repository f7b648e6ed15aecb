// The frequency graph of one pane (picGraphic): one bar per byte value on black,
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

// Draws the graph into `image`: 256 units across (unit i starts at pixel
// i * width / 256; its bar fills the unit but for one pixel of black on its
// right when the unit is wider than one pixel), 0 at the top, Highest - Lowest
// units down. The bar of value i rises from the bottom edge by
// (count - Lowest) / (Highest - Lowest) of the height (on the logarithmic scale
// by log(1 + count - Lowest) / log(1 + Highest - Lowest)), so the most frequent
// value reaches the top and the least frequent shows no bar. When all counts are
// equal and not 0 every bar stands at full height; an empty buffer draws no bar.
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

  void SetScale(GraphScale scale);
  GraphScale Scale() const { return scale_; }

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

  QImage image_;
  ContentStatistics stats_;
  GraphScale scale_ = GraphScale::Linear;
  bool drawn_ = false;
};

}  // namespace zelvo
