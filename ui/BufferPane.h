// One buffer's pane of the workbench window: its title and length, the
// frequency graph with the highest, middle and lowest counts beside it and the
// ruler under it, the counts by byte value and by rank, and the information
// line. The window makes two, Source above and Target below, and lines their
// columns up: each pane says how wide its texts need to be, the window gives
// both panes the same columns.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/ByteString.h"
#include "core/Progress.h"
#include "workbench/ContentStatistics.h"
#include "ui/Pane.h"

class QLabel;

namespace zelvo {

class FrequencyGraph;
class StatisticsList;
enum class GraphScale;

// The text under each graph: the values 0, 128 and 255 and the word ASCII.
inline constexpr const char* kRulerText =
    " 0             ASCII                 128                                    255";

// The classic layout of a pane in pixels, from the pane's top left corner, as the
// window places it at its classic size.
inline constexpr int kHeaderTop = 16;
inline constexpr int kGraphTop = 40;
inline constexpr int kGraphLeft = 112;
inline constexpr int kGraphWidth = 345;
inline constexpr int kGraphHeight = 201;
inline constexpr int kListHeight = 197;
inline constexpr int kGraphToLists = 23;
inline constexpr int kAsciiListWidth = 113;
inline constexpr int kSortedListWidth = 185;
inline constexpr int kListGap = 7;
inline constexpr int kRightMargin = 7;
inline constexpr int kMinGraphHeight = 120;
inline constexpr int kMinGraphWidth = 256;  // one pixel per byte value

// Everything a pane shows of its buffer, counted on whichever thread ran the command.
struct PaneFigures {
  ContentStatistics stats;
  std::int32_t length = 0;
  std::int32_t originalSize = 0;
  double entropy = 0;    // bits per byte
  std::string tagChain;  // "ZLib ▸ RLE ▸ …"
};
PaneFigures CountPaneFigures(const ByteString& buffer, std::int32_t originalSize, const ProgressFn& progress = {});

// The words a pane's graph shows while its buffer is empty.
QString EmptyPaneHint(Pane pane);

// A label of the window's classic layout: bold sans serif, plain text.
QLabel* MakeLayoutLabel(QWidget* parent, const QString& name, const QString& text,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
// The width a label needs for its whole text (each line of it).
int TextWidth(const QLabel* label);

// What a pane's texts need, in pixels: the width of the widest count, of the
// word "Frequent" and of each list with its heading, the right edge of the
// length label and the height of the word "Frequent" read downwards.
struct PaneNeeds {
  int countWidth = 0;
  int frequentWidth = 0;
  int asciiWidth = 0;
  int sortedWidth = 0;
  int lengthRight = 0;
  int frequentHeight = 0;
};

// The columns and heights both panes share, in pixels from a pane's left edge and
// from the top of its graph.
struct PaneColumns {
  int rowHeight = 0;
  int countRight = 0;
  int countWidth = 0;
  int frequentWidth = 0;
  int frequentHeight = 0;
  int graphLeft = 0;
  int graphWidth = 0;
  int graphHeight = 0;
  int listsLeft = 0;
  int asciiWidth = 0;
  int sortedLeft = 0;
  int sortedWidth = 0;
  int listHeight = 0;
};

class BufferPane : public QWidget {
  Q_OBJECT

 public:
  // The parts' object names end in the pane's index, "(0)" for the Source, but
  // the word "Frequent" of the Source is "lblFreq(1)" and that of the Target
  // "lblFreq(0)", as the classic layout numbered them.
  BufferPane(Pane pane, QWidget* parent);

  Pane Side() const { return pane_; }

  // Shows the counts of the figures in the lists, the graph and the count labels,
  // and the length against the original size.
  void ShowFigures(const PaneFigures& figures);
  void SetLengthText(const QString& text);
  // Draws the graph on `scale`; the Middle label names the count at half its height.
  void SetScale(GraphScale scale);
  // The whole text of the information line (the line shows as much as fits).
  void SetInfoText(const QString& text);
  QString InfoText() const;

  PaneNeeds Needs() const;
  int RowHeight() const;
  // Places the parts in `columns`; the length label ends at `lengthRight`.
  void Arrange(const PaneColumns& columns, int lengthRight);

 signals:
  // The user chose the other scale in the graph's context menu.
  void scaleChosen(zelvo::GraphScale scale);

 private:
  Pane pane_;
  QLabel* sideTitle_ = nullptr;        // "Source:" or "Target:"
  QLabel* lengthLabel_ = nullptr;      // "[1,500 = 100.000%]"
  QLabel* ruler_ = nullptr;            // kRulerText
  QLabel* byValueHeading_ = nullptr;   // "Sort by ASCII"
  QLabel* byRankHeading_ = nullptr;    // "Sort by Frequent"
  QLabel* highestCount_ = nullptr;
  QLabel* middleCount_ = nullptr;
  QLabel* lowestCount_ = nullptr;
  QLabel* frequentLabel_ = nullptr;    // "Frequent", reading downwards beside the graph
  FrequencyGraph* graph_ = nullptr;
  StatisticsList* countsByValue_ = nullptr;
  StatisticsList* countsByRank_ = nullptr;
  QLabel* info_ = nullptr;             // where the buffer came from, its tags and its entropy
};

}  // namespace zelvo
