#include "ui/FrequencyGraph.h"

#include <QPainter>
#include <QPixmap>
#include <array>

namespace zelvo {

QColor BarColour(int byteValue) {
  static const std::array<QColor, 7> kColours = {
      QColor(0, 0, 255),   QColor(0, 255, 0),   QColor(0, 255, 255),   QColor(255, 0, 0),
      QColor(255, 0, 255), QColor(255, 255, 0), QColor(255, 255, 255),
  };
  return kColours[static_cast<std::size_t>(byteValue % 7)];
}

void DrawContentGraphic(QImage& image, const ContentStatistics& stats) {
  image.fill(Qt::black);
  const std::int64_t span = static_cast<std::int64_t>(stats.highest) - stats.lowest;
  if (span <= 0) return;
  const int width = image.width();
  const int height = image.height();
  for (int i = 0; i < 256; ++i) {
    const std::int64_t count = stats.counts[static_cast<std::size_t>(i)];
    // The line runs from (i, Highest) to (i, Highest - count); the part below the
    // bottom edge (at Highest - Lowest) is clipped away.
    const auto top = static_cast<int>((static_cast<std::int64_t>(stats.highest) - count) * height / span);
    if (top >= height) continue;
    const int x = i * width / 256;
    const QRgb colour = BarColour(i).rgb();
    for (int y = top; y < height; ++y) image.setPixel(x, y, colour);
  }
}

std::array<QRect, 7> WorkbenchIconBars(int side) {
  static constexpr std::array<int, 7> kHeights = {5, 8, 3, 7, 4, 6, 2};
  const int bar = side / 8;
  std::array<QRect, 7> bars;
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const int height = kHeights[i] * side / 9;
    bars[i] = QRect(bar / 2 + static_cast<int>(i) * bar + bar / 4, side - height, bar - bar / 4, height);
  }
  return bars;
}

QImage WorkbenchIconImage(int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  const auto bars = WorkbenchIconBars(side);
  for (std::size_t i = 0; i < bars.size(); ++i) painter.fillRect(bars[i], BarColour(static_cast<int>(i)));
  painter.end();
  return image;
}

QByteArray WorkbenchIconSvg(int side) {
  const QByteArray s = QByteArray::number(side);
  QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + s + "\" height=\"" + s +
                   "\" viewBox=\"0 0 " + s + " " + s + "\">\n"
                   "  <rect width=\"" + s + "\" height=\"" + s + "\" fill=\"#000000\"/>\n";
  const auto bars = WorkbenchIconBars(side);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const QRect& r = bars[i];
    svg += "  <rect x=\"" + QByteArray::number(r.x()) + "\" y=\"" + QByteArray::number(r.y()) + "\" width=\"" +
           QByteArray::number(r.width()) + "\" height=\"" + QByteArray::number(r.height()) + "\" fill=\"" +
           BarColour(static_cast<int>(i)).name().toLatin1() + "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

QIcon WorkbenchIcon() {
  QIcon icon;
  for (const int side : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(WorkbenchIconImage(side)));
  return icon;
}

FrequencyGraph::FrequencyGraph(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrequencyGraph::ShowStatistics(const ContentStatistics& stats) {
  stats_ = stats;
  drawn_ = true;
  if (image_.size() != size()) image_ = QImage(size(), QImage::Format_RGB32);
  DrawContentGraphic(image_, stats_);
  update();
}

void FrequencyGraph::resizeEvent(QResizeEvent*) {
  image_ = QImage(size(), QImage::Format_RGB32);
  if (drawn_)
    DrawContentGraphic(image_, stats_);
  else
    image_.fill(Qt::black);
}

void FrequencyGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
}

}  // namespace zelvo
