// The frequency graph of one pane (picGraphic): one bar per byte value on black,
// drawn into an image that persists across repaints until the next refresh.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>

#include "workbench/ContentStatistics.h"

namespace zelvo {

// The colour of the bar of byte value i: the bright colours 9 to 15 of the
// classic 16-colour palette, by i mod 7.
QColor BarColour(int byteValue);

// Draws the graph into `image`: 256 units across (unit i starts at pixel
// i * width / 256), 0 at the top, Highest - Lowest units down. The bar of value i
// rises from the bottom edge by (count - Lowest) / (Highest - Lowest) of the
// height, so the most frequent value reaches the top and the least frequent shows
// no bar. When all counts are equal no bar stands above another and the graph
// stays black.
void DrawContentGraphic(QImage& image, const ContentStatistics& stats);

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

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage image_;
  ContentStatistics stats_;
  bool drawn_ = false;
};

}  // namespace zelvo
