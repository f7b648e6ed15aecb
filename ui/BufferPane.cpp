#include "ui/BufferPane.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "workbench/DigitGrouping.h"
#include "workbench/TagChain.h"
#include "ui/Fonts.h"
#include "ui/FrequencyGraph.h"
#include "ui/StatisticsList.h"

namespace zelvo {

namespace {

// The ruler under a graph. Its text places 0, 128 and 255 by runs of spaces
// measured for another font; each word is drawn at the same fraction of the
// label's width as its column is of the text's length, so that the values stand
// under their bars whatever the font.
class RulerLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const QString line = text();
    const QFontMetrics metrics(font());
    for (qsizetype i = 0; i < line.size();) {
      if (line[i] == QLatin1Char(' ')) {
        ++i;
        continue;
      }
      qsizetype end = i;
      while (end < line.size() && line[end] != QLatin1Char(' ')) ++end;
      const QString word = line.mid(i, end - i);
      int x = static_cast<int>(i * width() / line.size());
      x = std::min(x, width() - metrics.horizontalAdvance(word));
      painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignTop, word);
      i = end;
    }
  }
};

// A one-line label that shows as much of its text as fits, the whole text in its tooltip.
class InfoLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void SetFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    setText(text);
    update();
  }
  const QString& FullText() const { return full_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(full_, Qt::ElideRight, width()));
  }

 private:
  QString full_;
};

QString Indexed(const char* name, std::size_t index) {
  return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index);
}

QString VerticalFrequent() {
  // "Frequent" reads downwards: each letter followed by a line break but the last.
  QString text;
  const QString word = QStringLiteral("Frequent");
  for (int i = 0; i < word.size(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += word[i];
  }
  return text;
}

QString Grouped(std::int32_t count) { return QString::fromStdString(GroupDigits(static_cast<std::size_t>(count))); }

}  // namespace

QString EmptyPaneHint(Pane pane) {
  if (pane == Pane::Source)
    return QStringLiteral("Open a file (Ctrl+O) or drop it here \u00B7 Command > Explore All Methods\u2026 (Ctrl+E) "
                          "compares every method \u00B7 View > Bytes shows the bytes");
  return QStringLiteral("A command puts its result here \u00B7 Command > Replace Source With Target (Ctrl+R) "
                        "makes it the Source");
}

PaneFigures CountPaneFigures(const ByteString& buffer, std::int32_t originalSize, const ProgressFn& progress) {
  PaneFigures figures;
  figures.stats = CountContentFrequency(buffer.View(), progress);
  figures.length = buffer.Length();
  figures.originalSize = originalSize;
  figures.entropy = OrderZeroEntropy(figures.stats);
  figures.tagChain = DescribeTagChain(PeekTagChain(buffer.View()));
  return figures;
}

QLabel* MakeLayoutLabel(QWidget* parent, const QString& name, const QString& text, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(SansFont(9.75, true));
  label->setAlignment(align);
  label->setTextFormat(Qt::PlainText);
  return label;
}

int TextWidth(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest + 2;
}

BufferPane::BufferPane(Pane pane, QWidget* parent) : QWidget(parent), pane_(pane) {
  const std::size_t index = IndexOf(pane);
  setObjectName(Indexed("BufferPane", index));
  sideTitle_ = MakeLayoutLabel(this, Indexed("Label1", index), PaneName(pane) + QLatin1Char(':'));
  lengthLabel_ = MakeLayoutLabel(this, Indexed("lblLength", index), QStringLiteral("[0 = 0%]"));
  byValueHeading_ = MakeLayoutLabel(this, Indexed("Label3", index), QStringLiteral("Sort by ASCII"));
  byRankHeading_ = MakeLayoutLabel(this, Indexed("Label4", index), QStringLiteral("Sort by Frequent"));
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
  highestCount_ = MakeLayoutLabel(this, Indexed("lblHighest", index), QStringLiteral("Highest"), right);
  middleCount_ = MakeLayoutLabel(this, Indexed("lblMiddle", index), QStringLiteral("Middle"), right);
  lowestCount_ = MakeLayoutLabel(this, Indexed("lblLowest", index), QStringLiteral("Lowest"), right);
  ruler_ = new RulerLabel(QString::fromLatin1(kRulerText), this);
  ruler_->setObjectName(Indexed("Label2", index));
  ruler_->setFont(SansFont(9.75, true));

  graph_ = new FrequencyGraph(this);
  graph_->setObjectName(Indexed("picGraphic", index));
  connect(graph_, &FrequencyGraph::scaleChosen, this, &BufferPane::scaleChosen);
  graph_->SetEmptyHint(EmptyPaneHint(pane));

  const QFont listFont = SansFont(8.25, false);
  const int column = QFontMetrics(listFont).horizontalAdvance(QStringLiteral("ASCII")) +
                     QFontMetrics(listFont).horizontalAdvance(QStringLiteral("00"));
  auto makeList = [&](const char* name) {
    auto* list = new StatisticsList(column, this);
    list->setObjectName(Indexed(name, index));
    list->setFont(listFont);
    return list;
  };
  countsByValue_ = makeList("listASCII");
  countsByRank_ = makeList("listSortedFreq");

  auto* info = new InfoLabel(this);
  info->setObjectName(Indexed("lblInfo", index));
  info->setFont(SansFont(8.25, false));
  info_ = info;

  frequentLabel_ = MakeLayoutLabel(this, Indexed("lblFreq", 1 - index), VerticalFrequent(),
                                   Qt::AlignHCenter | Qt::AlignTop);
}

void BufferPane::ShowFigures(const PaneFigures& figures) {
  const ContentStatistics& stats = figures.stats;
  QStringList ascii;
  QStringList sorted;
  ascii.reserve(257);
  sorted.reserve(257);
  ascii << QStringLiteral("ASCII\tFreq");
  sorted << QStringLiteral("Index\tASCII\tFreq");
  for (int i = 0; i < 256; ++i) {
    const auto u = static_cast<std::size_t>(i);
    ascii << QStringLiteral("%1\t%2").arg(i).arg(stats.counts[u]);
    sorted << QStringLiteral("%1\t%2\t%3").arg(i).arg(stats.rankedValues[u]).arg(stats.sortedCounts[u]);
  }
  countsByValue_->SetRows(ascii);
  countsByRank_->SetRows(sorted);

  highestCount_->setText(Grouped(stats.highest));
  middleCount_->setText(Grouped(MiddleCount(stats, graph_->Scale())));
  lowestCount_->setText(Grouped(stats.lowest));
  graph_->ShowStatistics(stats);
  graph_->SetEmptyHint(figures.length == 0 ? EmptyPaneHint(pane_) : QString());
  lengthLabel_->setText(QString::fromStdString(FormatLengthLabel(figures.length, figures.originalSize)));
}

void BufferPane::SetLengthText(const QString& text) { lengthLabel_->setText(text); }

void BufferPane::SetScale(GraphScale scale) {
  graph_->SetScale(scale);
  if (graph_->HasStatistics()) middleCount_->setText(Grouped(MiddleCount(graph_->Statistics(), scale)));
}

void BufferPane::SetInfoText(const QString& text) { static_cast<InfoLabel*>(info_)->SetFullText(text); }

QString BufferPane::InfoText() const { return static_cast<const InfoLabel*>(info_)->FullText(); }

int BufferPane::RowHeight() const { return std::max(17, QFontMetrics(lengthLabel_->font()).height() + 2); }

PaneNeeds BufferPane::Needs() const {
  auto rowsOf = [](const StatisticsList* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
  };
  PaneNeeds needs;
  for (const QLabel* label : {highestCount_, middleCount_, lowestCount_})
    needs.countWidth = std::max(needs.countWidth, TextWidth(label));
  needs.frequentWidth = TextWidth(frequentLabel_);
  needs.asciiWidth = std::max(countsByValue_->WidthFor(rowsOf(countsByValue_)), TextWidth(byValueHeading_));
  needs.sortedWidth = std::max(countsByRank_->WidthFor(rowsOf(countsByRank_)), TextWidth(byRankHeading_));
  needs.lengthRight = 72 + std::max(169, TextWidth(lengthLabel_));
  // A graph is never shorter than the word "Frequent" that reads down beside it.
  needs.frequentHeight = std::max(137, QFontMetrics(frequentLabel_->font()).lineSpacing() * 8 + 2);
  return needs;
}

void BufferPane::Arrange(const PaneColumns& c, int lengthRight) {
  const int row = c.rowHeight;
  sideTitle_->setGeometry(8, kHeaderTop, std::max(57, TextWidth(sideTitle_)), row);
  lengthLabel_->setGeometry(72, kHeaderTop, lengthRight - 72, row);
  byValueHeading_->setGeometry(c.listsLeft, kHeaderTop, c.asciiWidth, row);
  byRankHeading_->setGeometry(c.sortedLeft, kHeaderTop, c.sortedWidth, row);
  const int countLeft = c.countRight - c.countWidth;
  const int countHeight = std::max(25, row);
  highestCount_->setGeometry(countLeft, kGraphTop, c.countWidth, countHeight);
  middleCount_->setGeometry(countLeft, kGraphTop + c.graphHeight * 88 / kGraphHeight, c.countWidth, countHeight);
  lowestCount_->setGeometry(countLeft, kGraphTop + c.graphHeight - 17, c.countWidth, countHeight);
  graph_->setGeometry(c.graphLeft, kGraphTop, c.graphWidth, c.graphHeight);
  ruler_->setGeometry(c.graphLeft - 8, kGraphTop + c.graphHeight - 1, c.graphWidth + 24, row);
  countsByValue_->setGeometry(c.listsLeft, kGraphTop, c.asciiWidth, c.listHeight);
  countsByRank_->setGeometry(c.sortedLeft, kGraphTop, c.sortedWidth, c.listHeight);
  info_->setGeometry(c.listsLeft, kGraphTop + c.listHeight + 2, c.sortedLeft + c.sortedWidth - c.listsLeft,
                     QFontMetrics(info_->font()).height() + 2);
  frequentLabel_->setGeometry(16, kGraphTop + std::clamp(c.graphHeight - c.frequentHeight, 0, 16), c.frequentWidth,
                              c.frequentHeight);
}

}  // namespace zelvo
