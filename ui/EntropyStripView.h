// A buffer's order-0 entropy window by window (workbench/EntropyStrip) drawn
// as a vertical strip beside its hex pane: the top stands for offset 0, the
// bottom for the buffer's end, each pixel row coloured by the highest entropy
// of the windows it covers (so that one dense window is never hidden), from
// dark (0 bits per byte) to bright (8). The part the pane shows is framed. The
// tooltip gives the exact value of the window under the pointer; a click or a
// drag asks the view to show that offset.
//
// Given the changes of a Target against its Source (WindowChanges), the strip
// shows those instead: each pixel row coloured by the bits per Source byte its
// windows save (the one furthest from 0, so that one window made worse is
// never hidden), green where the transform helped, red where it cost, pale
// near no change; the tooltip then gives both entropies and the saving.
#pragma once

#include <QWidget>
#include <cstddef>
#include <optional>
#include <vector>

#include "workbench/EntropyStrip.h"

namespace zelvo {

class EntropyStripView : public QWidget {
  Q_OBJECT

 public:
  explicit EntropyStripView(QWidget* parent = nullptr);

  void SetValues(std::vector<float> values, std::size_t length, std::size_t window);
  // The offsets [from, to) the hex pane shows, framed on the strip.
  void SetShown(std::size_t from, std::size_t to);

  // The changes against the Source to show (empty: the entropy alone), one
  // per window of the values.
  void SetChanges(std::vector<WindowChange> changes);
  const std::vector<WindowChange>& Changes() const { return changes_; }
  bool ShowsChanges() const { return !changes_.empty() && changes_.size() == values_.size(); }

  const std::vector<float>& Values() const { return values_; }
  // The offset a point of the strip stands for, and the text its tooltip shows.
  std::optional<std::size_t> OffsetAt(int y) const;
  QString ToolTipAt(int y) const;
  // The colour of `bits` per byte (0..8).
  static QColor ColourOf(float bits);
  // The colour of a saving of `saved` bits per Source byte (full colour at 4).
  static QColor ChangeColourOf(double saved);
  QSize sizeHint() const override { return {16, 200}; }

 signals:
  void offsetPicked(std::size_t offset);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int YOf(std::size_t offset) const;

  std::vector<float> values_;
  std::vector<WindowChange> changes_;
  std::size_t length_ = 0;
  std::size_t window_ = 1;
  std::size_t shownFrom_ = 0;
  std::size_t shownTo_ = 0;
};

}  // namespace zelvo
