#include "ui/FrequencyGraph.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <array>
#include <cmath>
#include <vector>

#include "workbench/DigitGrouping.h"

namespace zelvo {

// The colours repeat every seven values, so byte 65 takes index 65 % 7 = 2, cyan. The value must
// not be negative, since the remainder would be negative too and index outside the array.
QColor BarColour(int byteValue) {
  static const std::array<QColor, 7> kColours = {
      QColor(64, 128, 255), QColor(0, 255, 0),   QColor(0, 255, 255),   QColor(255, 0, 0),
      QColor(255, 0, 255),  QColor(255, 255, 0), QColor(255, 255, 255),
  };
  return kColours[static_cast<std::size_t>(byteValue % 7)];
}

// Works in two passes: each value first gets its unit and height, then, on narrow graphs, thin
// bars are widened. At width 300, unit 5 starts at 5 * 300 / 256 = 5 and unit 6 at 7, so units
// differ in width by a pixel but leave no gaps.
std::array<BarPlace, 256> PlaceBars(const ContentStatistics& stats, GraphScale scale, int width, int height) {
  std::array<BarPlace, 256> places{};
  const std::int64_t span = static_cast<std::int64_t>(stats.highest) - stats.lowest;
  const double logSpan = std::log1p(static_cast<double>(span));
  for (int i = 0; i < 256; ++i) {
    BarPlace& place = places[static_cast<std::size_t>(i)];
    place.left = i * width / 256;
    const int next = (i + 1) * width / 256;
    // The minimum of one pixel matters once a unit is a single pixel or less, where leaving the
    // black pixel on the right would leave no bar.
    place.right = place.left + std::max(1, next - place.left - 1);
    if (stats.highest <= 0) continue;
    const std::int64_t above = static_cast<std::int64_t>(stats.counts[static_cast<std::size_t>(i)]) - stats.lowest;
    // Full height is the answer when all counts are equal; both formulas below divide by a span of
    // 0 in that case and are skipped.
    int barHeight = height;
    if (span > 0) {
      // The linear form rounds the distance from the top down, so the bar rounds up: with span
      // 1000 and height 100, a count 1 above the lowest gives 100 - 99900 / 1000 = 1 pixel and
      // stays visible. The logarithmic form gives the same count about 10 pixels.
      barHeight = scale == GraphScale::Linear
                      ? static_cast<int>(height - (span - above) * height / span)
                      : static_cast<int>(std::lround(std::log1p(static_cast<double>(above)) / logSpan * height));
    }
    place.height = std::max(0, barHeight);
  }
  // Also keeps a zero or negative width from reaching the size of the vector below.
  if (width >= 2 * 256 || width <= 0) return places;

  // Narrower than two pixels a value, a bar is one pixel wide and a lone one is
  // lost. A bar narrower than kMinBarWidth grows, left and right by turns, into
  // pixels no bar stands on, keeping a black pixel between it and any other bar.
  constexpr int kMinBarWidth = 3;
  // Holds for each pixel column the value whose bar stands there, or -1. Only bars with a height
  // claim columns, so the units of absent values are room to grow into.
  std::vector<int> owner(static_cast<std::size_t>(width), -1);
  auto ownerAt = [&](int x) { return x < 0 || x >= width ? -1 : owner[static_cast<std::size_t>(x)]; };
  for (int i = 0; i < 256; ++i) {
    const BarPlace& place = places[static_cast<std::size_t>(i)];
    if (place.height > 0)
      for (int x = place.left; x < place.right && x < width; ++x) owner[static_cast<std::size_t>(x)] = i;
  }
  for (int i = 0; i < 256; ++i) {
    BarPlace& place = places[static_cast<std::size_t>(i)];
    if (place.height <= 0) continue;
    // A column can be taken if it lies inside the graph and is unowned, and the one beyond it
    // belongs to no other bar. Columns outside the graph count as unowned, so a bar may grow right
    // up to the edge.
    auto free = [&](int x, int beyond) {
      return x >= 0 && x < width && ownerAt(x) == -1 && (ownerAt(beyond) == -1 || ownerAt(beyond) == i);
    };
    bool grew = true;
    // At width 256 a lone value 65 goes from [65, 66) to [64, 67). With 68 present too, 65 grows
    // first and takes 64 and 66; 68 must then leave 67 black and grows only to the right, to [68,
    // 71). The loop ends when neither side can give a pixel.
    while (place.right - place.left < kMinBarWidth && grew) {
      grew = false;
      if (free(place.left - 1, place.left - 2)) {
        owner[static_cast<std::size_t>(--place.left)] = i;
        grew = true;
      }
      if (place.right - place.left < kMinBarWidth && free(place.right, place.right + 1)) {
        owner[static_cast<std::size_t>(place.right++)] = i;
        grew = true;
      }
    }
  }
  return places;
}

// With counts from 0 to 99 on the logarithmic scale, room is 100, its root 10 and the result 9,
// because log(10) is half of log(100). Equal counts give room 1 and so the lowest count itself.
std::int32_t MiddleCount(const ContentStatistics& stats, GraphScale scale) {
  if (scale == GraphScale::Linear) return stats.Middle();
  // The largest m above Lowest with log(1 + m) <= log(1 + span) / 2, that is
  // (1 + m)^2 <= 1 + span: found from the square root, then made exact.
  const std::int64_t room = static_cast<std::int64_t>(stats.highest) - stats.lowest + 1;
  auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(room)));
  while (root > 1 && root * root > room) --root;
  while ((root + 1) * (root + 1) <= room) ++root;
  return stats.lowest + static_cast<std::int32_t>(std::max<std::int64_t>(0, root - 1));
}

void DrawContentGraphic(QImage& image, const ContentStatistics& stats, GraphScale scale) {
  image.fill(Qt::black);
  if (stats.highest <= 0) return;
  const int height = image.height();
  QPainter painter(&image);
  const auto places = PlaceBars(stats, scale, image.width(), height);
  for (int i = 0; i < 256; ++i) {
    const BarPlace& place = places[static_cast<std::size_t>(i)];
    // Image rows count downwards, so a bar standing on the bottom edge starts at height -
    // place.height.
    if (place.height > 0)
      painter.fillRect(place.left, height - place.height, place.right - place.left, place.height, BarColour(i));
  }
}

// At side 32 a bar's slot is 4 pixels and the bar 3, so the first is at x 3, y 15, 3 wide and 17
// high. At side 16 the gap, bar / 4, rounds to 0 and the bars touch. A side below 8 gives bars of
// no width.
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
  // The painter would otherwise still be active on the image while it is being returned.
  painter.end();
  return image;
}

// Takes its rectangles and colours from the same functions as the raster icon, so the two pictures
// agree. QColor::name() gives the "#rrggbb" form SVG expects, such as #4080ff for the first bar.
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

// Below 256 pixels several values share a column and the last one is returned: at width 128,
// column 3 gives (768 + 255) / 128 = 7, though 6 starts there too. Columns outside the graph are
// clamped to 0 or 255.
int ByteValueAt(int x, int width) {
  if (width <= 0) return 0;
  // The last value whose unit starts at or before x.
  int value = static_cast<int>((static_cast<std::int64_t>(x) * 256 + 255) / width);
  while (value > 0 && value * width / 256 > x) --value;
  return std::clamp(value, 0, 255);
}

QString BarToolTip(const ContentStatistics& stats, int byteValue) {
  const auto count = stats.counts[static_cast<std::size_t>(byteValue)];
  std::int64_t total = 0;
  for (const auto c : stats.counts) total += c;
  const double share = total > 0 ? 100.0 * static_cast<double>(count) / static_cast<double>(total) : 0.0;
  const QChar shown = byteValue >= 0x20 && byteValue < 0x7F ? QChar(byteValue) : QChar();
  QString text = QStringLiteral("Byte %1 (0x%2")
                     .arg(byteValue)
                     .arg(QString::number(byteValue, 16).toUpper().rightJustified(2, QLatin1Char('0')));
  if (!shown.isNull()) text += QStringLiteral(", '%1'").arg(shown);
  text += QStringLiteral("): %1 of %2 = %3%")
              .arg(QString::fromStdString(GroupDigits(count)))
              .arg(QString::fromStdString(total <= 0x7FFFFFFF ? GroupDigits(static_cast<std::size_t>(total))
                                                               : std::to_string(total)))
              .arg(share, 0, 'f', 3);
  return text;
}

QIcon WorkbenchIcon() {
  QIcon icon;
  for (const int side : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(WorkbenchIconImage(side)));
  return icon;
}

FrequencyGraph::FrequencyGraph(QWidget* parent) : QWidget(parent) {
  // Qt does not clear the background first, so the image must cover the whole widget; Redraw keeps
  // it at the widget's size.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void FrequencyGraph::ShowStatistics(const ContentStatistics& stats) {
  stats_ = stats;
  drawn_ = true;
  Redraw();
}

void FrequencyGraph::SetScale(GraphScale scale) {
  if (scale_ == scale) return;
  scale_ = scale;
  Redraw();
}

void FrequencyGraph::Redraw() {
  if (image_.size() != size()) image_ = QImage(size(), QImage::Format_RGB32);
  if (drawn_)
    DrawContentGraphic(image_, stats_, scale_);
  else
    image_.fill(Qt::black);
  update();
}

// Must pass PlaceBars the same statistics, scale and size as the drawing did, or the tooltip would
// name a bar other than the one seen.
int FrequencyGraph::ValueAt(int x) const {
  // A bar grown into its neighbours' pixels answers for them.
  const auto places = PlaceBars(stats_, scale_, width(), height());
  for (int i = 0; i < 256; ++i) {
    const BarPlace& place = places[static_cast<std::size_t>(i)];
    if (place.height > 0 && x >= place.left && x < place.right) return i;
  }
  return ByteValueAt(x, width());
}

void FrequencyGraph::resizeEvent(QResizeEvent*) { Redraw(); }

void FrequencyGraph::SetEmptyHint(const QString& hint) {
  if (emptyHint_ == hint) return;
  emptyHint_ = hint;
  update();
}

QString FrequencyGraph::CountTitle() const {
  return scale_ == GraphScale::Logarithmic ? QStringLiteral("Count (log scale)") : QStringLiteral("Count");
}

void FrequencyGraph::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, image_);
  DrawOverlay(painter);
}

void FrequencyGraph::DrawOverlay(QPainter& painter) const {
  QFont small = font();
  small.setPointSizeF(7.5);
  small.setBold(false);
  painter.setFont(small);
  const QFontMetrics metrics(small);
  const int line = metrics.height();
  // Each title on a dark plate, so that it reads over bars of any colour.
  auto plate = [&](const QRect& area, const QString& text, const QColor& colour) {
    painter.fillRect(area.adjusted(-2, 0, 2, 0), QColor(0, 0, 0, 170));
    painter.setPen(colour);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, text);
  };
  const QColor grey(190, 190, 190);
  const bool logarithmic = scale_ == GraphScale::Logarithmic;
  const QString count = CountTitle();
  plate(QRect(3, 1, metrics.horizontalAdvance(count) + 1, line), count, logarithmic ? QColor(255, 200, 0) : grey);
  const QString bytes = ByteTitle();
  const int bytesWidth = metrics.horizontalAdvance(bytes) + 1;
  plate(QRect(width() - bytesWidth - 3, height() - line - 1, bytesWidth, line), bytes, grey);

  // The key: the seven colours, 0 to 6, then what they mean.
  const QString key = ColourKeyTitle();
  const int swatch = std::max(6, line - 4);
  const int keyWidth = 7 * (swatch + 1) + 4 + metrics.horizontalAdvance(key);
  int x = width() - keyWidth - 3;
  painter.fillRect(QRect(x - 2, 1, keyWidth + 4, line), QColor(0, 0, 0, 170));
  for (int i = 0; i < 7; ++i, x += swatch + 1)
    painter.fillRect(x, 1 + (line - swatch) / 2, swatch, swatch, BarColour(i));
  painter.setPen(grey);
  painter.drawText(QRect(x + 4, 1, keyWidth, line), Qt::AlignLeft | Qt::AlignVCenter, key);

  if (!emptyHint_.isEmpty() && stats_.highest <= 0) {
    QFont hintFont = font();
    hintFont.setPointSizeF(8.25);
    hintFont.setBold(false);
    painter.setFont(hintFont);
    painter.setPen(QColor(220, 220, 220));
    const QString lines = QString(emptyHint_).replace(QStringLiteral(" \u00B7 "), QStringLiteral("\n"));
    painter.drawText(rect().adjusted(8, line + 4, -8, -line - 4), Qt::AlignCenter | Qt::TextWordWrap, lines);
  }
}

bool FrequencyGraph::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (drawn_)
      QToolTip::showText(help->globalPos(), BarToolTip(stats_, ValueAt(help->pos().x())), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

// Only reports the choice: the scale changes when the receiver calls SetScale. A checkable action
// toggles as it is triggered, so isChecked() already holds the new state after exec. Dismissing
// the menu returns null and emits nothing.
void FrequencyGraph::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* logarithmic = menu.addAction(QStringLiteral("&Logarithmic Scale"));
  logarithmic->setCheckable(true);
  logarithmic->setChecked(scale_ == GraphScale::Logarithmic);
  if (menu.exec(event->globalPos()) == logarithmic)
    emit scaleChosen(logarithmic->isChecked() ? GraphScale::Logarithmic : GraphScale::Linear);
}

}  // namespace zelvo
