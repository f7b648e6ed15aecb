// The Bytes view (View > Bytes): Source and Target side by side as hex dumps,
// differing bytes highlighted, Next / Previous Difference (F3 / Shift+F3), the
// format tag and CRC word of each buffer named in a legend, Go to Offset, and a
// selection with its figures that can be copied as hex or as raw bytes. Beside
// each side an entropy strip shows where in the buffer its structure is (a
// click moves the view there); a data inspector shows the values at the
// cursor; Find (Ctrl+F) looks for hex or text, Enter and Shift+Enter in its
// field going to the next and previous match, so that F3 stays the next
// difference.
//
// The view reads the workbench state's buffers where they are and keeps only the
// bytes its rows show. The comparison runs in slices on the window's thread
// between events, so the buffers are never read while a command is changing
// them: nothing is read while `busy` says a command runs.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/DataInspectorPanel.h"
#include "ui/EntropyStripView.h"
#include "ui/HexPane.h"
#include "ui/Pane.h"
#include "workbench/BufferHead.h"
#include "workbench/ByteDiff.h"
#include "workbench/ByteFind.h"
#include "workbench/Workbench.h"

class QBoxLayout;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QScrollBar;

namespace zelvo {

class BytesWindow : public QWidget {
  Q_OBJECT

 public:
  BytesWindow(const WorkbenchState& state, std::function<bool()> busy, QWidget* parent = nullptr);

  // Shows the window; the first time it stands to the right of `beside`.
  void ShowBeside(QWidget* beside);

  // Called after every command that may have changed a buffer: the view shows the
  // new content, keeps its position where it still exists and compares again.
  void BuffersChanged();

  // F3 and Shift+F3. False (and a note in the status line) when there is none.
  bool NextDifference();
  bool PreviousDifference();
  // Shows `offset` at the top third of both sides and selects its byte. An empty
  // text returns the message of the refusal.
  bool GoToOffset(std::size_t offset);
  QString GoToOffsetText(const QString& text);
  void AskGoToOffset();

  // Selects bytes [start, end) of a side.
  void Select(Pane side, std::size_t start, std::size_t end);
  void CopySelectionAsHex();
  void CopySelectionAsRawBytes();

  // View > Row Width: the bytes each row of both sides shows (16 by default,
  // kept in [kMinHexRowBytes, kMaxHexRowBytes]). Both sides keep their first
  // shown byte in view and their pairing; the selection stays as it is.
  void SetRowBytes(std::size_t bytes);
  std::size_t RowBytes() const { return rowLayout_.RowBytes(); }
  // The record length of the Source's best layout guess (workbench/Detect): a
  // grid's row, else an element times its distance. Nothing when no layout is
  // detected, one is longer than a row can be, or a command runs.
  std::optional<std::size_t> DetectedRowBytes();
  // Sets the row width to DetectedRowBytes(); false, with the reason in the
  // status line, when there is none.
  bool UseDetectedRowBytes();

  void SetScrollLocked(bool locked);
  bool ScrollLocked() const { return locked_; }
  // Moves one side by `rows` rows (the other too while scrolling is locked).
  void ScrollSide(Pane side, std::ptrdiff_t rows);
  // Moves Target by `bytes` against Source, to line up shifted content. The
  // comparison then pairs Source byte i with Target byte i + Shift(): its counts,
  // both sides' highlights and F3 / Shift+F3 follow that pairing until Align
  // Target With Source sets the shift back to 0.
  void ShiftTarget(std::ptrdiff_t bytes);
  std::ptrdiff_t Shift() const { return shift_; }

  // For the tests and the status line. Ranges of the comparison are numbered
  // from the first paired byte: Source offset AlignedStart(Source) + k pairs
  // with Target offset AlignedStart(Target) + k.
  bool ComparisonDone() const { return scan_.Done(); }
  const DiffScan& Comparison() const { return scan_; }
  std::optional<DiffRange> CurrentDifference() const { return current_; }
  std::size_t AlignedStart(Pane side) const;
  std::size_t Top(Pane side) const { return sides_[IndexOf(side)].top; }
  const BufferHead& Head(Pane side) const { return sides_[IndexOf(side)].head; }
  QString StatusText() const;
  QString SelectionText() const;
  QString LegendText(Pane side) const;
  // The text of a visible row as it is painted (empty past the end).
  QString RowText(Pane side, int row);
  HexPane* HexView(Pane side) const { return sides_[IndexOf(side)].pane; }
  // Bytes the view holds of both buffers together: never more than its rows show.
  std::size_t HeldBytes() const { return sides_[0].page.capacity() + sides_[1].page.capacity(); }
  // Runs the comparison to its end at once (tests).
  void FinishComparison();

  EntropyStripView* Strip(Pane side) const { return sides_[IndexOf(side)].strip; }
  // View > Target Strip Against Source (on by default): the Target's strip
  // shows where its windows save bits against the Source's bytes at the same
  // relative position, with its colour key under the view's own.
  void SetStripAgainstSource(bool on);
  bool StripAgainstSource() const { return stripAgainstSource_; }
  QString StripLegendText() const;
  DataInspectorPanel* Inspector() const { return inspector_; }
  // Shows offset `offset` of a side and puts the cursor there (the strip's click).
  void ShowSideOffset(Pane side, std::size_t offset);

  // File > Compare With File...: the file's bytes stand on the right side in
  // the Target's place, compared and shown as the Target is, while Source and
  // Target stay as they are; Compare With Target brings the Target back. False,
  // with the reason in the status line, when the file cannot be read.
  bool CompareWithFile(const QString& path);
  void CompareWithTarget();
  bool ComparingFile() const { return compareFile_.has_value(); }
  // "Source", "Target", or the compared file's name in the Target's place.
  QString SideName(Pane side) const;

  // Bookmarks (Ctrl+B): a place of a side, set or cleared at the selection's
  // first byte, listed in the Bookmarks menu (a choice goes there) and kept in
  // the settings beside the recent files, under the file the Source was opened
  // from.
  struct Bookmark {
    Pane side = Pane::Source;
    std::size_t offset = 0;
    bool operator==(const Bookmark&) const = default;
  };
  void ToggleBookmark();
  const std::vector<Bookmark>& Bookmarks() const { return bookmarks_; }
  void GoToBookmark(std::size_t index);

  // Find: shows the find bar (Ctrl+F); sets what it looks for; goes to the next
  // or previous match on its side from the cursor, wrapping at the ends.
  void ShowFind();
  void SetFind(const QString& text, FindEncoding encoding, Pane side);
  bool FindMatch(bool forward);
  // "Match 3 of 17 at 0x00001F40 in Source", or why there is none.
  QString FindText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Side {
    HexPane* pane = nullptr;
    QScrollArea* area = nullptr;  // scrolls the pane sideways when its rows are wider than the area
    QScrollBar* bar = nullptr;
    QLabel* legend = nullptr;
    EntropyStripView* strip = nullptr;
    // The layout detected for the buffer at (layoutData, layoutLength).
    std::optional<InspectedLayout> layout;
    const std::uint8_t* layoutData = nullptr;
    std::size_t layoutLength = 0;
    bool layoutKnown = false;
    std::size_t top = 0;
    std::size_t length = 0;  // of the buffer, as last read
    const std::uint8_t* seenData = nullptr;  // where the buffer stood when last read
    Bytes page;              // the bytes the rows show, from pageTop
    std::size_t pageTop = 0;
    bool pageValid = false;
    BufferHead head;
    std::uint32_t checksum = 0;
    std::size_t checksummed = 0;  // bytes of the buffer XORed into `checksum` so far
  };
  struct Selection {
    std::optional<Pane> side;  // none: nothing is selected
    std::size_t anchor = 0;
    std::size_t cursor = 0;
    std::size_t Start() const { return std::min(anchor, cursor); }
    std::size_t End() const { return std::max(anchor, cursor) + 1; }
  };

  ByteSpan Buffer(Pane side) const;
  // The buffer from its first paired byte on.
  ByteSpan Aligned(Pane side) const;
  std::size_t Length(Pane side) const;
  void BuildActions();
  HexSideView ViewOf(Pane side);
  void Reload();
  void RefreshPages();
  void RestartComparison();
  void CompareSlice();
  void UpdateHeads();
  void UpdateScrollBars();
  void UpdateStatus();
  void SetTop(Pane side, std::size_t top);
  std::size_t MaxTop(Pane side, std::size_t top) const;
  void PressAt(Pane side, std::size_t cell, bool extend);
  void DragTo(Pane side, std::size_t cell);
  void UpdateSelectionFigures();
  // Shows Source offset `offset` and the Target byte paired with it.
  void ShowRange(std::size_t offset);
  void Note(const QString& text);
  void BuildFindBar(QLayout* layout);
  void UpdateStrips();
  void FitAreas();
  void CheckRowWidthAction();
  void UpdateInspector();
  std::optional<InspectedLayout> LayoutOf(Pane side);
  bool Busy() const { return busy_ && busy_(); }
  std::optional<ByteSpan> SelectedBytes(QString& refusal) const;

  const WorkbenchState& state_;
  std::function<bool()> busy_;
  std::array<Side, 2> sides_;
  bool locked_ = true;
  std::ptrdiff_t shift_ = 0;  // Target offset minus Source offset of paired bytes
  HexRowLayout rowLayout_;    // the one row width of both sides
  std::array<QAction*, 4> rowWidthActions_{};  // 8, 16, 32 bytes and the detected record
  bool updatingBars_ = false;
  bool placed_ = false;
  DiffScan scan_;
  std::array<const std::uint8_t*, 2> scanData_{};
  QTimer compareTimer_;
  bool changePending_ = false;
  std::optional<DiffRange> current_;
  std::optional<std::uint64_t> currentNumber_;  // 0-based, once the comparison is done
  Selection selection_;
  bool selecting_ = false;
  QString selectionFigures_;
  QString note_;
  QLabel* keyLegend_ = nullptr;
  QLabel* stripLegend_ = nullptr;
  QAction* stripAction_ = nullptr;
  bool stripAgainstSource_ = true;
  QLabel* status_ = nullptr;
  QLabel* selectionStatus_ = nullptr;
  QAction* lockAction_ = nullptr;
  DataInspectorPanel* inspector_ = nullptr;
  QBoxLayout* body_ = nullptr;  // the panes, then the inspector beside or under them
  QWidget* findBar_ = nullptr;
  QLineEdit* findField_ = nullptr;
  QComboBox* findEncoding_ = nullptr;
  QComboBox* findSide_ = nullptr;
  QLabel* findStatus_ = nullptr;
  std::optional<Bytes> compareFile_;
  std::vector<Bookmark> bookmarks_;
  std::string bookmarkFile_;  // the file whose bookmarks these are
  QMenu* bookmarkMenu_ = nullptr;
  void LoadBookmarks();
  void SaveBookmarks();
  void FillBookmarkMenu();
  QString compareName_;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace zelvo
