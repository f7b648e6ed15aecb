// A list of a buffer pane (counts by byte value, counts by rank): tab-separated rows
// shown in right-aligned columns, counts in groups of three digits, the first row as a header that stays in place while
// the others scroll, and the selected rows copied with Ctrl+Shift+C or the
// context menu.
#pragma once

#include <QListWidget>

class QAction;

namespace zelvo {

// A field as the list shows it: a whole number in groups of three digits
// ("1234567" -> "1,234,567"), any other text as it is.
QString ShownField(const QString& field);

class StatisticsList : public QListWidget {
 public:
  // `column`: the width of every column but the last, in pixels.
  StatisticsList(int column, QWidget* parent);

  // Row 0 is the header; the list keeps it as its first item, hidden from the
  // scrolled rows and drawn above them.
  void SetRows(const QStringList& rows);

  // The width a row's text takes, and the width the list gives each row's text.
  int RowWidth(const QString& row) const;
  int RowRoom() const;
  // The list width at which every row of `rows` has the room it needs.
  int WidthFor(const QStringList& rows) const;

  // The selected rows, tab-separated fields, one line each, in list order.
  QString SelectedText() const;
  void CopySelection() const;
  QAction* CopyAction() const { return copy_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void PlaceHeader();
  int TextMargins() const;

  int column_;
  QWidget* header_ = nullptr;
  QAction* copy_ = nullptr;
};

}  // namespace zelvo
