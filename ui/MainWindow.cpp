#include "ui/MainWindow.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyledItemDelegate>

#include "workbench/DigitGrouping.h"
#include "workbench/FileCommands.h"
#include "ui/FrequencyGraph.h"
#include "ui/Fonts.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"

namespace zelvo {

namespace {

// The size of the window's client area: 11880 x 8310 twips.
constexpr int kWindowWidth = 792;
constexpr int kWindowHeight = 554;
// Controls of the lower pane stand this far below their upper twins.
constexpr int kPaneOffset = 3840;

QRect TwipsRect(int left, int top, int width, int height) {
  return {TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height)};
}

// Shows tab-separated rows in aligned columns, each `column` pixels wide.
class TabColumnsDelegate : public QStyledItemDelegate {
 public:
  TabColumnsDelegate(int column, QObject* parent) : QStyledItemDelegate(parent), column_(column) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QStringList fields = opt.text.split(QLatin1Char('\t'));
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    for (int i = 0; i < fields.size(); ++i) {
      QRect cell = area.adjusted(i * column_, 0, 0, 0);
      painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, fields[i]);
    }
    painter->restore();
  }

 private:
  int column_;
};

QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& place,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setFont(SansFont(9.75, true));
  label->setGeometry(place);
  label->setAlignment(align);
  label->setTextFormat(Qt::PlainText);
  return label;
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

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), port_(*this) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowIcon(WorkbenchIcon());
  BuildPanes();
  BuildMenus();
  // Load step: the caption with the version.
  setWindowTitle(QString::fromStdString(BaseCaption()));
  setFixedSize(kWindowWidth, kWindowHeight);
}

MainWindow::~MainWindow() { delete ownAbout_; }

void MainWindow::BuildPanes() {
  auto* central = new QWidget(this);
  central->setObjectName(QStringLiteral("MainWindowClient"));
  setCentralWidget(central);

  const QFont listFont = SansFont(8.25, false);
  const int column = QFontMetrics(listFont).horizontalAdvance(QStringLiteral("ASCII")) +
                     QFontMetrics(listFont).horizontalAdvance(QStringLiteral("00"));
  for (int pane = 0; pane < 2; ++pane) {
    const int dy = pane * kPaneOffset;
    Pane& p = panes_[static_cast<std::size_t>(pane)];
    p.label1 = MakeLabel(central, Indexed("Label1", pane), pane == 0 ? QStringLiteral("Source:") : QStringLiteral("Target:"),
                         TwipsRect(120, 240 + dy, 855, 255));
    p.lblLength = MakeLabel(central, Indexed("lblLength", pane), QStringLiteral("[0 = 0%]"), TwipsRect(1080, 240 + dy, 2535, 255));
    p.label3 = MakeLabel(central, Indexed("Label3", pane), QStringLiteral("Sort by ASCII"), TwipsRect(7200, 240 + dy, 1575, 255));
    p.label4 = MakeLabel(central, Indexed("Label4", pane), QStringLiteral("Sort by Frequent"), TwipsRect(9000, 240 + dy, 2775, 255));
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignTop;
    p.lblHighest = MakeLabel(central, Indexed("lblHighest", pane), QStringLiteral("Highest"), TwipsRect(720, 600 + dy, 855, 375), right);
    p.lblMiddle = MakeLabel(central, Indexed("lblMiddle", pane), QStringLiteral("Middle"), TwipsRect(720, 1920 + dy, 855, 375), right);
    p.lblLowest = MakeLabel(central, Indexed("lblLowest", pane), QStringLiteral("Lowest"), TwipsRect(720, 3360 + dy, 855, 375), right);
    p.label2 = new RulerLabel(QString::fromLatin1(kRulerText), central);
    p.label2->setObjectName(Indexed("Label2", pane));
    p.label2->setFont(SansFont(9.75, true));
    p.label2->setGeometry(TwipsRect(1560, 3600 + dy, 5535, 255));

    p.picGraphic = new FrequencyGraph(central);
    p.picGraphic->setObjectName(Indexed("picGraphic", pane));
    p.picGraphic->setGeometry(TwipsRect(1680, 600 + dy, 5175, 3015));

    auto makeList = [&](const char* name, const QRect& place) {
      auto* list = new QListWidget(central);
      list->setObjectName(Indexed(name, pane));
      list->setGeometry(place);
      list->setFont(listFont);
      list->setUniformItemSizes(true);
      list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
      list->setItemDelegate(new TabColumnsDelegate(column, list));
      return list;
    };
    p.listASCII = makeList("listASCII", TwipsRect(7200, 600 + dy, 1695, 2955));
    p.listSortedFreq = makeList("listSortedFreq", TwipsRect(9000, 600 + dy, 2775, 2955));

    p.line1 = new QFrame(central);
    p.line1->setObjectName(Indexed("Line1", pane));
    p.line1->setFrameShape(QFrame::HLine);
    p.line1->setFrameShadow(QFrame::Sunken);
    p.line1->setGeometry(0, TwipsToPixels(pane == 0 ? 3960 : 0), kWindowWidth, 2);
  }
  // lblFreq: element 1 stands in the upper pane, element 0 in the lower one.
  for (int element = 0; element < 2; ++element) {
    const int top = element == 1 ? 840 : 4680;
    lblFreq_[static_cast<std::size_t>(element)] = MakeLabel(central, Indexed("lblFreq", element), VerticalFrequent(),
                                                            TwipsRect(240, top, 135, 2055), Qt::AlignHCenter | Qt::AlignTop);
  }
  label5_ = MakeLabel(central, QStringLiteral("Label5"), QStringLiteral("Elapsed(seconds):"), TwipsRect(3960, 4080, 1935, 255));
  lblElapsedTime_ = MakeLabel(central, QStringLiteral("lblElapsedTime"), QStringLiteral("0"), TwipsRect(6000, 4080, 975, 255));
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainWindowMenuBar"));
  for (const MenuNode& node : MenuBarModel()) AddMenuNode(bar, node);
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
        connect(action, &QAction::triggered, this, [this, &node] { RunMenuItem(node); });
      break;
    }
  }
}

void MainWindow::RunMenuItem(const MenuNode& item) {
  // A command chosen while another one lets pending events be processed would
  // work on half-made buffers: it is refused.
  if (busy_) return;
  busy_ = true;
  WindowRequest request = WindowRequest::None;
  try {
    request = RunMenuCommand(item, state_, port_);
  } catch (const std::exception& e) {
    busy_ = false;
    port_.ShowMessage({std::string("The command could not be completed: ") + e.what(), "Zelvo", MessageIcon::Critical,
                       MessageButtons::Ok});
    return;
  }
  if (request == WindowRequest::ShowAbout) About()->exec();
  if (request == WindowRequest::ShowHelp) Help()->exec();
  busy_ = false;
  if (request == WindowRequest::Close) close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy_ || port_.ShowMessage(ExitQuestion()) != MessageAnswer::Ok) {
    event->ignore();
    return;
  }
  event->accept();
  // Closing the main window closes every other window of the program.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != this && widget->isVisible()) widget->close();
}

void MainWindow::ShowContentGraphic(int pane) {
  port_.ProcessPendingEvents();
  const ByteString& buffer = pane == 0 ? state_.Source : state_.Target;
  stats_ = CountContentFrequency(buffer.View());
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
  p.listASCII->clear();
  p.listASCII->addItems(ascii);
  p.listSortedFreq->clear();
  p.listSortedFreq->addItems(sorted);

  p.lblHighest->setText(QString::fromStdString(ShowDigitGroupingValue(stats_.highest)));
  p.lblMiddle->setText(QString::fromStdString(ShowDigitGroupingValue(stats_.Middle())));
  p.lblLowest->setText(QString::fromStdString(ShowDigitGroupingValue(stats_.lowest)));
  p.picGraphic->ShowStatistics(stats_);
  p.lblLength->setText(QString::fromStdString(FormatLengthLabel(buffer.Length(), state_.OriginalSize)));
}

void MainWindow::SetElapsedText(const QString& text) { lblElapsedTime_->setText(text); }

void MainWindow::SetLengthText(int pane, const QString& text) { panes_[pane == 0 ? 0 : 1].lblLength->setText(text); }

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

HelpWindow* MainWindow::Help() {
  if (help_ == nullptr) help_ = new HelpWindow(this);
  return help_;
}

}  // namespace zelvo
