#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QShowEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <utility>

#include "workbench/DigitGrouping.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/TagChain.h"
#include "ui/AboutWindow.h"
#include "ui/BytesWindow.h"
#include "ui/ExploreWindow.h"
#include "ui/Fonts.h"
#include "ui/FrequencyGraph.h"
#include "ui/HelpWindow.h"
#include "ui/StatisticsList.h"

namespace zelvo {

namespace {

// The classic size of the window: 11880 x 8310 twips.
constexpr int kWindowWidth = 792;
constexpr int kWindowHeight = 554;

// The classic layout in pixels, as the window places it at its classic size.
// Controls of the lower pane stand kPaneOffset below their upper twins.
constexpr int kPaneOffset = 256;         // 3840 twips
constexpr int kHeaderTop = 16;           // 240
constexpr int kGraphTop = 40;            // 600
constexpr int kGraphLeft = 112;          // 1680
constexpr int kGraphWidth = 345;         // 5175
constexpr int kGraphHeight = 201;        // 3015
constexpr int kListHeight = 197;         // 2955
constexpr int kGraphToLists = 23;        // 6855 .. 7200
constexpr int kAsciiListWidth = 113;     // 1695
constexpr int kSortedListWidth = 185;    // 2775
constexpr int kListGap = 7;              // 8895 .. 9000
constexpr int kRightMargin = 7;
constexpr int kClassicHeight = 514;      // down to the lower ruler, 7695 twips, and one pixel
constexpr int kMinGraphHeight = 120;
constexpr int kMinGraphWidth = 256;      // one pixel per byte value

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(SansFont(9.75, true));
  label->setAlignment(align);
  label->setTextFormat(Qt::PlainText);
  return label;
}

// The width a label needs for its whole text (each line of it).
int TextWidth(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  int widest = 0;
  for (const QString& line : label->text().split(QLatin1Char('\n')))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest + 2;
}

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

QString Indexed(const char* name, int index) { return QStringLiteral("%1(%2)").arg(QLatin1String(name)).arg(index); }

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

QString WithoutAccessKeys(const std::string& caption) {
  QString text;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) {
      ++i;
      text += QLatin1Char(caption[i]);
      continue;
    }
    text += QLatin1Char(caption[i]);
  }
  return text.trimmed();
}

QString FileNameOf(const std::string& path) {
  return QString::fromStdString(std::filesystem::path(path).filename().string());
}

QString Seconds(std::chrono::steady_clock::duration elapsed) {
  return QString::number(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + QStringLiteral(" s");
}

}  // namespace

PaneFigures CountPaneFigures(const ByteString& buffer, std::int32_t originalSize, const ProgressFn& progress) {
  PaneFigures figures;
  figures.stats = CountContentFrequency(buffer.View(), progress);
  figures.length = buffer.Length();
  figures.originalSize = originalSize;
  figures.entropy = OrderZeroEntropy(figures.stats);
  figures.tagChain = DescribeTagChain(PeekTagChain(buffer.View()));
  return figures;
}

QSize OpeningSize(QSize classic, QSize minimum, QRect available, QMargins frame) {
  const QSize room(available.width() - frame.left() - frame.right(), available.height() - frame.top() - frame.bottom());
  return classic.boundedTo(room).expandedTo(minimum);
}

QString CommandName(const MenuNode& item) {
  if (item.command == MenuCommand::Encode || item.command == MenuCommand::Decode) {
    if (const MethodRow* row = item.method)
      return QString::fromStdString(std::string(row->methodName)) + QLatin1Char(' ') + WithoutAccessKeys(item.caption);
  }
  if (item.name.starts_with("mnuCRC")) return QStringLiteral("CRC32 ") + WithoutAccessKeys(item.caption);
  return WithoutAccessKeys(item.caption);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), port_(*this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowIcon(WorkbenchIcon());
  setAcceptDrops(true);
  BuildPanes();
  BuildMenus();
  BuildStatusBar();
  // Load step: the caption with the version.
  setWindowTitle(QString::fromStdString(BaseCaption()));
  // The classic size is where the window opens; it can grow, and shrink to fit a
  // 640 x 512 screen (1280 x 1024 at twice the scale), scrolling the panes.
  setMinimumSize(560, 400);
  resize(kWindowWidth, kWindowHeight);
  port_.SetDialogFolder(QSettings().value(QStringLiteral("dialogFolder")).toString());
  SetGraphScale(QSettings().value(QStringLiteral("logarithmicGraph"), false).toBool() ? GraphScale::Logarithmic
                                                                                      : GraphScale::Linear);
  FillRecentMenu();
  // The panes stand in their places before the window is first shown.
  if (layout() != nullptr) layout()->activate();
  LayoutPanes();
}

MainWindow::~MainWindow() {
  if (worker_.joinable()) {
    if (job_) job_->cancel = true;
    port_.Shutdown();
    worker_.join();
  }
  delete bytes_;
  delete ownAbout_;
}

void MainWindow::BuildPanes() {
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("MainWindowScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  client_ = new QWidget();
  client_->setObjectName(QStringLiteral("MainWindowClient"));
  scroll_->setWidget(client_);
  setCentralWidget(scroll_);
  client_->installEventFilter(this);
  QWidget* central = client_;

  const QFont listFont = SansFont(8.25, false);
  const int column = QFontMetrics(listFont).horizontalAdvance(QStringLiteral("ASCII")) +
                     QFontMetrics(listFont).horizontalAdvance(QStringLiteral("00"));
  for (int pane = 0; pane < 2; ++pane) {
    Pane& p = panes_[static_cast<std::size_t>(pane)];
    p.label1 = MakeLabel(central, Indexed("Label1", pane), pane == 0 ? QStringLiteral("Source:") : QStringLiteral("Target:"));
    p.lblLength = MakeLabel(central, Indexed("lblLength", pane), QStringLiteral("[0 = 0%]"));
    p.label3 = MakeLabel(central, Indexed("Label3", pane), QStringLiteral("Sort by ASCII"));
    p.label4 = MakeLabel(central, Indexed("Label4", pane), QStringLiteral("Sort by Frequent"));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    p.lblHighest = MakeLabel(central, Indexed("lblHighest", pane), QStringLiteral("Highest"), right);
    p.lblMiddle = MakeLabel(central, Indexed("lblMiddle", pane), QStringLiteral("Middle"), right);
    p.lblLowest = MakeLabel(central, Indexed("lblLowest", pane), QStringLiteral("Lowest"), right);
    p.label2 = new RulerLabel(QString::fromLatin1(kRulerText), central);
    p.label2->setObjectName(Indexed("Label2", pane));
    p.label2->setFont(SansFont(9.75, true));

    p.picGraphic = new FrequencyGraph(central);
    p.picGraphic->setObjectName(Indexed("picGraphic", pane));
    connect(p.picGraphic, &FrequencyGraph::scaleChosen, this, &MainWindow::SetGraphScale);

    auto makeList = [&](const char* name) {
      auto* list = new StatisticsList(column, central);
      list->setObjectName(Indexed(name, pane));
      list->setFont(listFont);
      return list;
    };
    p.listASCII = makeList("listASCII");
    p.listSortedFreq = makeList("listSortedFreq");

    p.line1 = new QFrame(central);
    p.line1->setObjectName(Indexed("Line1", pane));
    p.line1->setFrameShape(QFrame::HLine);
    p.line1->setFrameShadow(QFrame::Sunken);

    auto* info = new InfoLabel(central);
    info->setObjectName(Indexed("lblInfo", pane));
    info->setFont(SansFont(8.25, false));
    p.info = info;
  }
  // lblFreq: element 1 stands in the upper pane, element 0 in the lower one.
  for (int element = 0; element < 2; ++element)
    lblFreq_[static_cast<std::size_t>(element)] =
        MakeLabel(central, Indexed("lblFreq", element), VerticalFrequent(), Qt::AlignHCenter | Qt::AlignTop);
  label5_ = MakeLabel(central, QStringLiteral("Label5"), QStringLiteral("Elapsed(seconds):"));
  lblElapsedTime_ = MakeLabel(central, QStringLiteral("lblElapsedTime"), QStringLiteral("0"));
  for (int pane = 0; pane < 2; ++pane) UpdateInfo(pane);
}

void MainWindow::LayoutPanes() {
  if (client_ == nullptr) return;
  // Heights: the classic layout needs kClassicHeight pixels; what the window has
  // more or less is shared by the two panes' graphs and lists.
  // A graph is never shorter than the word "Frequent" that reads down beside it.
  const int freqHeight = std::max(137, QFontMetrics(lblFreq_[0]->font()).lineSpacing() * 8 + 2);
  const int minHeight = kClassicHeight - 2 * (kGraphHeight - std::max(kMinGraphHeight, freqHeight));
  // Before the window is first shown its parts have no sizes yet: the panes get
  // what the window will give them.
  QSize room = client_->size();
  if (!isVisible()) {
    const int bars = (menuBar() != nullptr ? menuBar()->sizeHint().height() : 0) +
                     (statusBar() != nullptr ? statusBar()->sizeHint().height() : 0);
    room = QSize(this->width(), this->height() - bars);
  }
  const int height = std::max(room.height(), minHeight);
  const int half = (height - kClassicHeight) / 2;
  const int paneOffset = kPaneOffset + half;
  const int graphHeight = kGraphHeight + half;
  const int listHeight = kListHeight + half;

  // Widths: each label as wide as its whole text needs, at least its classic width.
  const auto& up = panes_[0];
  const auto& low = panes_[1];
  int countWidth = 57;
  for (const Pane& p : panes_)
    for (const QLabel* label : {p.lblHighest, p.lblMiddle, p.lblLowest}) countWidth = std::max(countWidth, TextWidth(label));
  int freqWidth = 9;
  for (const QLabel* label : lblFreq_) freqWidth = std::max(freqWidth, TextWidth(label));
  const int freqRight = 16 + freqWidth;
  const int countRight = std::max(105, freqRight + 4 + countWidth);
  const int graphLeft = std::max(kGraphLeft, countRight + 7);

  int asciiWidth = kAsciiListWidth;
  int sortedWidth = kSortedListWidth;
  for (const Pane& p : panes_) {
    QStringList ascii;
    QStringList sorted;
    for (int i = 0; i < p.listASCII->count(); ++i) ascii << p.listASCII->item(i)->text();
    for (int i = 0; i < p.listSortedFreq->count(); ++i) sorted << p.listSortedFreq->item(i)->text();
    asciiWidth = std::max(asciiWidth, p.listASCII->WidthFor(ascii));
    sortedWidth = std::max(sortedWidth, p.listSortedFreq->WidthFor(sorted));
  }
  asciiWidth = std::max(asciiWidth, std::max(TextWidth(up.label3), TextWidth(low.label3)));
  sortedWidth = std::max(sortedWidth, std::max(TextWidth(up.label4), TextWidth(low.label4)));

  // The header rows: the caption, the length, and in the lower pane the elapsed time.
  std::array<int, 2> lengthRight{};
  for (int pane = 0; pane < 2; ++pane)
    lengthRight[static_cast<std::size_t>(pane)] = 72 + std::max(169, TextWidth(panes_[static_cast<std::size_t>(pane)].lblLength));
  const int label5Left = std::max(264, lengthRight[1] + 6);
  const int label5Width = std::max(129, TextWidth(label5_));
  const int elapsedLeft = std::max(400, label5Left + label5Width + 4);
  const int elapsedWidth = TextWidth(lblElapsedTime_);
  const int headerEnd = std::max(lengthRight[0], elapsedLeft + elapsedWidth) + 6;

  const int listsWidth = asciiWidth + kListGap + sortedWidth + kRightMargin;
  const int fixedWidth = graphLeft + kGraphToLists + listsWidth;
  const int minWidth = std::max(fixedWidth + kMinGraphWidth, headerEnd + listsWidth);
  const int width = std::max(room.width(), minWidth);
  int graphWidth = kGraphWidth;
  const int extra = width - (fixedWidth + kGraphWidth);
  if (extra >= 0) {
    // The graph takes two thirds of the extra width, the lists a sixth each.
    graphWidth += extra * 2 / 3;
    asciiWidth += extra / 6;
    sortedWidth += extra - extra * 2 / 3 - extra / 6;
  } else {
    graphWidth = std::max(kMinGraphWidth, kGraphWidth + extra);
  }
  const int listsLeft = std::max(graphLeft + graphWidth + kGraphToLists, headerEnd);
  const int sortedLeft = listsLeft + asciiWidth + kListGap;
  const int contentWidth = std::max(width, sortedLeft + sortedWidth + kRightMargin);

  client_->setMinimumSize(minWidth, minHeight);

  const int rowHeight = std::max(17, QFontMetrics(up.lblLength->font()).height() + 2);
  for (int pane = 0; pane < 2; ++pane) {
    Pane& p = panes_[static_cast<std::size_t>(pane)];
    const int top = pane * paneOffset;
    const int header = top + kHeaderTop;
    const int graphTop = top + kGraphTop;
    p.label1->setGeometry(8, header, std::max(57, TextWidth(p.label1)), rowHeight);
    p.lblLength->setGeometry(72, header, lengthRight[static_cast<std::size_t>(pane)] - 72, rowHeight);
    p.label3->setGeometry(listsLeft, header, asciiWidth, rowHeight);
    p.label4->setGeometry(sortedLeft, header, sortedWidth, rowHeight);
    const int countHeight = std::max(25, rowHeight);
    p.lblHighest->setGeometry(countRight - countWidth, graphTop, countWidth, countHeight);
    p.lblMiddle->setGeometry(countRight - countWidth, graphTop + graphHeight * 88 / kGraphHeight, countWidth, countHeight);
    p.lblLowest->setGeometry(countRight - countWidth, graphTop + graphHeight - 17, countWidth, countHeight);
    p.picGraphic->setGeometry(graphLeft, graphTop, graphWidth, graphHeight);
    p.label2->setGeometry(graphLeft - 8, graphTop + graphHeight - 1, graphWidth + 24, rowHeight);
    p.listASCII->setGeometry(listsLeft, graphTop, asciiWidth, listHeight);
    p.listSortedFreq->setGeometry(sortedLeft, graphTop, sortedWidth, listHeight);
    p.info->setGeometry(listsLeft, graphTop + listHeight + 2, sortedLeft + sortedWidth - listsLeft,
                        QFontMetrics(p.info->font()).height() + 2);
    p.line1->setGeometry(0, pane == 0 ? paneOffset + 8 : 0, contentWidth, 2);
    QLabel* freq = lblFreq_[pane == 0 ? 1 : 0];
    freq->setGeometry(16, graphTop + std::clamp(graphHeight - freqHeight, 0, 16), freqWidth, freqHeight);
  }
  label5_->setGeometry(label5Left, paneOffset + kHeaderTop, label5Width, rowHeight);
  lblElapsedTime_->setGeometry(elapsedLeft, paneOffset + kHeaderTop, elapsedWidth, rowHeight);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) LayoutPanes();
  if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() &&
      !openWhenShown_.isEmpty()) {
    // After the exposure has been handled: the window stands where it is shown.
    QTimer::singleShot(0, this, [this, path = std::exchange(openWhenShown_, QString())] { OpenFile(path); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainWindowMenuBar"));
  for (const MenuNode& node : MenuBarModel()) AddMenuNode(bar, node);
}

void MainWindow::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("MainWindowStatusBar"));
  QFont small = SansFont(8.25, false);
  bar->setFont(small);
  statusText_ = new QLabel(bar);
  statusText_->setObjectName(QStringLiteral("lblStatus"));
  statusText_->setFont(small);
  bar->addWidget(statusText_, 1);
  progress_ = new QProgressBar(bar);
  progress_->setObjectName(QStringLiteral("prgCommand"));
  progress_->setTextVisible(false);
  progress_->setFixedSize(140, QFontMetrics(small).height() - 2);
  progress_->hide();
  bar->addPermanentWidget(progress_);
  cancelButton_ = new QToolButton(bar);
  cancelButton_->setObjectName(QStringLiteral("cmdCancel"));
  cancelButton_->setText(QStringLiteral("Cancel"));
  cancelButton_->setFont(small);
  cancelButton_->setAutoRaise(true);
  cancelButton_->setFixedHeight(QFontMetrics(small).height() + 2);
  cancelButton_->hide();
  connect(cancelButton_, &QToolButton::clicked, this, &MainWindow::CancelCommand);
  bar->addPermanentWidget(cancelButton_);

  auto* escape = new QAction(this);
  escape->setObjectName(QStringLiteral("actCancelCommand"));
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  connect(escape, &QAction::triggered, this, &MainWindow::CancelCommand);
  addAction(escape);

  statusTimer_ = new QTimer(this);
  statusTimer_->setInterval(100);
  connect(statusTimer_, &QTimer::timeout, this, &MainWindow::UpdateStatus);
}

void MainWindow::AddMenuNode(QWidget* parentMenu, const MenuNode& node) {
  const QString name = QString::fromStdString(node.name);
  const QString caption = QString::fromStdString(node.caption);
  switch (node.kind) {
    case MenuNode::Kind::Menu: {
      auto* menu = new QMenu(caption, parentMenu);
      menu->setObjectName(name);
      menu->menuAction()->setObjectName(name);
      // A disabled submenu cannot be opened: its action is what opens it.
      menu->menuAction()->setEnabled(node.enabled);
      menu->setEnabled(node.enabled);
      parentMenu->addAction(menu->menuAction());
      menus_[node.name] = menu;
      actions_[node.name] = menu->menuAction();
      for (const MenuNode& child : node.children) AddMenuNode(menu, child);
      break;
    }
    case MenuNode::Kind::Separator: {
      auto* separator = new QAction(parentMenu);
      separator->setSeparator(true);
      separator->setObjectName(name);
      parentMenu->addAction(separator);
      actions_[node.name] = separator;
      break;
    }
    case MenuNode::Kind::Item: {
      auto* action = new QAction(caption, parentMenu);
      action->setObjectName(name);
      if (!node.shortcut.empty()) {
        action->setShortcut(QKeySequence(QString::fromStdString(node.shortcut), QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
      }
      action->setEnabled(node.enabled);
      parentMenu->addAction(action);
      // Shortcuts of items inside menus work only when the window knows them too.
      addAction(action);
      actions_[node.name] = action;
      if (node.command != MenuCommand::None)
        connect(action, &QAction::triggered, this, [this, &node] { RunCommand(node); });
      break;
    }
  }
}

bool MainWindow::RunCommand(const MenuNode& item) {
  switch (item.command) {
    case MenuCommand::None:
      return true;
    case MenuCommand::Exit:
      // A close request, also while a command runs: closing asks what to do.
      close();
      return true;
    case MenuCommand::Explore:
      // The Explore window works on its own copy of the Source; it copies it only
      // when a run starts and no command is running.
      Explore()->show();
      Explore()->raise();
      Explore()->activateWindow();
      return true;
    case MenuCommand::Help:
    case MenuCommand::About:
      if (busy_) {
        RefuseBusy();
        return false;
      }
      if (item.command == MenuCommand::About)
        About()->exec();
      else
        Help()->exec();
      return true;
    case MenuCommand::ViewBytes:
    case MenuCommand::NextDifference:
    case MenuCommand::PreviousDifference:
      // The view reads no buffer while a command runs; it says so itself.
      BytesView()->ShowBeside(this);
      if (item.command == MenuCommand::NextDifference) return bytes_->NextDifference();
      if (item.command == MenuCommand::PreviousDifference) return bytes_->PreviousDifference();
      return true;
    default:
      break;
  }
  const MenuNode* node = &item;
  return StartCommand(
      CommandName(item), [this, node] { return RunMenuCommandWithOutcome(*node, state_, port_); },
      [this, node](const CommandOutcome& outcome) {
        NoteOrigins(*node, outcome, job_->cancel && !outcome.done);
        if (outcome.done && (node->command == MenuCommand::Open || node->command == MenuCommand::Restore))
          AddRecentFile(QString::fromStdString(state_.OriginalFileName));
      });
}

bool MainWindow::OpenFile(const QString& path) {
  const MenuNode* open = FindMenuNode("mnuFileOpen");
  const std::string name = QFile::encodeName(path).toStdString();
  return StartCommand(
      QStringLiteral("Open"),
      [this, name] {
        CommandOutcome outcome;
        outcome.done = OpenFilePath(state_, port_, name);
        return outcome;
      },
      [this, open](const CommandOutcome& outcome) {
        NoteOrigins(*open, outcome, job_->cancel && !outcome.done);
        if (outcome.done) AddRecentFile(QString::fromStdString(state_.OriginalFileName));
      });
}

void MainWindow::OpenFileWhenShown(const QString& path) {
  QWindow* window = windowHandle();
  if (window != nullptr && window->isExposed()) {
    OpenFile(path);
    return;
  }
  openWhenShown_ = path;
  if (window != nullptr) window->installEventFilter(this);
}

bool MainWindow::StartCommand(const QString& name, std::function<CommandOutcome()> work,
                              std::function<void(const CommandOutcome&)> finished) {
  // One command at a time: the buffers belong to the command that runs.
  if (busy_) {
    RefuseBusy();
    return false;
  }
  busy_ = true;
  job_ = std::make_shared<CommandJob>(name);
  port_.SetJob(job_);
  refusedUntil_ = {};
  progress_->setRange(0, 0);
  progress_->show();
  cancelButton_->show();
  cancelButton_->setEnabled(true);
  UpdateStatus();
  statusTimer_->start();
  worker_ = std::thread([this, work = std::move(work), finished = std::move(finished)] {
    CommandOutcome outcome;
    QString error;
    try {
      outcome = work();
    } catch (const std::exception& e) {
      error = QString::fromLocal8Bit(e.what());
    }
    QMetaObject::invokeMethod(
        this, [this, outcome, error, finished] { FinishCommand(outcome, error, finished); }, Qt::QueuedConnection);
  });
  return true;
}

void MainWindow::FinishCommand(const CommandOutcome& outcome, const QString& error,
                               const std::function<void(const CommandOutcome&)>& finished) {
  if (worker_.joinable()) worker_.join();
  const bool cancelled = job_->cancel && !outcome.done;
  const auto elapsed = job_->Now() - job_->started;
  if (error.isEmpty()) finished(outcome);
  const QString name = job_->name;
  port_.SetJob(nullptr);
  busy_ = false;
  statusTimer_->stop();
  progress_->hide();
  cancelButton_->hide();
  if (cancelled)
    lastStatus_ = name + QStringLiteral(" cancelled \u2014 the buffers are as they were");
  else
    lastStatus_ = name + QStringLiteral(" \u2014 ") +
                  QString::number(std::chrono::duration<double>(elapsed).count(), 'f', 1) + QStringLiteral(" s");
  statusText_->setText(lastStatus_);
  job_.reset();
  if (!error.isEmpty())
    port_.ShowMessage({"The command could not be completed: " + error.toStdString(), "Zelvo", MessageIcon::Critical,
                       MessageButtons::Ok});
  emit commandFinished();
  if (exitAfterCommand_) {
    exitAfterCommand_ = false;
    exitConfirmed_ = true;
    close();
  }
}

void MainWindow::NoteOrigins(const MenuNode& item, const CommandOutcome& outcome, bool cancelled) {
  auto still = [this](int pane) {
    const QString& content = origins_[static_cast<std::size_t>(pane)].content;
    return content.isEmpty() ? QStringLiteral("empty") : content;
  };
  auto changed = [this](int pane, const QString& content) {
    origins_[static_cast<std::size_t>(pane)].content = content;
    origins_[static_cast<std::size_t>(pane)].note.clear();
    UpdateInfo(pane);
    emit buffersChanged(pane);
  };
  auto unchanged = [&](int pane, const char* why) {
    origins_[static_cast<std::size_t>(pane)].note = QStringLiteral("%1: %2 unchanged (still %3)")
                                                         .arg(QLatin1String(why))
                                                         .arg(pane == 0 ? QStringLiteral("Source") : QStringLiteral("Target"))
                                                         .arg(still(pane));
    UpdateInfo(pane);
  };
  const QString file = FileNameOf(state_.OriginalFileName);
  switch (item.command) {
    case MenuCommand::Open:
    case MenuCommand::Restore:
      if (outcome.done)
        changed(0, (item.command == MenuCommand::Open ? QStringLiteral("opened from ") : QStringLiteral("restored from ")) + file);
      else if (cancelled)
        unchanged(0, "cancelled");
      break;
    case MenuCommand::Replace:
      if (outcome.done) changed(0, QStringLiteral("copied from Target (%1)").arg(still(1)));
      break;
    case MenuCommand::AutoDecode:
      if (outcome.done)
        changed(1, QStringLiteral("Auto Decode: %1 step%2").arg(outcome.decodeSteps).arg(outcome.decodeSteps == 1 ? "" : "s"));
      else if (cancelled)
        unchanged(1, "cancelled");
      break;
    case MenuCommand::Encode:
    case MenuCommand::Decode:
    case MenuCommand::CRCAdd:
    case MenuCommand::CRCRemove:
      if (outcome.done)
        changed(1, CommandName(item) + QStringLiteral(" of Source"));
      else
        unchanged(1, cancelled ? "cancelled" : "refused");
      break;
    default:
      break;
  }
}

void MainWindow::UpdateInfo(int pane) {
  const Origin& o = origins_[static_cast<std::size_t>(pane)];
  QStringList parts;
  parts << (!o.note.isEmpty() ? o.note : !o.content.isEmpty() ? o.content : QStringLiteral("empty"));
  if (!o.tags.isEmpty()) parts << o.tags;
  if (!o.entropy.isEmpty()) parts << o.entropy;
  static_cast<InfoLabel*>(panes_[static_cast<std::size_t>(pane)].info)->SetFullText(parts.join(QStringLiteral(" \u00B7 ")));
}

QString MainWindow::OriginText(int pane) const {
  const Origin& o = origins_[pane == 0 ? 0 : 1];
  return !o.note.isEmpty() ? o.note : o.content;
}

QString MainWindow::InfoText(int pane) const {
  return static_cast<const InfoLabel*>(panes_[pane == 0 ? 0 : 1].info)->FullText();
}

void MainWindow::UpdateStatus() {
  if (!job_) return;
  // While a message or a dialog waits for the user, the seconds stand still.
  const auto now = job_->Now();
  QString text;
  if (std::chrono::steady_clock::now() < refusedUntil_) {
    text = QStringLiteral("Busy with %1 \u2014 Esc cancels").arg(job_->name);
  } else if (job_->cancel) {
    text = QStringLiteral("Cancelling %1 \u2026 %2").arg(job_->name, Seconds(now - job_->started));
  } else {
    text = job_->name;
    const QString stage = job_->Stage();
    if (!stage.isEmpty()) text += QStringLiteral(" \u2014 ") + stage;
    text += QStringLiteral(" \u2014 ") + Seconds(now - job_->started) + QStringLiteral(" \u2014 Esc cancels");
  }
  statusText_->setText(text);
  const std::uint64_t total = job_->total;
  if (total == 0) {
    progress_->setRange(0, 0);
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(std::min<std::uint64_t>(job_->done, total) * 1000 / total));
  }
}

void MainWindow::RefuseBusy() {
  refusedUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  UpdateStatus();
}

void MainWindow::CancelCommand() {
  if (!busy_ || !job_) return;
  job_->cancel = true;
  cancelButton_->setEnabled(false);
  UpdateStatus();
}

QString MainWindow::StatusText() const { return statusText_->text(); }

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!openWhenShown_.isEmpty() && windowHandle() != nullptr) windowHandle()->installEventFilter(this);
  if (fittedToScreen_) return;
  fittedToScreen_ = true;
  FitToScreen();
}

void MainWindow::FitToScreen() {
  // Shown the first time, before the window manager frames it: on a screen too
  // small for the classic size (at twice the scale, 1280 x 1024 is 640 x 512) the
  // window opens as large as fits, so that its title bar and status bar can be reached.
  const QScreen* shown = screen();
  if (shown == nullptr) return;
  QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  if (frame.isNull()) {
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    frame = QMargins(4, title + 4, 4, 4);
  }
  const QSize opening = OpeningSize(size(), minimumSize(), shown->availableGeometry(), frame);
  if (opening != size()) resize(opening);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!exitConfirmed_) {
    if (busy_) {
      // The command is asked to stop; the window closes once it has.
      const Message question{"A command is still running: " + job_->name.toStdString() +
                                 "\r\n\r\nCancel it and exit ?",
                             "Exit", MessageIcon::Information, MessageButtons::OkCancel};
      if (port_.ShowMessage(question) == MessageAnswer::Ok) {
        if (busy_) {
          exitAfterCommand_ = true;
          CancelCommand();
          event->ignore();
          return;
        }
      } else {
        event->ignore();
        return;
      }
    } else if (port_.ShowMessage(ExitQuestion()) != MessageAnswer::Ok) {
      event->ignore();
      return;
    }
  }
  exitConfirmed_ = false;
  event->accept();
  // Closing the main window closes every other window of the program.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != this && widget->isVisible()) widget->close();
}

namespace {

// The file a drag brings, or an empty string when it brings none (no URL, or not
// a local file): only the first URL counts, as a drop opens one file.
QString DroppedFile(const QMimeData* mime) {
  if (mime == nullptr || !mime->hasUrls()) return {};
  const QList<QUrl> urls = mime->urls();
  return !urls.isEmpty() && urls.constFirst().isLocalFile() ? urls.constFirst().toLocalFile() : QString();
}

// A dropped file is read, never moved: the drag is answered with a copy, so that
// a source offering to move the file does not delete it. A source that offers no
// copy is refused.
bool AcceptAsCopy(QDropEvent* event) {
  if (DroppedFile(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

// The children of the window take no drops, so a drag over any of them comes
// here. Enter and move both answer, so the drop is accepted wherever the pointer
// goes and whatever the platform's move events carry.
void MainWindow::dragEnterEvent(QDragEnterEvent* event) { AcceptAsCopy(event); }

void MainWindow::dragMoveEvent(QDragMoveEvent* event) { AcceptAsCopy(event); }

void MainWindow::dropEvent(QDropEvent* event) {
  if (!AcceptAsCopy(event)) return;
  // Open's own checks and messages; while a command runs it is refused with a word.
  OpenFile(DroppedFile(event->mimeData()));
}

QStringList MainWindow::RecentFiles() const { return QSettings().value(QStringLiteral("recentFiles")).toStringList(); }

void MainWindow::AddRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  QStringList files = RecentFiles();
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kMaxRecentFiles) files.removeLast();
  QSettings().setValue(QStringLiteral("recentFiles"), files);
  FillRecentMenu();
}

void MainWindow::FillRecentMenu() {
  QMenu* menu = Menu(kRecentFilesMenu);
  if (menu == nullptr) return;
  menu->clear();
  const QStringList files = RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    QString shown = QFileInfo(path).fileName();
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    action->setObjectName(QStringLiteral("mnuFileRecent%1").arg(i + 1));
    action->setToolTip(path);
    action->setStatusTip(path);
    connect(action, &QAction::triggered, this, [this, path] { OpenFile(path); });
  }
}

void MainWindow::RememberDialogFolder(const QString& folder) { QSettings().setValue(QStringLiteral("dialogFolder"), folder); }

void MainWindow::SetGraphScale(GraphScale scale) {
  for (Pane& p : panes_) {
    p.picGraphic->SetScale(scale);
    // The Middle label names the count at half the height of the scale shown.
    if (p.picGraphic->HasStatistics())
      p.lblMiddle->setText(
          QString::fromStdString(GroupDigits(MiddleCount(p.picGraphic->Statistics(), scale))));
  }
  LayoutPanes();
  QSettings().setValue(QStringLiteral("logarithmicGraph"), scale == GraphScale::Logarithmic);
}

void MainWindow::ShowContentGraphic(int pane) {
  port_.ProcessPendingEvents();
  const ByteString& buffer = pane == 0 ? state_.Source : state_.Target;
  ShowPaneFigures(pane, CountPaneFigures(buffer, state_.OriginalSize));
}

void MainWindow::ShowPaneFigures(int pane, const PaneFigures& figures) {
  stats_ = figures.stats;
  Pane& p = panes_[pane == 0 ? 0 : 1];

  QStringList ascii;
  QStringList sorted;
  ascii.reserve(257);
  sorted.reserve(257);
  ascii << QStringLiteral("ASCII\tFreq");
  sorted << QStringLiteral("Index\tASCII\tFreq");
  for (int i = 0; i < 256; ++i) {
    const auto u = static_cast<std::size_t>(i);
    ascii << QStringLiteral("%1\t%2").arg(i).arg(stats_.counts[u]);
    sorted << QStringLiteral("%1\t%2\t%3").arg(i).arg(stats_.rankedValues[u]).arg(stats_.sortedCounts[u]);
  }
  p.listASCII->SetRows(ascii);
  p.listSortedFreq->SetRows(sorted);

  p.lblHighest->setText(QString::fromStdString(GroupDigits(stats_.highest)));
  p.lblMiddle->setText(QString::fromStdString(GroupDigits(MiddleCount(stats_, p.picGraphic->Scale()))));
  p.lblLowest->setText(QString::fromStdString(GroupDigits(stats_.lowest)));
  p.picGraphic->ShowStatistics(stats_);
  p.lblLength->setText(QString::fromStdString(FormatLengthLabel(figures.length, figures.originalSize)));
  Origin& o = origins_[pane == 0 ? 0 : 1];
  o.tags = QString::fromStdString(figures.tagChain);
  o.entropy = QString::number(figures.entropy, 'f', 3) + QStringLiteral(" bits/byte");
  UpdateInfo(pane);
  LayoutPanes();
}

void MainWindow::SetElapsedText(const QString& text) {
  lblElapsedTime_->setText(text);
  LayoutPanes();
}

void MainWindow::SetLengthText(int pane, const QString& text) {
  panes_[pane == 0 ? 0 : 1].lblLength->setText(text);
  LayoutPanes();
}

QAction* MainWindow::Action(const std::string& name) const {
  const auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainWindow::Menu(const std::string& name) const {
  const auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

AboutWindow* MainWindow::About() {
  if (about_ == nullptr) about_ = ownAbout_ = new AboutWindow();
  return about_;
}

ExploreWindow* MainWindow::Explore() {
  if (explore_ == nullptr) {
    // The window measures a copy of the Source; its double-click runs a menu item here.
    ExploreWindow::Workbench workbench;
    // A command running on the worker thread owns the buffers: no copy meanwhile.
    workbench.copySource = [this]() -> std::shared_ptr<const Bytes> {
      if (busy_) return nullptr;
      return std::make_shared<const Bytes>(state_.Source.Content());
    };
    workbench.fileName = [this] { return state_.OriginalFileName; };
    workbench.runMenuItem = [this](const std::string& name) {
      if (QAction* action = Action(name)) action->trigger();
    };
    workbench.putTarget = [this](Bytes bytes, const QString& origin) {
      if (busy_) return false;
      state_.Target.SetContent(std::move(bytes));
      ShowContentGraphic(1);
      origins_[1].content = origin;
      origins_[1].note.clear();
      UpdateInfo(1);
      emit buffersChanged(1);
      emit commandFinished();
      return true;
    };
    explore_ = new ExploreWindow(std::move(workbench), this);
  }
  return explore_;
}

BytesWindow* MainWindow::BytesView() {
  if (bytes_ == nullptr) {
    bytes_ = new BytesWindow(state_, [this] { return busy_; });
    connect(this, &MainWindow::commandFinished, bytes_, &BytesWindow::BuffersChanged);
  }
  return bytes_;
}

HelpWindow* MainWindow::Help() {
  if (help_ == nullptr) help_ = new HelpWindow(this);
  return help_;
}

}  // namespace zelvo
