#include "ui/BytesWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QComboBox>
#include <QSettings>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "ui/FrequencyGraph.h"
#include "core/FileIO.h"
#include "core/SizeLimit.h"
#include "workbench/CrcWord.h"
#include "workbench/DigitGrouping.h"
#include "workbench/Detect.h"
#include "workbench/EntropyStrip.h"
#include "workbench/HexDump.h"

namespace zelvo {

namespace {

// Bytes compared, and checksummed on each side, per slice between events: a
// few milliseconds of work, so the window keeps answering.
constexpr std::size_t kSliceBytes = 8u << 20;


// Lengths, offsets and counts in decimal, as every figure of the window is written.
QString Grouped(std::uint64_t value) { return QString::fromStdString(GroupDigits(static_cast<std::size_t>(value))); }

QString Plural(std::uint64_t count, const char* one, const char* many) {
  return Grouped(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

// Pads to eight digits, so 4096 becomes 0x00001000; a longer offset keeps all its digits. Upper
// case is applied before the prefix is joined on, which keeps the x small.
QString HexOffset(std::uint64_t offset) {
  return QStringLiteral("0x") + QString::number(offset, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// The area a pane stands in: as tall as the pane would be on its own (a plain
// scroll area stops at a few hundred pixels), as wide as FitAreas allows.
class PaneArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;
  QSize sizeHint() const override {
    const QSize pane = widget() != nullptr ? widget()->sizeHint() : QSize();
    return {minimumWidth(), std::max(pane.height(), minimumHeight())};
  }
};

// The offset of the last row's start that still lets the rows fill the pane.
std::size_t LastTop(std::size_t length, std::size_t visibleRows, std::size_t rowBytes) {
  const std::size_t rows = length == 0 ? 1 : (length - 1) / rowBytes + 1;
  return rows > visibleRows ? (rows - visibleRows) * rowBytes : 0;
}

// The result is rich text, so the caption is escaped to keep its characters from being read as
// markup.
QString Swatch(const QColor& colour, const QString& text) {
  return QStringLiteral("<span style=\"background-color:%1\">&nbsp;%2&nbsp;</span>")
      .arg(colour.name(), text.toHtmlEscaped());
}

QString TagBytes(FormatType tag) {
  return QStringLiteral("%1 5A 4C 56").arg(TypeByteOf(tag), 2, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

BytesWindow::BytesWindow(const WorkbenchState& state, std::function<bool()> busy, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), busy_(std::move(busy)) {
  setObjectName(QStringLiteral("BytesWindow"));
  setWindowTitle(QStringLiteral("Bytes"));
  setWindowIcon(WorkbenchIcon());
  setAttribute(Qt::WA_QuitOnClose, false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 4, 6, 4);
  layout->setSpacing(4);
  auto* body = new QHBoxLayout;
  body_ = body;
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(2);
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    side.legend = new QLabel(this);
    side.legend->setObjectName(QStringLiteral("bytes%1Legend").arg(PaneName(s)));
    side.legend->setTextFormat(Qt::RichText);
    side.pane = new HexPane([this, s] { return ViewOf(s); }, this);
    side.pane->setObjectName(QStringLiteral("bytes%1Hex").arg(PaneName(s)));
    side.bar = new QScrollBar(Qt::Vertical, this);
    side.bar->setObjectName(QStringLiteral("bytes%1ScrollBar").arg(PaneName(s)));
    side.strip = new EntropyStripView(this);
    side.strip->setObjectName(QStringLiteral("bytes%1Strip").arg(PaneName(s)));
    side.area = new PaneArea(this);
    side.area->setObjectName(QStringLiteral("bytes%1Area").arg(PaneName(s)));
    side.area->setFrameShape(QFrame::NoFrame);
    side.area->setWidgetResizable(true);
    side.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    side.area->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    side.area->setWidget(side.pane);
    const int column = 4 * static_cast<int>(IndexOf(s));
    grid->addWidget(side.legend, 0, column, 1, 3);
    grid->addWidget(side.area, 1, column);
    grid->addWidget(side.bar, 1, column + 1);
    grid->addWidget(side.strip, 1, column + 2);
    if (s == Pane::Source) grid->setColumnMinimumWidth(3, 10);
    connect(side.strip, &EntropyStripView::offsetPicked, this,
            [this, s](std::size_t offset) { ShowSideOffset(s, offset); });

    connect(side.pane, &HexPane::scrolled, this, [this, s](int rows) { ScrollSide(s, rows); });
    connect(side.pane, &HexPane::pagedTo, this, [this, s](bool end) {
      ScrollSide(
          s, end ? std::numeric_limits<std::ptrdiff_t>::max() / 32 : std::numeric_limits<std::ptrdiff_t>::min() / 32);
    });
    connect(side.pane, &HexPane::pressed, this, [this, s](std::size_t cell, bool extend) { PressAt(s, cell, extend); });
    connect(side.pane, &HexPane::dragged, this, [this, s](std::size_t cell) { DragTo(s, cell); });
    connect(side.pane, &HexPane::released, this, [this] {
      selecting_ = false;
      UpdateSelectionFigures();
      UpdateStatus();
    });
    connect(side.pane, &HexPane::resized, this, [this] { UpdateScrollBars(); });
    connect(side.bar, &QScrollBar::valueChanged, this, [this, s](int value) {
      if (updatingBars_) return;
      ScrollSide(s,
                 static_cast<std::ptrdiff_t>(value) - static_cast<std::ptrdiff_t>(sides_[IndexOf(s)].top / RowBytes()));
    });
  }
  body->addLayout(grid);
  inspector_ = new DataInspectorPanel(this);
  connect(inspector_, &DataInspectorPanel::recordLengthChanged, this, [this] { UpdateInspector(); });
  body->addWidget(inspector_);
  layout->addLayout(body, 1);
  BuildFindBar(layout);

  keyLegend_ = new QLabel(this);
  keyLegend_->setObjectName(QStringLiteral("bytesKeyLegend"));
  keyLegend_->setTextFormat(Qt::RichText);
  keyLegend_->setText(Swatch(HexColours::Differs(), QStringLiteral("differs")) + QStringLiteral(" ") +
                      Swatch(HexColours::Current(), QStringLiteral("current difference (F3, Shift+F3)")) +
                      QStringLiteral(" ") + Swatch(HexColours::Tag(), QStringLiteral("format tag")) +
                      QStringLiteral(" ") + Swatch(HexColours::CrcWord(), QStringLiteral("CRC word")) +
                      QStringLiteral(" ") + Swatch(palette().color(QPalette::Highlight), QStringLiteral("selection")));
  layout->addWidget(keyLegend_);
  stripLegend_ = new QLabel(this);
  stripLegend_->setObjectName(QStringLiteral("bytesStripLegend"));
  stripLegend_->setTextFormat(Qt::RichText);
  stripLegend_->hide();
  layout->addWidget(stripLegend_);
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("bytesStatus"));
  status_->setTextFormat(Qt::PlainText);
  selectionStatus_ = new QLabel(this);
  selectionStatus_->setObjectName(QStringLiteral("bytesSelection"));
  selectionStatus_->setTextFormat(Qt::PlainText);
  selectionStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(status_);
  layout->addWidget(selectionStatus_);

  BuildActions();
  layout->setMenuBar(findChild<QMenuBar*>(QStringLiteral("bytesMenuBar")));
  FitAreas();

  compareTimer_.setSingleShot(true);
  connect(&compareTimer_, &QTimer::timeout, this, [this] { CompareSlice(); });
  UpdateHeads();
  UpdateStatus();
}

void BytesWindow::BuildActions() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("bytesMenuBar"));
  auto add = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& keys, auto slot) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, slot);
    menu->addAction(action);
    addAction(action);
    return action;
  };
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  add(file, "bytesCompareWithFile", QStringLiteral("Compare With &File..."), QKeySequence(), [this] {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Compare With File"));
    if (!path.isEmpty()) CompareWithFile(path);
  });
  add(file, "bytesCompareWithTarget", QStringLiteral("Compare With &Target"), QKeySequence(),
      [this] { CompareWithTarget(); });
  QMenu* go = bar->addMenu(QStringLiteral("&Go"));
  add(go, "bytesNextDifference", QStringLiteral("&Next Difference"), QKeySequence(Qt::Key_F3),
      [this] { NextDifference(); });
  add(go, "bytesPreviousDifference", QStringLiteral("&Previous Difference"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
      [this] { PreviousDifference(); });
  go->addSeparator();
  add(go, "bytesGoToOffset", QStringLiteral("&Go to Offset..."), QKeySequence(Qt::CTRL | Qt::Key_G),
      [this] { AskGoToOffset(); });
  QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
  add(edit, "bytesCopyHex", QStringLiteral("Copy as &Hex"), QKeySequence(Qt::CTRL | Qt::Key_C),
      [this] { CopySelectionAsHex(); });
  add(edit, "bytesCopyRaw", QStringLiteral("Copy as &Raw Bytes"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
      [this] { CopySelectionAsRawBytes(); });
  edit->addSeparator();
  add(edit, "bytesFind", QStringLiteral("&Find... (Enter: next, Shift+Enter: previous)"),
      QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ShowFind(); });
  bookmarkMenu_ = bar->addMenu(QStringLiteral("&Bookmarks"));
  bookmarkMenu_->setObjectName(QStringLiteral("bytesBookmarks"));
  add(bookmarkMenu_, "bytesToggleBookmark", QStringLiteral("&Toggle Bookmark"), QKeySequence(Qt::CTRL | Qt::Key_B),
      [this] { ToggleBookmark(); });
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  lockAction_ = add(view, "bytesLockScrolling", QStringLiteral("&Lock Scrolling"), QKeySequence(Qt::CTRL | Qt::Key_L),
                    [this](bool checked) { SetScrollLocked(checked); });
  lockAction_->setCheckable(true);
  lockAction_->setChecked(locked_);
  add(view, "bytesTargetForward", QStringLiteral("Target &Forward One Byte"), QKeySequence(Qt::ALT | Qt::Key_Right),
      [this] { ShiftTarget(1); });
  add(view, "bytesTargetBack", QStringLiteral("Target &Back One Byte"), QKeySequence(Qt::ALT | Qt::Key_Left),
      [this] { ShiftTarget(-1); });
  add(view, "bytesAlign", QStringLiteral("&Align Target With Source"), QKeySequence(),
      [this] { ShiftTarget(static_cast<std::ptrdiff_t>(sides_[0].top) - static_cast<std::ptrdiff_t>(sides_[1].top)); });
  view->addSeparator();
  stripAction_ = add(view, "bytesStripAgainstSource", QStringLiteral("Target &Strip Against Source"), QKeySequence(),
                     [this](bool checked) { SetStripAgainstSource(checked); });
  stripAction_->setCheckable(true);
  stripAction_->setChecked(stripAgainstSource_);
  QMenu* widths = view->addMenu(QStringLiteral("&Row Width"));
  widths->setObjectName(QStringLiteral("bytesRowWidth"));
  auto* group = new QActionGroup(this);
  constexpr std::array<std::size_t, 3> kWidths = {8, 16, 32};
  for (std::size_t i = 0; i < kWidths.size(); ++i) {
    const std::size_t bytes = kWidths[i];
    const std::string name = "bytesRowWidth" + std::to_string(bytes);
    rowWidthActions_[i] = add(widths, name.c_str(), QStringLiteral("&%1 Bytes").arg(bytes), QKeySequence(),
                              [this, bytes] { SetRowBytes(bytes); });
  }
  rowWidthActions_[3] = add(widths, "bytesRowWidthDetected", QStringLiteral("&Detected Record Length"), QKeySequence(),
                            [this] { UseDetectedRowBytes(); });
  for (QAction* action : rowWidthActions_) {
    action->setCheckable(true);
    group->addAction(action);
  }
  connect(widths, &QMenu::aboutToShow, this, [this] {
    const auto detected = DetectedRowBytes();
    rowWidthActions_[3]->setText(detected ? QStringLiteral("&Detected Record Length (%1)")
                                                .arg(Plural(*detected, "byte", "bytes"))
                                          : QStringLiteral("&Detected Record Length (none)"));
  });
  CheckRowWidthAction();
}

void BytesWindow::CheckRowWidthAction() {
  for (std::size_t i = 0; i < 3; ++i)
    if (rowWidthActions_[i] != nullptr) rowWidthActions_[i]->setChecked(RowBytes() == (8u << i));
  if (rowWidthActions_[3] != nullptr && RowBytes() != 8 && RowBytes() != 16 && RowBytes() != 32)
    rowWidthActions_[3]->setChecked(true);
}

void BytesWindow::FitAreas() {
  // An area is as wide as its pane's rows, up to a share of the screen that
  // leaves room for the other side and the inspector; wider rows scroll sideways.
  const QScreen* screen = this->screen();
  const int screenWidth = screen != nullptr ? screen->availableGeometry().width() : 1920;
  for (Side& side : sides_) {
    const int rows = side.pane->minimumWidth();
    const int cap = std::max(side.pane->Metrics().Width(), (screenWidth - 720) / 2);
    const int bar = side.area->horizontalScrollBar()->sizeHint().height();
    side.area->setMinimumWidth(std::min(rows, cap));
    side.area->setMinimumHeight(side.pane->minimumHeight() + (rows > cap ? bar : 0));
  }
  // The inspector stands beside the panes where the screen has room for both,
  // else under them, so that the window never needs more than the screen's width.
  if (body_ == nullptr || inspector_ == nullptr) return;
  body_->setDirection(QBoxLayout::LeftToRight);
  body_->activate();
  const int margins = width() - (layout() != nullptr ? layout()->contentsRect().width() : width());
  const int beside = body_->minimumSize().width() + margins + 16;
  body_->setDirection(beside > screenWidth ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void BytesWindow::SetRowBytes(std::size_t bytes) {
  const HexRowLayout wanted(bytes);
  if (wanted == rowLayout_) return CheckRowWidthAction();
  // The Source keeps the row of its first shown byte, or its first paired byte
  // when the Target was moved back; a Target that was paired stays paired.
  const bool paired = static_cast<std::ptrdiff_t>(sides_[1].top) - static_cast<std::ptrdiff_t>(sides_[0].top) == shift_;
  rowLayout_ = wanted;
  const std::size_t sourceFirst = AlignedStart(Pane::Source);
  sides_[0].top = std::max(rowLayout_.RowStart(sides_[0].top), sides_[0].top == sourceFirst ? sourceFirst : 0);
  sides_[1].top = paired ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(sides_[0].top) + shift_)
                         : rowLayout_.RowStart(sides_[1].top);
  for (Side& side : sides_) side.pane->SetRowLayout(rowLayout_);
  FitAreas();
  if (isVisible() && !isMaximized() && !isFullScreen()) {
    // The window takes the width its rows now want, and stays on the screen.
    layout()->activate();
    const QRect free = screen()->availableGeometry();
    resize(std::min(std::max(sizeHint().width(), minimumWidth()), free.width()), height());
    const QRect frame = frameGeometry();
    if (frame.right() > free.right()) move(std::max(free.left(), x() - (frame.right() - free.right())), y());
  }
  for (const Pane s : kPanes) SetTop(s, sides_[IndexOf(s)].top);
  CheckRowWidthAction();
  UpdateScrollBars();
  Note(QStringLiteral("Rows of %1").arg(Plural(RowBytes(), "byte", "bytes")));
  for (const Side& side : sides_) side.pane->update();
}

std::optional<std::size_t> BytesWindow::DetectedRowBytes() {
  if (Busy() || Buffer(Pane::Source).empty()) return std::nullopt;
  const DetectReport report = DetectLayout(Buffer(Pane::Source));
  if (report.guesses.empty()) return std::nullopt;
  const std::size_t bytes = report.guesses.front().RecordBytes();
  if (bytes < kMinHexRowBytes || bytes > kMaxHexRowBytes) return std::nullopt;
  return bytes;
}

bool BytesWindow::UseDetectedRowBytes() {
  const auto bytes = DetectedRowBytes();
  if (!bytes) {
    CheckRowWidthAction();
    Note(Busy() ? QStringLiteral("A command is running: choose the row width again when it ends")
                : QStringLiteral("No record length detected in Source up to %1")
                      .arg(Plural(kMaxHexRowBytes, "byte", "bytes")));
    return false;
  }
  SetRowBytes(*bytes);
  return true;
}

void BytesWindow::ShowBeside(QWidget* beside) {
  if (!placed_ && beside != nullptr) {
    placed_ = true;
    FitAreas();
    if (layout() != nullptr) layout()->activate();
    const QRect frame = beside->frameGeometry();
    const QRect screen = beside->screen()->availableGeometry();
    // As large as its rows want, within the screen (less a title bar and borders).
    constexpr int kFrameAllowance = 40;
    const QSize wanted = sizeHint();
    resize(std::max(minimumWidth(), std::min(wanted.width(), screen.width() - kFrameAllowance / 4)),
           std::max(minimumHeight(), std::min(wanted.height(), screen.height() - kFrameAllowance)));
    // To the right of the window, else to its left; where neither has room the
    // window moves to the screen's left edge and the view stands to its right.
    const int width = frameGeometry().width() + 8;  // the frame is not known before the first show
    int x = frame.right() + 1;
    if (x + width > screen.right() + 1) {
      if (frame.left() - width >= screen.left()) {
        x = frame.left() - width;
      } else {
        beside->move(screen.left(), frame.top());
        x = std::max(screen.left(), std::min(screen.left() + frame.width(), screen.right() + 1 - width));
      }
    }
    move(x, std::max(screen.top(), std::min(frame.top(), screen.bottom() + 1 - height() - kFrameAllowance)));
  }
  show();
  raise();
  activateWindow();
}

// BuffersChanged does nothing while the window is hidden, so whatever changed in that time is
// picked up here.
void BytesWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Reload();
}

ByteSpan BytesWindow::Buffer(Pane side) const {
  if (side == Pane::Source) return state_.Source.View();
  return compareFile_ ? ByteSpan(*compareFile_) : state_.Target.View();
}

QString BytesWindow::SideName(Pane side) const {
  return side == Pane::Target && compareFile_ ? QStringLiteral("File %1").arg(compareName_) : PaneName(side);
}

std::size_t BytesWindow::Length(Pane side) const { return sides_[IndexOf(side)].length; }

std::size_t BytesWindow::AlignedStart(Pane side) const {
  const std::ptrdiff_t lead = side == Pane::Source ? -shift_ : shift_;
  return lead > 0 ? static_cast<std::size_t>(lead) : 0;
}

ByteSpan BytesWindow::Aligned(Pane side) const {
  const ByteSpan bytes = Buffer(side);
  return bytes.subspan(std::min(AlignedStart(side), bytes.size()));
}

void BytesWindow::BuffersChanged() {
  // A closed view reads nothing; it reloads when it is shown again.
  if (isVisible()) Reload();
}

void BytesWindow::Reload() {
  if (Busy()) {
    changePending_ = true;
    compareTimer_.start(30);
    return;
  }
  changePending_ = false;
  LoadBookmarks();
  // New content has no pairing yet: a shift holds only for the buffers it was made on.
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    const ByteSpan bytes = Buffer(s);
    if (bytes.data() != side.seenData || bytes.size() != side.length) shift_ = 0;
    side.seenData = bytes.data();
    side.length = bytes.size();
  }
  for (const Pane s : kPanes) SetTop(s, sides_[IndexOf(s)].top);
  const ByteSpan a = Aligned(Pane::Source), b = Aligned(Pane::Target);
  if (current_) {
    const auto again = zelvo::NextDifference(a, b, current_->offset);
    current_ = again && again->offset == current_->offset ? again : std::nullopt;
  }
  currentNumber_.reset();
  if (selection_.side.has_value()) {
    const std::size_t length = Length(*selection_.side);
    if (length == 0) {
      selection_ = {};
    } else {
      selection_.anchor = std::min(selection_.anchor, length - 1);
      selection_.cursor = std::min(selection_.cursor, length - 1);
    }
    UpdateSelectionFigures();
  }
  RestartComparison();
  UpdateHeads();
  UpdateStrips();
  UpdateScrollBars();
  UpdateStatus();
  UpdateInspector();
  for (const Side& side : sides_) side.pane->update();
}

void BytesWindow::UpdateStrips() {
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    const ByteSpan bytes = Buffer(s);
    side.strip->SetValues(WindowEntropies(bytes), bytes.size(), kEntropyWindow);
  }
  std::vector<WindowChange> changes;
  if (stripAgainstSource_)
    changes = WindowChanges(sides_[0].strip->Values(), Buffer(Pane::Source).size(), sides_[1].strip->Values(),
                            Buffer(Pane::Target).size(), kEntropyWindow);
  // The key names the right side's buffer: the Target, or the file compared in its place.
  stripLegend_->setText(
      QStringLiteral("%1 strip against Source, bits per Source byte: ").arg(SideName(Pane::Target).toHtmlEscaped()) +
      Swatch(EntropyStripView::ChangeColourOf(4), QStringLiteral("saves 4 or more")) + QStringLiteral(" ") +
      Swatch(EntropyStripView::ChangeColourOf(1), QStringLiteral("saves 1")) + QStringLiteral(" ") +
      Swatch(EntropyStripView::ChangeColourOf(0), QStringLiteral("no change")) + QStringLiteral(" ") +
      Swatch(EntropyStripView::ChangeColourOf(-1), QStringLiteral("costs 1")) + QStringLiteral(" ") +
      Swatch(EntropyStripView::ChangeColourOf(-4), QStringLiteral("costs 4 or more")) +
      QStringLiteral(" (exact values on hover)"));
  stripLegend_->setVisible(!changes.empty());
  sides_[1].strip->SetChanges(std::move(changes));
}

void BytesWindow::SetStripAgainstSource(bool on) {
  stripAgainstSource_ = on;
  if (stripAction_ != nullptr && stripAction_->isChecked() != on) stripAction_->setChecked(on);
  if (!Busy()) UpdateStrips();
}

QString BytesWindow::StripLegendText() const { return stripLegend_->isHidden() ? QString() : stripLegend_->text(); }

void BytesWindow::RestartComparison() {
  const ByteSpan a = Aligned(Pane::Source), b = Aligned(Pane::Target);
  scan_.Reset(a.size(), b.size());
  scanData_ = {a.data(), b.data()};
  for (Side& side : sides_) {
    side.checksum = 0;
    side.checksummed = 0;
  }
  compareTimer_.start(0);
}

void BytesWindow::CompareSlice() {
  if (Busy()) {
    compareTimer_.start(30);
    return;
  }
  const ByteSpan a = Aligned(Pane::Source), b = Aligned(Pane::Target);
  if (changePending_ || a.size() != scan_.LengthA() || b.size() != scan_.LengthB() || a.data() != scanData_[0] ||
      b.data() != scanData_[1]) {
    // A buffer changed without a word from the window: start over with it.
    Reload();
    return;
  }
  bool checksumsDone = true;
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    const ByteSpan bytes = Buffer(s);
    const std::size_t n = std::min(kSliceBytes, bytes.size() - side.checksummed);
    // Slices start at multiples of four, so their checksums XOR into the whole one.
    side.checksum ^= GetCRC(bytes.subspan(side.checksummed, n));
    side.checksummed += n;
    if (n > 0 && side.checksummed == bytes.size()) UpdateHeads();
    checksumsDone = checksumsDone && side.checksummed == bytes.size();
  }
  scan_.Continue(a, b, kSliceBytes);
  if (!scan_.Done() || !checksumsDone) compareTimer_.start(0);
  UpdateStatus();
}

void BytesWindow::FinishComparison() {
  if (Busy()) return;
  const ByteSpan a = Aligned(Pane::Source), b = Aligned(Pane::Target);
  if (a.size() != scan_.LengthA() || b.size() != scan_.LengthB() || a.data() != scanData_[0] ||
      b.data() != scanData_[1])
    Reload();
  while (compareTimer_.isActive() || changePending_) {
    compareTimer_.stop();
    CompareSlice();
    if (Busy()) break;
  }
}

void BytesWindow::UpdateHeads() {
  if (Busy()) return;
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    const ByteSpan bytes = Buffer(s);
    // Until the checksum is known, a CRC word is not claimed.
    side.head = RecognizeHead(bytes, side.checksummed == bytes.size() ? side.checksum : 1);
    QString rich =
        QStringLiteral("<b>%1</b>: %2").arg(SideName(s).toHtmlEscaped(), Plural(bytes.size(), "byte", "bytes"));
    if (side.head.crcWord)
      rich += QStringLiteral(" ") +
              Swatch(HexColours::CrcWord(),
                     QStringLiteral("CRC word ") + QString::fromStdString(CRCHex(side.head.crcValue)));
    if (side.head.crcWord && side.head.method == nullptr) rich += QStringLiteral(" no format tag");
    if (side.head.method != nullptr) {
      rich += QStringLiteral(" ") +
              Swatch(HexColours::Tag(),
                     QStringLiteral("format tag %1: %2")
                         .arg(TagBytes(side.head.method->Tag()),
                              QLatin1String(side.head.method->methodName.data(), side.head.method->methodName.size())));
    }
    side.legend->setText(rich);
    side.pane->update();
  }
}

QString BytesWindow::LegendText(Pane side) const {
  const Side& s = sides_[IndexOf(side)];
  QString text =
      QStringLiteral("%1: %2").arg(SideName(side), Plural(s.length, "byte", "bytes"));
  const std::string legend = s.head.Legend();
  if (!legend.empty()) text += QStringLiteral("; ") + QString::fromStdString(legend);
  return text;
}

std::size_t BytesWindow::MaxTop(Pane side, std::size_t top) const {
  const std::size_t length = locked_ ? std::max(Length(Pane::Source), Length(Pane::Target)) : Length(side);
  const auto visible = static_cast<std::size_t>(sides_[IndexOf(side)].pane->VisibleRows());
  // A side moved against the other by a few bytes keeps that shift.
  return LastTop(length, visible, RowBytes()) + top % RowBytes();
}

void BytesWindow::SetTop(Pane side, std::size_t top) { sides_[IndexOf(side)].top = std::min(top, MaxTop(side, top)); }

void BytesWindow::ScrollSide(Pane side, std::ptrdiff_t rows) {
  auto moved = [this](Pane s, std::ptrdiff_t delta) {
    const auto top = static_cast<std::ptrdiff_t>(sides_[IndexOf(s)].top);
    const std::ptrdiff_t wanted =
        delta < 0 && -delta > top ? top % static_cast<std::ptrdiff_t>(RowBytes()) : top + delta;
    const std::size_t before = sides_[IndexOf(s)].top;
    SetTop(s, static_cast<std::size_t>(wanted));
    return static_cast<std::ptrdiff_t>(sides_[IndexOf(s)].top) - static_cast<std::ptrdiff_t>(before);
  };
  const std::ptrdiff_t limit = std::numeric_limits<std::ptrdiff_t>::max() / 32;
  const std::ptrdiff_t delta = std::clamp(rows, -limit, limit) * static_cast<std::ptrdiff_t>(RowBytes());
  const std::ptrdiff_t done = moved(side, delta);
  if (locked_ && done != 0) moved(OtherPane(side), done);
  UpdateScrollBars();
  for (const Side& s : sides_) s.pane->update();
}

void BytesWindow::ShiftTarget(std::ptrdiff_t bytes) {
  Side& target = sides_[1];
  const auto top = static_cast<std::ptrdiff_t>(target.top);
  target.top = bytes < 0 && -bytes > top ? 0 : static_cast<std::size_t>(top + bytes);
  SetTop(Pane::Target, target.top);
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(target.top) - static_cast<std::ptrdiff_t>(sides_[0].top);
  if (shift != shift_) {
    // A new pairing: the counts, the current range and its number start over.
    shift_ = shift;
    current_.reset();
    currentNumber_.reset();
    note_.clear();
    if (!Busy()) RestartComparison();
  }
  UpdateScrollBars();
  UpdateStatus();
  for (const Side& s : sides_) s.pane->update();
}

void BytesWindow::SetScrollLocked(bool locked) {
  locked_ = locked;
  if (lockAction_ != nullptr && lockAction_->isChecked() != locked) lockAction_->setChecked(locked);
  for (const Pane s : kPanes) SetTop(s, sides_[IndexOf(s)].top);
  UpdateScrollBars();
  Note(locked ? QStringLiteral("Scrolling is locked: both sides move together")
              : QStringLiteral("Scrolling is free: each side moves on its own"));
}

void BytesWindow::UpdateScrollBars() {
  updatingBars_ = true;
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    const int visible = side.pane->VisibleRows();
    const auto maxRow = static_cast<int>(std::min<std::size_t>(MaxTop(s, 0) / RowBytes(), INT32_MAX));
    side.bar->setRange(0, maxRow);
    side.bar->setPageStep(visible);
    side.bar->setSingleStep(1);
    side.bar->setValue(static_cast<int>(std::min<std::size_t>(side.top / RowBytes(), INT32_MAX)));
    side.strip->SetShown(side.top, side.top + static_cast<std::size_t>(visible) * RowBytes());
  }
  updatingBars_ = false;
}

void BytesWindow::RefreshPages() {
  if (Busy()) return;
  for (const Pane s : kPanes) {
    Side& side = sides_[IndexOf(s)];
    const ByteSpan bytes = Buffer(s);
    if (bytes.size() != side.length) {
      // Changed without a word from the window: follow it.
      Reload();
      if (bytes.size() != side.length) return;
      return RefreshPages();
    }
    const std::size_t want = static_cast<std::size_t>(side.pane->VisibleRows() + 1) * RowBytes();
    const std::size_t n = side.top < bytes.size() ? std::min(want, bytes.size() - side.top) : 0;
    side.page.assign(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(side.top, bytes.size())),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(side.top, bytes.size()) + n));
    if (side.page.capacity() > 2 * want) side.page.shrink_to_fit();
    side.pageTop = side.top;
    side.pageValid = true;
  }
}

HexSideView BytesWindow::ViewOf(Pane side) {
  RefreshPages();
  const Side& own = sides_[IndexOf(side)];
  const Side& other = sides_[IndexOf(OtherPane(side))];
  HexSideView view;
  view.top = own.top;
  view.length = own.length;
  view.pageValid = own.pageValid && own.pageTop == own.top;
  if (view.pageValid) view.page = own.page;
  view.otherTop = other.top;
  view.otherLength = other.length;
  if (other.pageValid && other.pageTop == other.top) view.otherPage = other.page;
  view.head = own.head;
  view.layout = rowLayout_;
  if (current_) view.current = DiffRange{current_->offset + AlignedStart(side), current_->length};
  if (selection_.side == side) {
    view.selectionStart = selection_.Start();
    view.selectionEnd = selection_.End();
  }
  return view;
}

QString BytesWindow::RowText(Pane side, int row) {
  RefreshPages();
  const Side& s = sides_[IndexOf(side)];
  const std::size_t first = static_cast<std::size_t>(row) * RowBytes();
  if (!s.pageValid || first >= s.page.size()) return {};
  const ByteSpan page = s.page;
  return QString::fromStdString(
      FormatHexRow(s.top + first, page.subspan(first, std::min(RowBytes(), page.size() - first)), rowLayout_));
}

void BytesWindow::ShowRange(std::size_t offset) {
  const std::size_t row = rowLayout_.RowStart(offset);
  const auto visible = static_cast<std::size_t>(sides_[0].pane->VisibleRows());
  const auto pairedTop = [this](std::size_t sourceTop) {
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(sourceTop) + shift_);
  };
  const std::size_t sourceFirst = AlignedStart(Pane::Source);
  const bool shown = sides_[1].top == pairedTop(sides_[0].top) && (sides_[0].top % RowBytes() == 0 || sides_[0].top == sourceFirst) &&
                     row + RowBytes() > sides_[0].top && row < sides_[0].top + visible * RowBytes();
  if (!shown) {
    // Both sides show paired offsets (the same ones without a shift), the row
    // a third down the pane, also where the shorter buffer has ended.
    const std::size_t lead = visible / 3 * RowBytes();
    std::size_t top = std::min(row > lead ? row - lead : 0,
                               LastTop(std::max(Length(Pane::Source), Length(Pane::Target)), visible, RowBytes()));
    // Behind a Target moved back, the Source starts at its first paired byte.
    if (top < sourceFirst) top = sourceFirst;
    sides_[0].top = top;
    sides_[1].top = pairedTop(top);
  }
  UpdateScrollBars();
  for (const Side& s : sides_) s.pane->update();
}

bool BytesWindow::NextDifference() {
  if (Busy()) {
    Note(QStringLiteral("A command is running: the bytes are shown again when it ends"));
    return false;
  }
  FinishComparison();
  const std::size_t sourceFirst = AlignedStart(Pane::Source);
  const std::size_t from =
      current_ ? current_->offset + 1 : sides_[0].top > sourceFirst ? sides_[0].top - sourceFirst : 0;
  const auto range = zelvo::NextDifference(Aligned(Pane::Source), Aligned(Pane::Target), from);
  if (!range) {
    Note(current_ ? QStringLiteral("No difference after this one")
                  : QStringLiteral("No difference from offset %1 on").arg(HexOffset(from)));
    return false;
  }
  current_ = range;
  currentNumber_.reset();
  note_.clear();
  ShowRange(range->offset + AlignedStart(Pane::Source));
  UpdateStatus();
  return true;
}

bool BytesWindow::PreviousDifference() {
  if (Busy()) {
    Note(QStringLiteral("A command is running: the bytes are shown again when it ends"));
    return false;
  }
  FinishComparison();
  const std::size_t sourceFirst = AlignedStart(Pane::Source);
  const std::size_t before =
      current_ ? current_->offset : sides_[0].top > sourceFirst ? sides_[0].top - sourceFirst : 0;
  const auto range = zelvo::PreviousDifference(Aligned(Pane::Source), Aligned(Pane::Target), before);
  if (!range) {
    Note(current_ ? QStringLiteral("No difference before this one")
                  : QStringLiteral("No difference before offset %1").arg(HexOffset(before)));
    return false;
  }
  current_ = range;
  currentNumber_.reset();
  note_.clear();
  ShowRange(range->offset + AlignedStart(Pane::Source));
  UpdateStatus();
  return true;
}

bool BytesWindow::GoToOffset(std::size_t offset) {
  const std::size_t longer = std::max(Length(Pane::Source), Length(Pane::Target));
  if (offset >= longer) {
    Note(longer == 0 ? QStringLiteral("Both buffers are empty")
                     : QStringLiteral("Offset %1 is past the end: the longer buffer has %2")
                           .arg(HexOffset(offset), Plural(longer, "byte", "bytes")));
    return false;
  }
  note_.clear();
  ShowRange(offset);
  Select(offset < Length(Pane::Source) ? Pane::Source : Pane::Target, offset, offset + 1);
  return true;
}

// Returns an empty string on success, otherwise the refusal, which is shown in the window as well.
QString BytesWindow::GoToOffsetText(const QString& text) {
  const auto offset = ParseOffset(text.toStdString());
  if (!offset) {
    Note(QStringLiteral("Not an offset: \"%1\" (decimal, or hexadecimal as 0x1F, 1Fh or $1F)").arg(text));
    return note_;
  }
  if (!GoToOffset(static_cast<std::size_t>(*offset))) return note_;
  return {};
}

void BytesWindow::AskGoToOffset() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, QStringLiteral("Go to Offset"),
                                             QStringLiteral("Offset (decimal, or hexadecimal as 0x1F, 1Fh or $1F):"),
                                             QLineEdit::Normal, QString(), &ok);
  if (ok) GoToOffsetText(text);
}

void BytesWindow::PressAt(Pane side, std::size_t cell, bool extend) {
  const std::size_t length = Length(side);
  if (length == 0) return;
  const std::size_t offset = std::min(sides_[IndexOf(side)].top + cell, length - 1);
  if (!extend || selection_.side != side) selection_ = {side, offset, offset};
  selection_.cursor = offset;
  selecting_ = true;
  note_.clear();
  UpdateStatus();
  UpdateInspector();
  for (const Side& s : sides_) s.pane->update();
}

void BytesWindow::DragTo(Pane side, std::size_t cell) {
  if (selection_.side != side || Length(side) == 0) return;
  selection_.cursor = std::min(sides_[IndexOf(side)].top + cell, Length(side) - 1);
  UpdateStatus();
  UpdateInspector();
  sides_[IndexOf(side)].pane->update();
}

void BytesWindow::Select(Pane side, std::size_t start, std::size_t end) {
  const std::size_t length = Length(side);
  if (length == 0 || start >= end) {
    selection_ = {};
  } else {
    start = std::min(start, length - 1);
    end = std::min(end, length);
    selection_ = {side, start, std::max(start, end - 1)};
  }
  selecting_ = false;
  UpdateSelectionFigures();
  UpdateStatus();
  UpdateInspector();
  for (const Side& s : sides_) s.pane->update();
}

void BytesWindow::UpdateSelectionFigures() {
  selectionFigures_.clear();
  if (!selection_.side.has_value() || Busy()) return;
  const ByteSpan bytes = Buffer(*selection_.side);
  if (selection_.End() > bytes.size()) return;
  const ByteFigures figures = FiguresOf(bytes.subspan(selection_.Start(), selection_.End() - selection_.Start()));
  selectionFigures_ = QStringLiteral("%1 distinct byte values, order-0 entropy %2 bits per byte; CRC word %3, CRC-32 %4")
                          .arg(Grouped(static_cast<std::uint64_t>(figures.distinctValues)))
                          .arg(figures.entropy, 0, 'f', 3)
                          .arg(QString::fromStdString(CRCHex(figures.crcWord)))
                          .arg(QString::number(figures.crc32, 16).toUpper().rightJustified(8, QLatin1Char('0')));
}

QString BytesWindow::SelectionText() const {
  if (!note_.isEmpty()) return note_;
  if (!selection_.side.has_value()) return QStringLiteral("No selection: drag over bytes to select them, Shift+click to extend");
  const std::size_t start = selection_.Start();
  const std::size_t length = selection_.End() - start;
  QString text = QStringLiteral("%1 selection: offset %2 (%3), length %4, to %5")
                     .arg(PaneName(*selection_.side), HexOffset(start), Grouped(start),
                          Plural(length, "byte", "bytes"), HexOffset(selection_.End() - 1));
  if (!selecting_ && !selectionFigures_.isEmpty()) text += QStringLiteral("; ") + selectionFigures_;
  return text;
}

QString BytesWindow::StatusText() const {
  QString text;
  const std::size_t a = Length(Pane::Source), b = Length(Pane::Target);
  if (a == b)
    text = QStringLiteral("Same length");
  else
    text = QStringLiteral("Target is %1 %2")
               .arg(Plural(a > b ? a - b : b - a, "byte", "bytes"), QLatin1String(a > b ? "shorter" : "longer"));
  if (shift_ != 0)
    text += QStringLiteral("; Target shifted by %1%2 (Source byte n against Target byte n %1 %3)")
                .arg(QLatin1String(shift_ > 0 ? "+" : "-"))
                .arg(Plural(static_cast<std::uint64_t>(shift_ > 0 ? shift_ : -shift_), "byte", "bytes"))
                .arg(Grouped(static_cast<std::uint64_t>(shift_ > 0 ? shift_ : -shift_)));
  if (!scan_.Done()) {
    const std::size_t common = std::min(scan_.LengthA(), scan_.LengthB());
    const std::size_t percent = common == 0 ? 100 : scan_.Scanned() * 100 / common;
    return text + QStringLiteral("; comparing... %1%").arg(percent);
  }
  if (scan_.DifferingBytes() == 0) return text + QStringLiteral("; no differing bytes");
  text += QStringLiteral("; %1 in %2")
              .arg(Plural(scan_.DifferingBytes(), "differing byte", "differing bytes"),
                   Plural(scan_.Ranges(), "range", "ranges"));
  if (current_) {
    text += QStringLiteral("; difference ");
    if (currentNumber_) text += QStringLiteral("%1 of %2 ").arg(Grouped(*currentNumber_ + 1), Grouped(scan_.Ranges()));
    text += QStringLiteral("at %1 (%2), %3")
                .arg(HexOffset(current_->offset), Grouped(current_->offset), Plural(current_->length, "byte", "bytes"));
  }
  return text;
}

void BytesWindow::UpdateStatus() {
  if (current_ && !currentNumber_ && scan_.Done() && !Busy()) {
    const ByteSpan a = Aligned(Pane::Source), b = Aligned(Pane::Target);
    if (a.size() == scan_.LengthA() && b.size() == scan_.LengthB())
      currentNumber_ = scan_.RangeNumber(a, b, current_->offset);
  }
  status_->setText(StatusText());
  selectionStatus_->setText(SelectionText());
}

void BytesWindow::Note(const QString& text) {
  note_ = text;
  UpdateStatus();
}

std::optional<ByteSpan> BytesWindow::SelectedBytes(QString& refusal) const {
  if (Busy()) {
    refusal = QStringLiteral("A command is running: copy again when it ends");
    return std::nullopt;
  }
  if (!selection_.side.has_value()) {
    refusal = QStringLiteral("Nothing is selected: drag over bytes to select them");
    return std::nullopt;
  }
  const ByteSpan bytes = Buffer(*selection_.side);
  const std::size_t length = selection_.End() - selection_.Start();
  if (selection_.End() > bytes.size()) {
    refusal = QStringLiteral("The selection is no longer in the buffer");
    return std::nullopt;
  }
  if (length > kMaxOpenFileLength) {
    refusal = QStringLiteral("The selection has %1: at most %2 can be copied")
                  .arg(Plural(length, "byte", "bytes"), Plural(kMaxOpenFileLength, "byte", "bytes"));
    return std::nullopt;
  }
  return bytes.subspan(selection_.Start(), length);
}

void BytesWindow::CopySelectionAsHex() {
  QString refusal;
  const auto bytes = SelectedBytes(refusal);
  if (!bytes) return Note(refusal);
  QGuiApplication::clipboard()->setText(QString::fromLatin1(FormatHexBytes(*bytes)));
  Note(QStringLiteral("Copied %1 as hex").arg(Plural(bytes->size(), "byte", "bytes")));
}

void BytesWindow::CopySelectionAsRawBytes() {
  QString refusal;
  const auto bytes = SelectedBytes(refusal);
  if (!bytes) return Note(refusal);
  // The clipboard takes ownership of this object, so it is not deleted here.
  auto* mime = new QMimeData;
  // QByteArray copies the bytes, so the clipboard keeps them when the buffer changes later. They
  // are offered as binary data alone, without a text form.
  mime->setData(QStringLiteral("application/octet-stream"),
                QByteArray(reinterpret_cast<const char*>(bytes->data()), static_cast<qsizetype>(bytes->size())));
  QGuiApplication::clipboard()->setMimeData(mime);
  Note(QStringLiteral("Copied %1 as raw bytes").arg(Plural(bytes->size(), "byte", "bytes")));
}

}  // namespace zelvo

namespace zelvo {

void BytesWindow::BuildFindBar(QLayout* layout) {
  findBar_ = new QWidget(this);
  findBar_->setObjectName(QStringLiteral("bytesFindBar"));
  auto* row = new QHBoxLayout(findBar_);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("Find:"), findBar_));
  findField_ = new QLineEdit(findBar_);
  findField_->setObjectName(QStringLiteral("bytesFindText"));
  findField_->setPlaceholderText(QStringLiteral("hex bytes (DE AD BE EF) or text"));
  findField_->installEventFilter(this);
  row->addWidget(findField_, 1);
  findEncoding_ = new QComboBox(findBar_);
  findEncoding_->setObjectName(QStringLiteral("bytesFindEncoding"));
  // In the order of FindEncoding.
  findEncoding_->addItems({QStringLiteral("Hex"), QStringLiteral("ASCII"), QStringLiteral("UTF-8"),
                           QStringLiteral("UTF-16 LE"), QStringLiteral("UTF-16 BE")});
  row->addWidget(findEncoding_);
  row->addWidget(new QLabel(QStringLiteral("in"), findBar_));
  findSide_ = new QComboBox(findBar_);
  findSide_->setObjectName(QStringLiteral("bytesFindSide"));
  findSide_->addItems({PaneName(Pane::Source), PaneName(Pane::Target)});
  row->addWidget(findSide_);
  auto* previous = new QPushButton(QStringLiteral("&Previous"), findBar_);
  auto* next = new QPushButton(QStringLiteral("&Next"), findBar_);
  previous->setAutoDefault(false);
  next->setAutoDefault(false);
  connect(previous, &QPushButton::clicked, this, [this] { FindMatch(false); });
  connect(next, &QPushButton::clicked, this, [this] { FindMatch(true); });
  row->addWidget(previous);
  row->addWidget(next);
  findStatus_ = new QLabel(findBar_);
  findStatus_->setObjectName(QStringLiteral("bytesFindStatus"));
  row->addWidget(findStatus_);
  findBar_->hide();
  layout->addWidget(findBar_);
}

bool BytesWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == findField_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      FindMatch(!(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      findBar_->hide();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void BytesWindow::ShowFind() {
  findBar_->show();
  if (selection_.side.has_value()) findSide_->setCurrentIndex(static_cast<int>(IndexOf(*selection_.side)));
  findField_->setFocus(Qt::ShortcutFocusReason);
  findField_->selectAll();
}

void BytesWindow::SetFind(const QString& text, FindEncoding encoding, Pane side) {
  findField_->setText(text);
  findEncoding_->setCurrentIndex(static_cast<int>(encoding));
  findSide_->setCurrentIndex(static_cast<int>(IndexOf(side)));
}

bool BytesWindow::FindMatch(bool forward) {
  const auto refuse = [this](const QString& why) {
    findStatus_->setText(why);
    return false;
  };
  if (Busy()) return refuse(QStringLiteral("A command is running: find again when it ends"));
  std::string error;
  const auto pattern =
      FindPattern(findField_->text().toStdString(), static_cast<FindEncoding>(findEncoding_->currentIndex()), &error);
  if (!pattern) return refuse(QString::fromStdString(error));
  const Pane side = findSide_->currentIndex() == 0 ? Pane::Source : Pane::Target;
  const ByteSpan bytes = Buffer(side);
  const bool onSide = selection_.side == side;
  std::optional<std::size_t> hit;
  bool wrapped = false;
  if (forward) {
    const std::size_t from = onSide ? selection_.Start() + 1 : sides_[IndexOf(side)].top;
    hit = FindNext(bytes, *pattern, from);
    if (!hit && from > 0) {
      hit = FindNext(bytes, *pattern, 0);
      wrapped = hit.has_value();
    }
  } else {
    const std::size_t before = onSide ? selection_.Start() : sides_[IndexOf(side)].top;
    hit = FindPrevious(bytes, *pattern, before);
    if (!hit) {
      hit = FindPrevious(bytes, *pattern, bytes.size());
      wrapped = hit.has_value();
    }
  }
  if (!hit) return refuse(QStringLiteral("No match in %1").arg(SideName(side)));
  const std::size_t count = CountMatches(bytes, *pattern);
  ShowSideOffset(side, *hit);
  Select(side, *hit, *hit + pattern->size());
  findStatus_->setText(QStringLiteral("Match %1 of %2 at %3 in %4%5")
                           .arg(Grouped(MatchNumber(bytes, *pattern, *hit) + 1), Grouped(count), HexOffset(*hit),
                                SideName(side),
                                wrapped ? QLatin1String(forward ? " (from the start)" : " (from the end)")
                                        : QString()));
  return true;
}

QString BytesWindow::FindText() const { return findStatus_->text(); }

void BytesWindow::ShowSideOffset(Pane side, std::size_t offset) {
  if (offset >= Length(side)) return;
  note_.clear();
  // The Source offset paired with a Target offset, as the shift pairs them.
  const std::ptrdiff_t paired =
      side == Pane::Source ? static_cast<std::ptrdiff_t>(offset) : static_cast<std::ptrdiff_t>(offset) - shift_;
  ShowRange(paired > 0 ? static_cast<std::size_t>(paired) : 0);
  if (side == Pane::Target && sides_[1].top + static_cast<std::size_t>(sides_[1].pane->VisibleRows()) * RowBytes() <= offset) {
    // Past the Source's end the Target goes on alone.
    SetTop(Pane::Target, rowLayout_.RowStart(offset));
    UpdateScrollBars();
  }
  Select(side, offset, offset + 1);
}

std::optional<InspectedLayout> BytesWindow::LayoutOf(Pane side) {
  Side& s = sides_[IndexOf(side)];
  const ByteSpan bytes = Buffer(side);
  if (!s.layoutKnown || s.layoutData != bytes.data() || s.layoutLength != bytes.size()) {
    s.layout.reset();
    const DetectReport report = DetectLayout(bytes);
    if (!report.guesses.empty()) {
      const LayoutGuess& best = report.guesses.front();
      s.layout = InspectedLayout{best.width, best.bigEndian ? ByteOrder::Big : ByteOrder::Little, best.headerLength,
                                 best.reason};
    }
    s.layoutData = bytes.data();
    s.layoutLength = bytes.size();
    s.layoutKnown = true;
  }
  return s.layout;
}

void BytesWindow::UpdateInspector() {
  if (inspector_ == nullptr || Busy()) return;
  if (!selection_.side.has_value()) {
    inspector_->Show(QString(), ByteSpan(), std::nullopt, std::nullopt);
    return;
  }
  const Pane side = *selection_.side;
  // A selection is read from its first byte, as a match or a field starts there.
  inspector_->Show(SideName(side), Buffer(side), selection_.Start(), LayoutOf(side));
}

}  // namespace zelvo

namespace zelvo {

bool BytesWindow::CompareWithFile(const QString& path) {
  Bytes bytes;
  const FileStatus status = ReadFile(QFile::encodeName(path).toStdString(), bytes, SizeLimit());
  if (status.tooLong) {
    Note(QStringLiteral("%1 is longer than %2").arg(path, Plural(SizeLimit(), "byte", "bytes")));
    return false;
  }
  if (!status) {
    Note(QStringLiteral("%1 cannot be read: %2").arg(path, QString::fromStdString(status.message)));
    return false;
  }
  compareFile_ = std::move(bytes);
  compareName_ = QFileInfo(path).fileName();
  if (selection_.side == Pane::Target) selection_ = {};
  current_.reset();
  note_.clear();
  Reload();
  return true;
}

void BytesWindow::CompareWithTarget() {
  if (!compareFile_) return;
  compareFile_.reset();
  compareName_.clear();
  if (selection_.side == Pane::Target) selection_ = {};
  current_.reset();
  Reload();
}

}  // namespace zelvo

namespace zelvo {

namespace {

QString BookmarkKey(const std::string& file) {
  // Settings keys take no slashes: the path is kept hex-encoded.
  return QStringLiteral("bookmarks/") + QString::fromLatin1(QByteArray::fromStdString(file).toHex());
}

}  // namespace

void BytesWindow::LoadBookmarks() {
  if (state_.OriginalFileName == bookmarkFile_) return;
  bookmarkFile_ = state_.OriginalFileName;
  bookmarks_.clear();
  if (!bookmarkFile_.empty()) {
    for (const QString& entry : QSettings().value(BookmarkKey(bookmarkFile_)).toStringList()) {
      bool ok = false;
      const qulonglong offset = entry.mid(1).toULongLong(&ok);
      if (ok && (entry.startsWith(QLatin1Char('S')) || entry.startsWith(QLatin1Char('T'))))
        bookmarks_.push_back({entry.startsWith(QLatin1Char('S')) ? Pane::Source : Pane::Target, offset});
    }
  }
  FillBookmarkMenu();
}

void BytesWindow::SaveBookmarks() {
  if (bookmarkFile_.empty()) return;
  QStringList entries;
  for (const Bookmark& b : bookmarks_)
    entries << QStringLiteral("%1%2").arg(QLatin1Char(b.side == Pane::Source ? 'S' : 'T')).arg(b.offset);
  QSettings settings;
  if (entries.isEmpty())
    settings.remove(BookmarkKey(bookmarkFile_));
  else
    settings.setValue(BookmarkKey(bookmarkFile_), entries);
}

void BytesWindow::ToggleBookmark() {
  if (!selection_.side.has_value()) return Note(QStringLiteral("Nothing is selected: click a byte to bookmark it"));
  const Bookmark mark{*selection_.side, selection_.Start()};
  const auto found = std::find(bookmarks_.begin(), bookmarks_.end(), mark);
  if (found != bookmarks_.end()) {
    bookmarks_.erase(found);
    Note(QStringLiteral("Bookmark at %1 in %2 removed").arg(HexOffset(mark.offset), PaneName(mark.side)));
  } else {
    bookmarks_.push_back(mark);
    std::sort(bookmarks_.begin(), bookmarks_.end(), [](const Bookmark& a, const Bookmark& b) {
      return std::pair(IndexOf(a.side), a.offset) < std::pair(IndexOf(b.side), b.offset);
    });
    Note(QStringLiteral("Bookmark at %1 in %2").arg(HexOffset(mark.offset), PaneName(mark.side)));
  }
  SaveBookmarks();
  FillBookmarkMenu();
}

void BytesWindow::GoToBookmark(std::size_t index) {
  if (index >= bookmarks_.size()) return;
  const Bookmark mark = bookmarks_[index];
  if (mark.offset >= Length(mark.side))
    return Note(QStringLiteral("Bookmark at %1 is past the end of %2").arg(HexOffset(mark.offset), PaneName(mark.side)));
  ShowSideOffset(mark.side, mark.offset);
}

void BytesWindow::FillBookmarkMenu() {
  if (bookmarkMenu_ == nullptr) return;
  // The first item, Toggle Bookmark, stays; the list after it is made anew.
  const QList<QAction*> items = bookmarkMenu_->actions();
  for (qsizetype i = 1; i < items.size(); ++i) {
    bookmarkMenu_->removeAction(items[i]);
    delete items[i];
  }
  if (!bookmarks_.empty()) bookmarkMenu_->addSeparator();
  for (std::size_t i = 0; i < bookmarks_.size(); ++i) {
    const Bookmark& b = bookmarks_[i];
    auto* go = bookmarkMenu_->addAction(QStringLiteral("%1 %2 (%3)").arg(PaneName(b.side), HexOffset(b.offset), Grouped(b.offset)),
                                        this, [this, i] { GoToBookmark(i); });
    go->setObjectName(QStringLiteral("bytesBookmark%1").arg(i + 1));
  }
}

}  // namespace zelvo
