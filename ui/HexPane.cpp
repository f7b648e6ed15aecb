#include "ui/HexPane.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <vector>
#include <cmath>
#include <string>

#include "workbench/HexDump.h"

namespace zelvo {

namespace {

// A cell has just one style, which picks its background. Whether it differs is also kept
// separately while painting, since a tag byte can differ as well.
enum class CellStyle { Plain, Tag, CrcWord, Differs, Current, Selected };

// The header row: "Offset" and the low digit of each column's offset.
std::string HeaderText(std::size_t top, const HexRowLayout& layout) {
  std::string header(static_cast<std::size_t>(layout.Width()), ' ');
  header.replace(0, 6, "Offset");
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int c = 0; c < static_cast<int>(layout.RowBytes()); ++c) {
    const char digit = kDigits[(top + static_cast<std::size_t>(c)) % 16];
    header[static_cast<std::size_t>(layout.HexColumn(c) + 1)] = digit;
    header[static_cast<std::size_t>(layout.CharColumn(c))] = digit;
  }
  return header;
}

// Plain gives an invalid colour, so callers must skip plain cells instead of filling with it.
QColor BackgroundOf(CellStyle style, const QPalette& palette) {
  switch (style) {
    case CellStyle::Plain:
      return {};
    case CellStyle::Tag:
      return HexColours::Tag();
    case CellStyle::CrcWord:
      return HexColours::CrcWord();
    case CellStyle::Differs:
      return HexColours::Differs();
    case CellStyle::Current:
      return HexColours::Current();
    case CellStyle::Selected:
      return palette.color(QPalette::Highlight);
  }
  return {};
}

}  // namespace

// Positions are worked out as column times character width, so the font needs equal advances and
// no kerning, or the backgrounds would drift away from the text.
QFont HexFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setKerning(false);
  // Small enough that both sides stand beside the main window on a 1920-pixel screen.
  font.setPointSizeF(8.5);
  return font;
}

HexMetrics::HexMetrics(const QFont& font) {
  const QFontMetricsF fm(font);
  // The width stays fractional: at 7.2 pixels a character, rounding to 7 would put column 60 a
  // full 12 pixels too far left. The minimum of 1 here and for the row height keeps the
  // hit-testing divisions from dividing by 0.
  charWidth = std::max<qreal>(1, fm.horizontalAdvance(QStringLiteral("0123456789ABCDEF")) / 16);
  rowHeight = std::max(1, static_cast<int>(std::ceil(fm.height())));
  ascent = static_cast<int>(std::ceil(fm.ascent()));
  margin = 4;
}

int HexMetrics::Width(int columns) const { return static_cast<int>(std::ceil(2 * margin + columns * charWidth)); }

void PaintHexRows(QPainter& painter, const HexMetrics& m, const QPalette& palette, const HexSideView& view, int rows) {
  const QColor text = palette.color(QPalette::Text);
  const QColor selectedText = palette.color(QPalette::HighlightedText);
  painter.setPen(palette.color(QPalette::PlaceholderText));
  painter.drawText(QPointF(m.ColumnX(0), m.ascent), QString::fromLatin1(HeaderText(view.top, view.layout)));
  if (!view.pageValid) {
    painter.drawText(QPointF(m.ColumnX(0), m.RowTop(0) + m.ascent),
                     QStringLiteral("(busy: shown again when the command ends)"));
    return;
  }
  const HexRowLayout& layout = view.layout;
  const std::size_t rowBytes = layout.RowBytes();
  std::vector<CellStyle> styles(rowBytes);
  std::vector<bool> differing(rowBytes);
  for (int r = 0; r < rows; ++r) {
    const std::size_t first = static_cast<std::size_t>(r) * rowBytes;  // index into the page
    const std::size_t offset = view.top + first;
    if (offset >= view.length || first >= view.page.size()) break;
    const std::size_t count = std::min(rowBytes, view.page.size() - first);
    const ByteSpan bytes = view.page.subspan(first, count);
    std::string row = FormatHexRow(offset, bytes, layout);
    const int shift = static_cast<int>(row.size()) - layout.Width();  // wider offsets move the columns
    const int y = m.RowTop(r);

    bool anyColoured = false;
    for (std::size_t c = 0; c < count; ++c) {
      const std::size_t at = offset + c;
      const std::size_t other = first + c;
      const bool otherHas = view.otherTop + other < view.otherLength && other < view.otherPage.size();
      const bool differs = !otherHas || view.otherPage[other] != bytes[c];
      CellStyle style = CellStyle::Plain;
      if (at >= view.selectionStart && at < view.selectionEnd)
        style = CellStyle::Selected;
      else if (view.current && at >= view.current->offset && at < view.current->End())
        style = CellStyle::Current;
      else if (const auto field = view.head.FieldAt(at); field == BufferHead::Field::Tag)
        style = CellStyle::Tag;
      else if (field == BufferHead::Field::CrcWord)
        style = CellStyle::CrcWord;
      else if (differs)
        style = CellStyle::Differs;
      styles[c] = style;
      differing[c] = differs;
      anyColoured = anyColoured || style == CellStyle::Selected || style == CellStyle::Current || differs;
    }
    // Backgrounds first; a cell reaches over the blank after it when the next
    // cell has the same background, so a range reads as one band.
    for (std::size_t c = 0; c < count; ++c) {
      if (styles[c] == CellStyle::Plain) continue;
      const QColor background = BackgroundOf(styles[c], palette);
      const int column = layout.HexColumn(static_cast<int>(c));
      int width = 2;
      if (c + 1 < count && styles[c + 1] == styles[c]) width = layout.HexColumn(static_cast<int>(c) + 1) - column;
      painter.fillRect(QRectF(m.ColumnX(shift + column), y, width * m.charWidth, m.rowHeight), background);
      painter.fillRect(QRectF(m.ColumnX(shift + layout.CharColumn(static_cast<int>(c))), y, m.charWidth, m.rowHeight),
                       background);
    }
    // Cells in another text colour are blanked in the row and drawn on their own.
    std::string special;
    if (anyColoured) {
      for (std::size_t c = 0; c < count; ++c) {
        // A differing byte of the tag or CRC word keeps their background and
        // shows its difference by its text colour.
        const bool selected = styles[c] == CellStyle::Selected;
        const bool current = styles[c] == CellStyle::Current;
        if (!selected && !current && !differing[c]) continue;
        const auto hex = static_cast<std::size_t>(shift + layout.HexColumn(static_cast<int>(c)));
        const auto chr = static_cast<std::size_t>(shift + layout.CharColumn(static_cast<int>(c)));
        painter.setPen(selected ? selectedText : current ? text : HexColours::DiffersText());
        painter.drawText(QPointF(m.ColumnX(static_cast<int>(hex)), y + m.ascent),
                         QString::fromLatin1(row.data() + hex, 2));
        painter.drawText(QPointF(m.ColumnX(static_cast<int>(chr)), y + m.ascent),
                         QString::fromLatin1(row.data() + chr, 1));
        row[hex] = row[hex + 1] = row[chr] = ' ';
      }
    }
    painter.setPen(text);
    painter.drawText(QPointF(m.ColumnX(0), y + m.ascent), QString::fromLatin1(row));
  }
}

// The metrics come from the same font that is set on the widget; changing one alone would break
// the alignment. The width is fixed to a full row, and strong focus lets both Tab and a click give
// the pane its keys.
HexPane::HexPane(std::function<HexSideView()> viewOf, QWidget* parent)
    : QWidget(parent), viewOf_(std::move(viewOf)), metrics_(HexFont()) {
  setFont(HexFont());
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(metrics_.Width(), metrics_.RowTop(4));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

void HexPane::SetRowLayout(const HexRowLayout& layout) {
  if (layout == layout_) return;
  layout_ = layout;
  setMinimumWidth(metrics_.Width(layout_.Width()));
  updateGeometry();
  update();
}

// Counts whole rows below the header: a height of 400 with 15-pixel rows gives 26 - 1 = 25. Never
// less than 1, so paging always moves. Painting asks for one more to fill a row cut off at the
// bottom.
int HexPane::VisibleRows() const { return std::max(1, height() / metrics_.rowHeight - 1); }

QSize HexPane::sizeHint() const { return {metrics_.Width(layout_.Width()), metrics_.RowTop(32)}; }

std::optional<std::size_t> HexPane::CellAt(QPoint point) const {
  const int row = point.y() / metrics_.rowHeight - 1;
  if (point.y() < 0 || row < 0 || row >= VisibleRows() + 1 || point.x() < metrics_.margin) return std::nullopt;
  const int column = static_cast<int>((point.x() - metrics_.margin) / metrics_.charWidth);
  const std::size_t rowBytes = layout_.RowBytes();
  const std::size_t first = static_cast<std::size_t>(row) * rowBytes;
  if (column >= layout_.CharColumn(0)) {
    const auto c = static_cast<std::size_t>(column - layout_.CharColumn(0));
    if (c < rowBytes) return first + c;
    return std::nullopt;
  }
  // The cell a column falls in: the columns of a group of eight are 3 apart,
  // with one more blank after each group.
  if (column < layout_.HexColumn(0)) return std::nullopt;
  const int group = (column - layout_.HexColumn(0)) / 25;
  const int within = column - layout_.HexColumn(8 * group);
  const int c = 8 * group + std::min(within / 3, 7);
  if (static_cast<std::size_t>(c) >= rowBytes || column < layout_.HexColumn(c) || column >= layout_.HexColumn(c) + 2)
    return std::nullopt;
  return first + static_cast<std::size_t>(c);
}

std::optional<std::size_t> HexPane::CellNear(QPoint point) const {
  const int row = std::clamp(point.y() / metrics_.rowHeight - 1, 0, VisibleRows() - 1);
  const int column = static_cast<int>((point.x() - metrics_.margin) / metrics_.charWidth);
  const int last = static_cast<int>(layout_.RowBytes()) - 1;
  int c = 0;
  if (column >= layout_.CharColumn(0)) {
    c = std::min(column - layout_.CharColumn(0), last);
  } else if (column > layout_.HexColumn(0)) {
    // The cell whose hex pair starts at or before the column.
    const int group = (column - layout_.HexColumn(0)) / 25;
    c = std::min(8 * group + std::min((column - layout_.HexColumn(8 * group)) / 3, 7), last);
  }
  return static_cast<std::size_t>(row) * layout_.RowBytes() + static_cast<std::size_t>(c);
}

void HexPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Needed because the opaque paint attribute stops Qt from clearing the widget.
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setFont(font());
  PaintHexRows(painter, metrics_, palette(), viewOf_(), VisibleRows() + 1);
  if (hasFocus()) {
    painter.setPen(palette().color(QPalette::Highlight));
    // An outline with a one-pixel pen reaches one pixel beyond its rectangle, so it is shrunk to
    // stay inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void HexPane::wheelEvent(QWheelEvent* event) {
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / 120;
  wheelRemainder_ -= notches * 120;
  if (notches != 0) emit scrolled(-3 * notches);
  event->accept();
}

void HexPane::keyPressEvent(QKeyEvent* event) {
  const bool control = event->modifiers() & Qt::ControlModifier;
  switch (event->key()) {
    case Qt::Key_Up:
      emit scrolled(-1);
      break;
    case Qt::Key_Down:
      emit scrolled(1);
      break;
    case Qt::Key_PageUp:
      emit scrolled(-VisibleRows());
      break;
    case Qt::Key_PageDown:
      emit scrolled(VisibleRows());
      break;
    case Qt::Key_Home:
      if (!control) return QWidget::keyPressEvent(event);
      emit pagedTo(false);
      break;
    case Qt::Key_End:
      if (!control) return QWidget::keyPressEvent(event);
      emit pagedTo(true);
      break;
    default:
      return QWidget::keyPressEvent(event);
  }
  event->accept();
}

void HexPane::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  const auto cell = CellAt(event->position().toPoint());
  if (!cell) return;
  dragging_ = true;
  emit pressed(*cell, event->modifiers() & Qt::ShiftModifier);
}

void HexPane::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return;
  const QPoint point = event->position().toPoint();
  if (point.y() < metrics_.rowHeight) emit scrolled(-1);
  if (point.y() > height()) emit scrolled(1);
  if (const auto cell = CellNear(point)) emit dragged(*cell);
}

void HexPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  emit released();
}

void HexPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  emit resized();
}

}  // namespace zelvo
