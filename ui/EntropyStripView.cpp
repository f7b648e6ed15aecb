#include "ui/EntropyStripView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace zelvo {

EntropyStripView::EntropyStripView(QWidget* parent) : QWidget(parent) {
  setFixedWidth(16);
  setMinimumHeight(40);
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

void EntropyStripView::SetValues(std::vector<float> values, std::size_t length, std::size_t window) {
  values_ = std::move(values);
  length_ = length;
  window_ = std::max<std::size_t>(window, 1);
  update();
}

void EntropyStripView::SetChanges(std::vector<WindowChange> changes) {
  changes_ = std::move(changes);
  update();
}

void EntropyStripView::SetShown(std::size_t from, std::size_t to) {
  if (from == shownFrom_ && to == shownTo_) return;
  shownFrom_ = from;
  shownTo_ = to;
  update();
}

QColor EntropyStripView::ColourOf(float bits) {
  // Dark blue for runs and zeros, green for text, yellow to red for packed data.
  const float t = std::clamp(bits / 8.0f, 0.0f, 1.0f);
  return QColor::fromHsvF(0.66f * (1.0f - t), 0.85f, 0.25f + 0.75f * t);
}

QColor EntropyStripView::ChangeColourOf(double saved) {
  const double t = std::clamp(std::abs(saved) / 4.0, 0.0, 1.0);
  const double hue = saved >= 0 ? 0.33 : 0.0;
  return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(0.1 + 0.9 * t), static_cast<float>(0.95 - 0.3 * t));
}

int EntropyStripView::YOf(std::size_t offset) const {
  if (length_ == 0) return 0;
  return static_cast<int>(static_cast<double>(offset) * height() / static_cast<double>(length_));
}

std::optional<std::size_t> EntropyStripView::OffsetAt(int y) const {
  if (length_ == 0 || height() <= 0) return std::nullopt;
  const int clamped = std::clamp(y, 0, height() - 1);
  const auto offset = static_cast<std::size_t>(static_cast<double>(clamped) * static_cast<double>(length_) / height());
  return std::min(offset, length_ - 1);
}

QString EntropyStripView::ToolTipAt(int y) const {
  const auto offset = OffsetAt(y);
  if (!offset || values_.empty()) return {};
  const std::size_t k = std::min(*offset / window_, values_.size() - 1);
  const std::size_t from = k * window_, to = std::min(length_, from + window_);
  QString text = QStringLiteral("0x%1 to 0x%2: %3 bits per byte")
                     .arg(QString::number(from, 16).toUpper(), QString::number(to - 1, 16).toUpper())
                     .arg(static_cast<double>(values_[k]), 0, 'f', 3);
  if (!ShowsChanges()) return text;
  const WindowChange& change = changes_[k];
  const double saved = change.saved;
  return text + QStringLiteral("; Source 0x%1 to 0x%2: %3 bits per byte; %4 %5 bits per Source byte")
                    .arg(QString::number(change.sourceFrom, 16).toUpper(),
                         QString::number(change.sourceTo - 1, 16).toUpper())
                    .arg(change.source, 0, 'f', 3)
                    .arg(QLatin1String(saved >= 0 ? "saves" : "costs"))
                    .arg(std::abs(saved), 0, 'f', 3);
}

void EntropyStripView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  if (values_.empty() || length_ == 0) return;
  const int h = height();
  for (int y = 0; y < h; ++y) {
    const auto from = static_cast<std::size_t>(static_cast<double>(y) * static_cast<double>(length_) / h);
    const auto to = static_cast<std::size_t>(static_cast<double>(y + 1) * static_cast<double>(length_) / h);
    const std::size_t first = std::min(from / window_, values_.size() - 1);
    const std::size_t last = std::min(to > from ? (to - 1) / window_ : first, values_.size() - 1);
    if (ShowsChanges()) {
      double saved = changes_[first].saved;
      for (std::size_t k = first + 1; k <= last; ++k)
        if (std::abs(changes_[k].saved) > std::abs(saved)) saved = changes_[k].saved;
      painter.fillRect(QRect(1, y, width() - 2, 1), ChangeColourOf(saved));
      continue;
    }
    float bits = values_[first];
    for (std::size_t k = first + 1; k <= last; ++k) bits = std::max(bits, values_[k]);
    painter.fillRect(QRect(1, y, width() - 2, 1), ColourOf(bits));
  }
  if (shownTo_ > shownFrom_) {
    const int top = YOf(shownFrom_), bottom = std::max(top + 2, YOf(shownTo_));
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(QRect(1, top, width() - 3, bottom - top));
  }
}

void EntropyStripView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (const auto offset = OffsetAt(event->position().toPoint().y())) emit offsetPicked(*offset);
}

void EntropyStripView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (const auto offset = OffsetAt(event->position().toPoint().y())) emit offsetPicked(*offset);
}

bool EntropyStripView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos().y());
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, this);
    return true;
  }
  return QWidget::event(event);
}

}  // namespace zelvo
