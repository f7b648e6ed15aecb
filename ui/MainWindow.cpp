#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QClipboard>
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
#include <optional>
#include <utility>

#include "workbench/BufferRecipe.h"
#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "ui/AboutWindow.h"
#include "ui/BytesWindow.h"
#include "ui/ChainPanel.h"
#include "ui/ExploreWindow.h"
#include "ui/Fonts.h"
#include "ui/FrequencyGraph.h"
#include "ui/HelpWindow.h"
#include "ui/RecipeDialog.h"
#include "ui/StepDialog.h"

namespace zelvo {

namespace {

// The classic size of the window.
constexpr int kWindowWidth = 792;
// At 15 twips a pixel, 11880 / 15 = 792 and 8310 / 15 = 554.
constexpr int kWindowHeight = 554;

// The panes at the window's classic size: the Target pane stands kPaneOffset
// below the Source pane, and the two need kClassicHeight down to the lower
// ruler and one pixel.
constexpr int kPaneOffset = 256;
constexpr int kClassicHeight = 514;

// A caption as a command's name: without its access keys, and without the "…"
// of an item that asks for more first ("&Encode…" names "Encode").
QString WithoutAccessKeys(const std::string& caption) {
  const QString stored = QString::fromStdString(caption);
  QString text;
  for (qsizetype i = 0; i < stored.size(); ++i) {
    if (stored[i] == QLatin1Char('&') && i + 1 < stored.size()) ++i;
    text += stored[i];
  }
  if (text.endsWith(QChar(0x2026))) text.chop(1);
  return text.trimmed();
}

QString FileNameOf(const std::string& path) {
  return QString::fromStdString(std::filesystem::path(path).filename().string());
}

// Whole seconds, cut and not rounded: 1.9 seconds show as "1 s".
QString Seconds(std::chrono::steady_clock::duration elapsed) {
  return QString::number(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) + QStringLiteral(" s");
}

}  // namespace

// The minimum is applied last and so wins over the screen. With 640 x 512 available and a frame of
// 4, 28, 4 and 4 pixels, the room is 632 x 480 and the classic 792 x 554 shrinks to that; with a
// room 492 wide the result is still the minimum's 560.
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
  chain_ = new ChainPanel(*this);
  addDockWidget(Qt::RightDockWidgetArea, chain_);
  chain_->hide();
  connect(this, &MainWindow::commandFinished, chain_, &ChainPanel::Refresh);
  // The panes stand in their places before the window is first shown.
  if (layout() != nullptr) layout()->activate();
  LayoutPanes();
}

MainWindow::~MainWindow() {
  if (worker_.joinable()) {
    // The flag is set before the wait so that the work can stop early. The port is shut down
    // before the join because from then on this thread only waits and could not answer a request
    // from the worker. The join itself is required: a std::thread destroyed while joinable ends
    // the program.
    if (job_) job_->cancel = true;
    port_.Shutdown();
    worker_.join();
  }
  // These two are created without a parent, so Qt does not delete them with this window. Either
  // may still be null, which delete accepts.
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

  for (const Pane pane : kPanes) {
    auto* widget = new BufferPane(pane, client_);
    connect(widget, &BufferPane::scaleChosen, this, &MainWindow::SetGraphScale);
    panes_[IndexOf(pane)] = widget;
  }
  // The classic layout numbers the line between the panes 0 and the one under the menu bar 1.
  auto makeLine = [this](const char* name) {
    auto* line = new QFrame(client_);
    line->setObjectName(QLatin1String(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
  };
  middleLine_ = makeLine("Line1(0)");
  topLine_ = makeLine("Line1(1)");
  elapsedCaption_ = MakeLayoutLabel(client_, QStringLiteral("Label5"), QStringLiteral("Elapsed(seconds):"));
  elapsedTime_ = MakeLayoutLabel(client_, QStringLiteral("lblElapsedTime"), QStringLiteral("0"));
  for (const Pane pane : kPanes) UpdateInfo(pane);
}

void MainWindow::LayoutPanes() {
  if (client_ == nullptr) return;
  const PaneNeeds source = PaneWidget(Pane::Source).Needs();
  const PaneNeeds target = PaneWidget(Pane::Target).Needs();
  PaneColumns c;
  c.rowHeight = PaneWidget(Pane::Source).RowHeight();
  c.frequentHeight = std::max(source.frequentHeight, target.frequentHeight);

  // Heights: the classic layout needs kClassicHeight pixels; what the window has
  // more or less is shared by the two panes' graphs and lists.
  const int minHeight = kClassicHeight - 2 * (kGraphHeight - std::max(kMinGraphHeight, c.frequentHeight));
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
  c.graphHeight = kGraphHeight + half;
  c.listHeight = kListHeight + half;

  // Widths: each label as wide as its whole text needs, at least its classic width.
  c.countWidth = std::max({57, source.countWidth, target.countWidth});
  c.frequentWidth = std::max({9, source.frequentWidth, target.frequentWidth});
  c.countRight = std::max(105, 16 + c.frequentWidth + 4 + c.countWidth);
  c.graphLeft = std::max(kGraphLeft, c.countRight + 7);
  c.asciiWidth = std::max({kAsciiListWidth, source.asciiWidth, target.asciiWidth});
  c.sortedWidth = std::max({kSortedListWidth, source.sortedWidth, target.sortedWidth});

  // The header rows: the caption, the length, and in the Target's the elapsed time.
  const int elapsedCaptionLeft = std::max(264, target.lengthRight + 6);
  const int elapsedCaptionWidth = std::max(129, TextWidth(elapsedCaption_));
  const int elapsedLeft = std::max(400, elapsedCaptionLeft + elapsedCaptionWidth + 4);
  const int elapsedWidth = TextWidth(elapsedTime_);
  const int headerEnd = std::max(source.lengthRight, elapsedLeft + elapsedWidth) + 6;

  const int listsWidth = c.asciiWidth + kListGap + c.sortedWidth + kRightMargin;
  const int fixedWidth = c.graphLeft + kGraphToLists + listsWidth;
  const int minWidth = std::max(fixedWidth + kMinGraphWidth, headerEnd + listsWidth);
  const int width = std::max(room.width(), minWidth);
  c.graphWidth = kGraphWidth;
  const int extra = width - (fixedWidth + kGraphWidth);
  if (extra >= 0) {
    // The graph takes two thirds of the extra width, the lists a sixth each.
    c.graphWidth += extra * 2 / 3;
    c.asciiWidth += extra / 6;
    c.sortedWidth += extra - extra * 2 / 3 - extra / 6;
  } else {
    c.graphWidth = std::max(kMinGraphWidth, kGraphWidth + extra);
  }
  c.listsLeft = std::max(c.graphLeft + c.graphWidth + kGraphToLists, headerEnd);
  c.sortedLeft = c.listsLeft + c.asciiWidth + kListGap;
  const int contentWidth = std::max(width, c.sortedLeft + c.sortedWidth + kRightMargin);

  client_->setMinimumSize(minWidth, minHeight);

  // The Source pane reaches down over the Target's empty top rows, so that its
  // ruler is never cut however tall the font.
  PaneWidget(Pane::Source).setGeometry(0, 0, contentWidth, paneOffset + c.rowHeight);
  PaneWidget(Pane::Target).setGeometry(0, paneOffset, contentWidth, std::max(height, client_->height()) - paneOffset);
  PaneWidget(Pane::Source).Arrange(c, source.lengthRight);
  PaneWidget(Pane::Target).Arrange(c, target.lengthRight);
  topLine_->setGeometry(0, 0, contentWidth, 2);
  middleLine_->setGeometry(0, paneOffset + 8, contentWidth, 2);
  elapsedCaption_->setGeometry(elapsedCaptionLeft, paneOffset + kHeaderTop, elapsedCaptionWidth, c.rowHeight);
  elapsedTime_->setGeometry(elapsedLeft, paneOffset + kHeaderTop, elapsedWidth, c.rowHeight);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The client is watched for its size and the native window for its first exposure. Both events
  // are passed on to the base class, so nothing is swallowed here.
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
  // The actions made from these nodes keep references to them, so the model has to live as long as
  // the window's menus.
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
  // The bar and the Cancel button stay hidden until StartCommand shows them; FinishCommand hides
  // them again.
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

  // Belongs to the window and not to a menu, so that Esc works wherever the focus is in it. With
  // no command running, CancelCommand returns at once.
  auto* escape = new QAction(this);
  escape->setObjectName(QStringLiteral("actCancelCommand"));
  escape->setShortcut(QKeySequence(Qt::Key_Escape));
  escape->setShortcutContext(Qt::WindowShortcut);
  connect(escape, &QAction::triggered, this, &MainWindow::CancelCommand);
  addAction(escape);

  // Ten times a second the window looks at the job, so the worker has no need to touch a widget to
  // report progress. It runs between StartCommand and FinishCommand.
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
      action->setCheckable(node.checkable);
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
      ShowExplore();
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
    case MenuCommand::ViewChain:
      if (chain_->isHidden()) {
        // The dock takes its room beside the panes, not from them, where the screen has it.
        const int wanted = width() + chain_->sizeHint().width();
        const QScreen* shown = screen();
        if (!isMaximized() && shown != nullptr && wanted <= shown->availableGeometry().width())
          resize(wanted, height());
      }
      chain_->show();
      // A floating Explore panel the wider window now runs under goes beside it
      // again, or into the window's side beside the chain panel.
      if (explore_ != nullptr) {
        auto* dock = qobject_cast<QDockWidget*>(explore_->parentWidget());
        if (dock != nullptr && dock->isVisible() && dock->isFloating() &&
            dock->frameGeometry().intersects(frameGeometry()))
          PlaceExplore(dock, true);
      }
      chain_->raise();
      chain_->Refresh();
      return true;
    case MenuCommand::LogarithmicGraph:
      SetGraphScale(Action(item.name)->isChecked() ? GraphScale::Logarithmic : GraphScale::Linear);
      return true;
    case MenuCommand::Replace:
      return ReplaceWithHistory(item);
    case MenuCommand::ApplyRecipe:
      return ApplyRecipeWithDialog();
    case MenuCommand::CopySourceRecipe:
      return CopyRecipe(Pane::Source);
    case MenuCommand::CopyTargetRecipe:
      return CopyRecipe(Pane::Target);
    case MenuCommand::Encode:
      // An empty Source is refused by the step itself, with no dialog first.
      if (item.method != nullptr && AsksForParameters(*item.method) && !busy_ && state_.Source.Length() != 0)
        return EncodeWithDialog(item);
      break;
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

bool MainWindow::EncodeWithDialog(const MenuNode& item) {
  std::optional<MethodStep> step;
  {
    StepDialog dialog(*item.method, state_.Source.View(), this);
    if (dialog.exec() != QDialog::Accepted) return true;
    step = dialog.Step();
  }
  if (!step) return true;
  const MenuNode* node = &item;
  return StartCommand(
      CommandName(item),
      [this, step = *step] {
        CommandOutcome outcome;
        outcome.done = EncodeSource(state_, port_, step);
        return outcome;
      },
      [this, node](const CommandOutcome& outcome) { NoteOrigins(*node, outcome, job_->cancel && !outcome.done); });
}

bool MainWindow::ApplyRecipeWithDialog(const QString& recipeFile) {
  if (busy_) {
    RefuseBusy();
    return false;
  }
  std::optional<std::vector<MethodStep>> steps;
  {
    RecipeDialog dialog(QApplication::clipboard()->text(), this);
    if (!recipeFile.isEmpty()) dialog.LoadFile(recipeFile);
    if (dialog.exec() != QDialog::Accepted) return true;
    steps = dialog.Steps();
  }
  if (!steps) return true;
  return ApplyRecipe(std::move(*steps));
}

bool MainWindow::ApplyRecipe(std::vector<MethodStep> steps) {
  const MenuNode* node = FindMenuNode("mnuCommandApplyRecipe");
  const QString recipe = QString::fromStdString(PrintSteps(steps));
  return StartCommand(
      CommandName(*node),
      [this, steps = std::move(steps), recipe] {
        appliedRecipe_ = recipe;
        CommandOutcome outcome;
        outcome.done = EncodeSourceChain(state_, port_, steps);
        return outcome;
      },
      [this, node](const CommandOutcome& outcome) { NoteOrigins(*node, outcome, job_->cancel && !outcome.done); });
}

bool MainWindow::ApplyRecipeFile(const QString& path) { return ApplyRecipeWithDialog(path); }

bool MainWindow::OpenThenApply(std::vector<MethodStep> steps) {
  const MenuNode* open = FindMenuNode("mnuFileOpen");
  return StartCommand(
      CommandName(*open),
      [this] {
        CommandOutcome outcome;
        outcome.done = CommandOpen(state_, port_);
        return outcome;
      },
      [this, open, steps = std::move(steps)](const CommandOutcome& outcome) {
        NoteOrigins(*open, outcome, job_->cancel && !outcome.done);
        if (!outcome.done) return;
        AddRecentFile(QString::fromStdString(state_.OriginalFileName));
        // Once Open has ended and the window takes commands again.
        QTimer::singleShot(0, this, [this, steps] { ApplyRecipe(steps); });
      });
}

bool MainWindow::ReplaceWithHistory(const MenuNode& item) {
  auto before = std::make_shared<BufferPair>();
  before->sourceOrigin = OriginOf(Pane::Source).content.toStdString();
  before->targetOrigin = OriginOf(Pane::Target).content.toStdString();
  auto kept = std::make_shared<bool>(false);
  const MenuNode* node = &item;
  return StartCommand(
      CommandName(item),
      [this, before, kept] {
        if (state_.Target.Length() != 0) {
          // Without memory for the copy the Replace still runs; only its undo is lost.
          try {
            before->source = state_.Source;
            before->target = state_.Target;
            *kept = true;
          } catch (const std::bad_alloc&) {
            before->source = {};
            before->target = {};
          }
        }
        CommandOutcome outcome;
        outcome.done = CommandReplaceSourceWithTarget(state_, port_);
        return outcome;
      },
      [this, node, before, kept](const CommandOutcome& outcome) {
        NoteOrigins(*node, outcome, job_->cancel && !outcome.done);
        if (!outcome.done) return;
        if (*kept)
          NoteTrim(history_.Record(std::move(*before)));
        else
          NoteTrim(HistoryTrim{0, true});
      });
}

bool MainWindow::UndoReplace() { return StepHistory(true); }

bool MainWindow::RedoReplace() { return StepHistory(false); }

bool MainWindow::StepHistory(bool undo) {
  if (busy_) {
    RefuseBusy();
    return false;
  }
  BufferPair buffers;
  buffers.source.SetContent(state_.Source.Take());
  buffers.target.SetContent(state_.Target.Take());
  buffers.sourceOrigin = OriginOf(Pane::Source).content.toStdString();
  buffers.targetOrigin = OriginOf(Pane::Target).content.toStdString();
  HistoryTrim trim;
  const bool stepped = undo ? history_.Undo(buffers, &trim) : history_.Redo(buffers, &trim);
  state_.Source.SetContent(buffers.source.Take());
  state_.Target.SetContent(buffers.target.Take());
  if (!stepped) {
    ShowStatusLine(undo ? QStringLiteral("No Replace to undo") : QStringLiteral("No Replace to redo"));
    return false;
  }
  const std::array<std::string*, 2> origins = {&buffers.sourceOrigin, &buffers.targetOrigin};
  for (const Pane pane : kPanes) {
    OriginOf(pane).content = QString::fromStdString(*origins[IndexOf(pane)]);
    OriginOf(pane).note.clear();
    ShowContentGraphic(pane);
    emit buffersChanged(pane);
  }
  NoteTrim(trim);
  QString line = undo ? QStringLiteral("Undo Replace — Source and Target as before the Replace")
                      : QStringLiteral("Redo Replace — Source and Target as after the Replace");
  if (!historyNotice_.isEmpty()) line += QStringLiteral(" · ") + historyNotice_;
  ShowStatusLine(line);
  emit commandFinished();
  return true;
}

void MainWindow::NoteTrim(const HistoryTrim& trim) {
  historyNotice_ = QString::fromStdString(TrimNotice(trim, history_.ByteBudget()));
  if (!historyNotice_.isEmpty()) ShowStatusLine(historyNotice_);
}

void MainWindow::ShowStatusLine(const QString& text) {
  lastStatus_ = text;
  statusText_->setText(lastStatus_);
}

bool MainWindow::CopyRecipe(Pane pane) {
  // While a command runs the buffers belong to its worker.
  if (busy_) {
    RefuseBusy();
    return false;
  }
  const ByteString& buffer = pane == Pane::Source ? state_.Source : state_.Target;
  const BufferRecipe read = RecipeOfTagged(buffer.View());
  if (read.recipe.empty()) {
    lastStatus_ = QStringLiteral("%1 has no format tag: no recipe copied").arg(PaneName(pane));
    statusText_->setText(lastStatus_);
    return false;
  }
  const QString text = QString::fromStdString(PrintBufferRecipe(read.recipe));
  QApplication::clipboard()->setText(text);
  lastStatus_ = QStringLiteral("%1 recipe copied: %2").arg(PaneName(pane), text);
  if (!read.complete) lastStatus_ += QStringLiteral(" (outer layers only: %1)").arg(QString::fromStdString(read.why));
  statusText_->setText(lastStatus_);
  return true;
}

bool MainWindow::OpenFile(const QString& path) {
  // The follow-up dereferences this without a check, so the model must keep an item of this name.
  const MenuNode* open = FindMenuNode("mnuFileOpen");
  // Turned into the byte form that the file system uses, and captured by value, since the worker
  // reads it after this call has returned.
  const std::string name = QFile::encodeName(path).toStdString();
  return StartCommand(
      QStringLiteral("Open"),
      [this, name] {
        CommandOutcome outcome;
        outcome.done = OpenFilePath(state_, port_, name);
        return outcome;
      },
      [this, open](const CommandOutcome& outcome) {
        // The same notes as for File Open from the menu, although no menu item was chosen.
        NoteOrigins(*open, outcome, job_->cancel && !outcome.done);
        if (outcome.done) AddRecentFile(QString::fromStdString(state_.OriginalFileName));
      });
}

// Before the window is exposed the path is only stored, and a second call replaces it. Without a
// native window yet there is nothing to watch; showEvent then installs the filter.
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
  // The queued call was the worker's last act, so the wait is short. It cannot be left out:
  // StartCommand assigns a new thread to worker_, and assigning over a joinable one ends the
  // program.
  if (worker_.joinable()) worker_.join();
  const bool cancelled = job_->cancel && !outcome.done;
  const auto elapsed = job_->Now() - job_->started;
  // Has to come before job_ is reset, because the follow-ups read job_->cancel. After an exception
  // it is skipped, and the origin notes stay as they were.
  if (error.isEmpty()) finished(outcome);
  // Copied because the status text needs it after the job has been detached from the port.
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
  // Emitted after busy_ is cleared, so that the Bytes view, which is connected to it, finds the
  // buffers free to read.
  emit commandFinished();
  // Set by closeEvent when the user agreed to cancel and exit. That was the confirmation, so the
  // second close must not ask again.
  if (exitAfterCommand_) {
    exitAfterCommand_ = false;
    exitConfirmed_ = true;
    close();
  }
}

void MainWindow::NoteOrigins(const MenuNode& item, const CommandOutcome& outcome, bool cancelled) {
  auto still = [this](Pane pane) {
    const QString& content = OriginOf(pane).content;
    return content.isEmpty() ? QStringLiteral("empty") : content;
  };
  auto changed = [this](Pane pane, const QString& content) {
    OriginOf(pane).content = content;
    OriginOf(pane).note.clear();
    UpdateInfo(pane);
    emit buffersChanged(pane);
  };
  auto unchanged = [&](Pane pane, const char* why) {
    OriginOf(pane).note = QStringLiteral("%1: %2 unchanged (still %3)")
                              .arg(QLatin1String(why))
                              .arg(PaneName(pane))
                              .arg(still(pane));
    UpdateInfo(pane);
  };
  const QString file = FileNameOf(state_.OriginalFileName);
  switch (item.command) {
    case MenuCommand::Open:
    case MenuCommand::Restore:
      if (outcome.done) {
        if (item.command == MenuCommand::Open) {
          history_.Clear();
          historyNotice_.clear();
        }
        changed(Pane::Source, (item.command == MenuCommand::Open ? QStringLiteral("opened from ") : QStringLiteral("restored from ")) + file);
        if (item.command == MenuCommand::Open) changed(Pane::Target, QString());
      } else if (cancelled)
        unchanged(Pane::Source, "cancelled");
      break;
    case MenuCommand::Replace:
      if (outcome.done) changed(Pane::Source, QStringLiteral("copied from Target (%1)").arg(still(Pane::Target)));
      break;
    case MenuCommand::AutoDecode:
      if (outcome.done)
        changed(Pane::Target, QStringLiteral("Auto Decode: %1 step%2").arg(outcome.decodeSteps).arg(outcome.decodeSteps == 1 ? "" : "s"));
      else if (cancelled)
        unchanged(Pane::Target, "cancelled");
      break;
    case MenuCommand::ApplyRecipe:
      if (outcome.done)
        changed(Pane::Target, QStringLiteral("recipe %1 of Source").arg(appliedRecipe_));
      else
        unchanged(Pane::Target, cancelled ? "cancelled" : "refused");
      break;
    case MenuCommand::Encode:
    case MenuCommand::Decode:
    case MenuCommand::CRCAdd:
    case MenuCommand::CRCRemove:
      if (outcome.done)
        changed(Pane::Target, CommandName(item) + QStringLiteral(" of Source"));
      else
        unchanged(Pane::Target, cancelled ? "cancelled" : "refused");
      break;
    default:
      break;
  }
}

void MainWindow::UpdateInfo(Pane pane) {
  const Origin& o = OriginOf(pane);
  QStringList parts;
  parts << (!o.note.isEmpty() ? o.note : !o.content.isEmpty() ? o.content : QStringLiteral("empty"));
  if (!o.tags.isEmpty()) parts << o.tags;
  if (!o.entropy.isEmpty()) parts << o.entropy;
  PaneWidget(pane).SetInfoText(parts.join(QStringLiteral(" \u00B7 ")));
}

QString MainWindow::OriginText(Pane pane) const {
  const Origin& o = OriginOf(pane);
  return !o.note.isEmpty() ? o.note : o.content;
}

QString MainWindow::InfoText(Pane pane) const { return PaneWidget(pane).InfoText(); }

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
  // No bar while a dialog or a message waits for the user (Open's file dialog),
  // nor for a command that ends at once.
  progress_->setVisible(!job_->waitingSince && now - job_->started >= std::chrono::milliseconds(250));
  const std::uint64_t total = job_->total;
  if (total == 0) {
    progress_->setRange(0, 0);
  } else {
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(std::min<std::uint64_t>(job_->done, total) * 1000 / total));
  }
}

void MainWindow::RefuseBusy() {
  // The text stays for two and a half seconds; after that the running timer's next UpdateStatus
  // brings the command's own line back.
  refusedUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
  UpdateStatus();
}

void MainWindow::CancelCommand() {
  if (!busy_ || !job_) return;
  // Only asks: the work has to notice the flag and return. The window stays busy until
  // FinishCommand runs, and the button is disabled to show that the request was taken.
  job_->cancel = true;
  cancelButton_->setEnabled(false);
  UpdateStatus();
}

QString MainWindow::StatusText() const { return statusText_->text(); }

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // By now the native window exists, which it may not have done when OpenFileWhenShown stored the
  // path.
  if (!openWhenShown_.isEmpty() && windowHandle() != nullptr) windowHandle()->installEventFilter(this);
  // Fitted on the first showing only, so a size the user chose later survives hiding and showing.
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
  // No margins are known before the window manager has framed the window, so the style's title bar
  // height and borders of 4 pixels are taken as an estimate.
  if (frame.isNull()) {
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    frame = QMargins(4, title + 4, 4, 4);
  }
  const QSize opening = OpeningSize(size(), minimumSize(), shown->availableGeometry(), frame);
  if (opening != size()) resize(opening);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Three ways lead on from here: confirmed by FinishCommand, cancel the running command first, or
  // the plain exit question.
  if (!exitConfirmed_) {
    if (busy_) {
      // The command is asked to stop; the window closes once it has.
      const Message question{"A command is still running: " + job_->name.toStdString() +
                                 "\r\n\r\nCancel it and exit ?",
                             "Exit", MessageIcon::Information, MessageButtons::OkCancel};
      if (port_.ShowMessage(question) == MessageAnswer::Ok) {
        // Asked again because the command may have ended while the question was open. In that case
        // there is nothing to cancel and the window closes now.
        if (busy_) {
          // Set before the cancel and the refusal of this close: FinishCommand reads it and closes
          // the window once the worker is done.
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
  // Used up by this close, so that a window shown again asks again.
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
  // A path already in the list moves to the front instead of standing there twice: opening c from
  // a, b, c gives c, a, b.
  files.removeAll(path);
  files.prepend(path);
  while (files.size() > kMaxRecentFiles) files.removeLast();
  QSettings().setValue(QStringLiteral("recentFiles"), files);
  FillRecentMenu();
}

void MainWindow::FillRecentMenu() {
  QMenu* menu = Menu(kRecentFilesMenu);
  if (menu == nullptr) return;
  // Clearing also deletes the old actions, which belong to the menu. A click on one of them is
  // over by then, since OpenFile returns before the list is filled again.
  menu->clear();
  const QStringList files = RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString path = files[i];
    QString shown = QFileInfo(path).fileName();
    // Doubled so that an ampersand in a file name is shown and not taken as the mark of an access
    // key.
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The number before the name is the access key. The name is put in last, so a "%1" inside it
    // is not replaced.
    QAction* action = menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    action->setObjectName(QStringLiteral("mnuFileRecent%1").arg(i + 1));
    action->setToolTip(path);
    action->setStatusTip(path);
    // The path is captured by value, because the list it came from is gone when the item is
    // clicked.
    connect(action, &QAction::triggered, this, [this, path] { OpenFile(path); });
  }
}

void MainWindow::RememberDialogFolder(const QString& folder) { QSettings().setValue(QStringLiteral("dialogFolder"), folder); }

void MainWindow::SetGraphScale(GraphScale scale) {
  for (BufferPane* pane : panes_) pane->SetScale(scale);
  if (QAction* toggle = Action("mnuViewLogarithmic")) toggle->setChecked(scale == GraphScale::Logarithmic);
  LayoutPanes();
  QSettings().setValue(QStringLiteral("logarithmicGraph"), scale == GraphScale::Logarithmic);
}

void MainWindow::ShowContentGraphic(Pane pane) {
  port_.ProcessPendingEvents();
  const ByteString& buffer = pane == Pane::Source ? state_.Source : state_.Target;
  ShowPaneFigures(pane, CountPaneFigures(buffer, state_.OriginalSize));
}

void MainWindow::ShowPaneFigures(Pane pane, const PaneFigures& figures) {
  stats_ = figures.stats;
  PaneWidget(pane).ShowFigures(figures);
  Origin& o = OriginOf(pane);
  o.tags = QString::fromStdString(figures.tagChain);
  o.entropy = QString::number(figures.entropy, 'f', 3) + QStringLiteral(" bits/byte");
  UpdateInfo(pane);
  LayoutPanes();
}

void MainWindow::SetElapsedText(const QString& text) {
  elapsedTime_->setText(text);
  LayoutPanes();
}

void MainWindow::SetLengthText(Pane pane, const QString& text) {
  PaneWidget(pane).SetLengthText(text);
  LayoutPanes();
}

QAction* MainWindow::Action(const std::string& name) const {
  const auto it = actions_.find(name);
  // Null for an unknown name, without adding an entry to the map; callers have to check.
  return it == actions_.end() ? nullptr : it->second;
}

QMenu* MainWindow::Menu(const std::string& name) const {
  const auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}

AboutWindow* MainWindow::About() {
  // Created on first use without a parent; ownAbout_ is the pointer that the destructor deletes.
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
    workbench.applyRecipe = [this](std::vector<MethodStep> steps) { return ApplyRecipe(std::move(steps)); };
    workbench.putTarget = [this](Bytes bytes, const QString& origin) {
      if (busy_) return false;
      state_.Target.SetContent(std::move(bytes));
      ShowContentGraphic(Pane::Target);
      OriginOf(Pane::Target).content = origin;
      OriginOf(Pane::Target).note.clear();
      UpdateInfo(Pane::Target);
      // Bytes the window had already made: no time spent here.
      SetElapsedText(QStringLiteral("0"));
      lastStatus_ = QStringLiteral("Explore — the Target holds %1").arg(origin);
      statusText_->setText(lastStatus_);
      emit buffersChanged(Pane::Target);
      emit commandFinished();
      return true;
    };
    // The window's results are stale once the Source they were made of changes.
    auto* dock = new QDockWidget(QStringLiteral("Explore All Methods"), this);
    dock->setObjectName(QStringLiteral("exploreDock"));
    dock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea | Qt::BottomDockWidgetArea);
    explore_ = new ExploreWindow(std::move(workbench), dock);
    explore_->setWindowFlags(Qt::Widget);
    dock->setWidget(explore_);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    dock->setFloating(true);
    dock->hide();
    explore_->AttachDock(dock, [this](bool docked) { SetExploreDocked(docked); });
    connect(this, &MainWindow::buffersChanged, explore_, [this](Pane pane) {
      if (pane == Pane::Source) explore_->SourceChanged();
    });
  }
  return explore_;
}

void MainWindow::ShowExplore() {
  // The panel opens beside the window (floating, so that the classic window
  // keeps its size); its title bar or its dock button docks it into the window's side.
  auto* dock = qobject_cast<QDockWidget*>(Explore()->parentWidget());
  if (dock == nullptr) return;
  if (!dock->isVisible() && dock->isFloating()) PlaceExplore(dock, true);
  dock->show();
  dock->raise();
  dock->activateWindow();
}

PanelPlace PlaceBeside(QRect room, QRect window, int least, bool movable) {
  constexpr int kGap = 4;
  constexpr int kWanted = 1000;
  constexpr int kTall = 900;
  PanelPlace place;
  auto right = [&] { return room.right() - window.right() - kGap; };
  auto left = [&] { return window.left() - room.left() - kGap; };
  if (std::max(right(), left()) < least && movable) {
    if (window.width() + kGap + least > room.width()) {
      place.dock = true;
      return place;
    }
    window.moveLeft(room.left());
    place.windowAt = window.topLeft();
  }
  const bool onRight = right() >= left();
  const int width = std::min(std::clamp(onRight ? right() : left(), least, std::max(least, kWanted)), room.width());
  const int height = std::min(room.height(), kTall);
  const int top = std::clamp(window.top(), room.top(), std::max(room.top(), room.bottom() + 1 - height));
  const int x = onRight ? std::min(window.right() + 1 + kGap, room.right() + 1 - width) : window.left() - kGap - width;
  place.panel = QRect(std::max(room.left(), x), top, width, height);
  return place;
}

void MainWindow::PlaceExplore(QDockWidget* dock, bool mayDock) {
  const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1600, 1200);
  const int least = std::max(dock->minimumSizeHint().width(), dock->minimumWidth());
  PanelPlace place = PlaceBeside(room, frameGeometry(), least, !isMaximized() && !isFullScreen());
  if (place.dock && mayDock && isVisible()) {
    SetExploreDocked(true);
    return;
  }
  if (place.dock) place = PlaceBeside(room, frameGeometry(), least, false);
  if (place.windowAt) move(*place.windowAt);
  dock->setGeometry(place.panel);
}

void MainWindow::SetExploreDocked(bool docked) {
  auto* dock = qobject_cast<QDockWidget*>(Explore()->parentWidget());
  if (dock == nullptr || dock->isFloating() != docked) return;
  if (docked) {
    // The panel takes its room beside the panes, not from them, where the screen has it.
    const int least = std::max(dock->minimumSizeHint().width(), dock->minimumWidth());
    const QRect room = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1600, 1200);
    const int panel = std::clamp(room.width() - frameGeometry().width(), least, std::max(least, dock->width()));
    grownForExplore_ = QSize(0, 0);
    if (!isMaximized() && !isFullScreen()) {
      // Wider by the panel where the screen has it, and as tall as the panel
      // wants (up to the screen) so that its table and chart have rows to show.
      const QRect frame = frameGeometry();
      const int wider = std::max(0, std::min(panel, room.width() - frame.width()));
      const int taller = std::max(0, std::min(900, room.height()) - frame.height());
      grownForExplore_ = QSize(wider, taller);
      const int left =
          std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width() - wider));
      const int top =
          std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height() - taller));
      move(left, top);
      resize(width() + wider, height() + taller);
    }
    dock->setFloating(false);
    // Beside the chain panel, one tab each, rather than half its height.
    if (chain_->isVisible() && !chain_->isFloating() && dockWidgetArea(chain_) == dockWidgetArea(dock))
      tabifyDockWidget(chain_, dock);
    resizeDocks({dock}, {panel}, Qt::Horizontal);
  } else {
    dock->setFloating(true);
    if (!grownForExplore_.isNull() && !isMaximized() && !isFullScreen())
      resize(width() - grownForExplore_.width(), height() - grownForExplore_.height());
    grownForExplore_ = QSize(0, 0);
    PlaceExplore(dock, false);
  }
  dock->show();
  dock->raise();
}

BytesWindow* MainWindow::BytesView() {
  if (bytes_ == nullptr) {
    // The view asks through this function each time it needs to know, so it sees the present state
    // of busy_ and not the one at its creation.
    bytes_ = new BytesWindow(state_, [this] { return busy_; });
    connect(this, &MainWindow::commandFinished, bytes_, &BytesWindow::BuffersChanged);
  }
  return bytes_;
}

HelpWindow* MainWindow::Help() {
  // As a child of this window it needs no delete in the destructor.
  if (help_ == nullptr) help_ = new HelpWindow(this);
  return help_;
}

}  // namespace zelvo
