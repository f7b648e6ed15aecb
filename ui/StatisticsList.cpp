#include "ui/StatisticsList.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

#include "workbench/DigitGrouping.h"

namespace zelvo {

QString ShownField(const QString& field) {
  bool number = false;
  const qulonglong value = field.toULongLong(&number);
  return number ? QString::fromStdString(GroupDigits(static_cast<std::size_t>(value))) : field;
}

namespace {

constexpr int kColumnGap = 6;

// Every column is drawn right-aligned, a count in groups of three digits as every
// figure of the window is (GroupDigits); the rows keep their plain digits, which
// Copy writes. A column but the last ends a gap short of the next one; the last
// ends at the row's right edge.
void DrawFields(QPainter& painter, const QRect& area, const QString& text, int column) {
  const QStringList fields = text.split(QLatin1Char('\t'));
  for (int i = 0; i < fields.size(); ++i) {
    const bool last = i + 1 == fields.size();
    const QRect box(area.left() + i * column, area.top(), last ? area.width() - i * column : column - kColumnGap,
                    area.height());
    painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, ShownField(fields[i]));
  }
}

// Shows tab-separated rows in aligned columns, each `column` pixels wide.
class TabColumnsDelegate : public QStyledItemDelegate {
 public:
  TabColumnsDelegate(int column, QObject* parent) : QStyledItemDelegate(parent), column_(column) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    DrawFields(*painter, area, text, column_);
    painter->restore();
  }

 private:
  int column_;
};

// The header row, drawn in the list's top margin.
class ListHeader : public QWidget {
 public:
  ListHeader(StatisticsList* list, int column) : QWidget(list), list_(list), column_(column) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(list_->font());
    painter.setPen(palette().color(QPalette::ButtonText));
    // The header's columns stand where the rows' do: inside the scroll bar's room.
    const int bar = list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_);
    if (list_->count() > 0)
      DrawFields(painter, rect().adjusted(4, 0, -bar - 4, 0), list_->item(0)->text(), column_);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
  }

 private:
  StatisticsList* list_;
  int column_;
};

}  // namespace

StatisticsList::StatisticsList(int column, QWidget* parent) : QListWidget(parent), column_(column) {
  setUniformItemSizes(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setItemDelegate(new TabColumnsDelegate(column, this));
  header_ = new ListHeader(this, column);
  copy_ = new QAction(QStringLiteral("&Copy"), this);
  copy_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
  copy_->setShortcutContext(Qt::WidgetShortcut);
  connect(copy_, &QAction::triggered, this, [this] { CopySelection(); });
  addAction(copy_);
  PlaceHeader();
}

void StatisticsList::SetRows(const QStringList& rows) {
  clear();
  addItems(rows);
  if (count() > 0) setRowHidden(0, true);
  header_->update();
}

int StatisticsList::TextMargins() const {
  // The item's text rectangle stands inside the focus frame margin on both sides.
  return 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 2;
}

int StatisticsList::RowWidth(const QString& row) const {
  const QStringList fields = row.split(QLatin1Char('\t'));
  return static_cast<int>(fields.size() - 1) * column_ + fontMetrics().horizontalAdvance(ShownField(fields.constLast()));
}

int StatisticsList::RowRoom() const {
  // The vertical scroll bar is counted as shown: a full list always scrolls.
  const int bar = verticalScrollBar()->isVisible() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return viewport()->width() - bar - TextMargins();
}

int StatisticsList::WidthFor(const QStringList& rows) const {
  int widest = 0;
  for (const QString& row : rows) widest = std::max(widest, RowWidth(row));
  return widest + TextMargins() + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

QString StatisticsList::SelectedText() const {
  QList<int> rows;
  for (const QListWidgetItem* item : selectedItems()) rows << row(item);
  std::sort(rows.begin(), rows.end());
  QStringList lines;
  for (const int r : rows)
    if (r > 0) lines << item(r)->text();
  return lines.join(QLatin1Char('\n'));
}

void StatisticsList::CopySelection() const {
  const QString text = SelectedText();
  if (!text.isEmpty()) QApplication::clipboard()->setText(text + QLatin1Char('\n'));
}

void StatisticsList::PlaceHeader() {
  const int height = fontMetrics().height() + 4;
  setViewportMargins(0, height, 0, 0);
  const QRect inner = contentsRect();
  header_->setGeometry(inner.left(), inner.top(), inner.width(), height);
}

void StatisticsList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  PlaceHeader();
}

void StatisticsList::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(copy_);
  copy_->setEnabled(!selectedItems().isEmpty());
  menu.exec(event->globalPos());
  copy_->setEnabled(true);
}

}  // namespace zelvo
