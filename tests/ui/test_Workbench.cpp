// The window on the offscreen platform: the menu bar against the menu model, a
// session through the real actions and message boxes, the port's boxes, the
// graph's pixels, the exit question, the start-up splash, About and Help.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QClipboard>
#include <QListWidget>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "workbench/ContentStatistics.h"
#include "tests/support/TempFolder.h"
#include "ui/BytesWindow.h"
#include "tests/ui/QtTestSupport.h"
#include "ui/FrequencyGraph.h"
#include "ui/MainWindow.h"
#include "ui/MenuModel.h"
#include "ui/AboutWindow.h"
#include "ui/HelpWindow.h"
#include "ui/Settings.h"
#include "ui/Startup.h"
#include "ui/StatisticsList.h"
#include "workbench/AutoDecode.h"

using namespace zelvo;
using zelvo::testing::BoxAnswerer;
namespace fs = std::filesystem;

namespace {

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    zelvo::testing::EnsureApplication();
    QSettings().clear();
  }

  // The temporary stream is closed at the end of its statement, so the file is complete on disk
  // when the path is returned. The path comes back as the string that tests later compare with
  // OriginalFileName.
  std::string WriteFile(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  zelvo::testing::TempFolder folder_{"zelvo-window"};
  const fs::path dir_ = folder_.Path();
};

// Searches the whole tree below the parent for an object with both this name and this type. Names
// such as "lblLength(0)" contain their index as text; no array stands behind them. A wrong name or
// type throws, which fails the test with the name.
template <typename T>
T* Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  if (child == nullptr) throw std::runtime_error(std::string("no child ") + name);
  return child;
}

QString Text(QObject& parent, const char* label) { return Child<QLabel>(parent, label)->text(); }

// Where a part of the window stands in the window's scrolled area, whichever
// pane holds it.
QRect InClient(MainWindow& form, const char* name) {
  const QWidget* client = Child<QWidget>(form, "MainWindowClient");
  const QWidget* widget = Child<QWidget>(form, name);
  return {widget->mapTo(client, QPoint(0, 0)), widget->size()};
}

// Commands run on a worker: wait until the window takes commands again.
void WaitIdle(MainWindow& form) { ASSERT_TRUE(QTest::qWaitFor([&] { return !form.IsBusy(); }, 60000)); }
// Triggering only starts a command that runs on the worker, so the wait is what lets the caller
// look at buffers and labels afterwards. Tests that want to observe a running command trigger the
// action themselves.
void RunAction(MainWindow& form, const char* action) {
  form.Action(action)->trigger();
  WaitIdle(form);
}

// Walks the real menus and the model side by side and calls itself for submenus. The sizes must
// agree first because both lists are indexed by the same counter, and SCOPED_TRACE adds the node
// names on the way down to a failure deep inside.
void ExpectMenuMatches(const QList<QAction*>& actions, const std::vector<MenuNode>& nodes) {
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(nodes.size()));
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const MenuNode& node = nodes[i];
    QAction* action = actions[static_cast<qsizetype>(i)];
    SCOPED_TRACE(node.name);
    EXPECT_EQ(action->objectName().toStdString(), node.name);
    EXPECT_EQ(action->isSeparator(), node.kind == MenuNode::Kind::Separator);
    // A separator has the caption "-" in the model, while its action is known by isSeparator, so
    // its text is not compared.
    if (node.kind != MenuNode::Kind::Separator) {
      EXPECT_EQ(action->text().toStdString(), node.caption);
    }
    // PortableText reads names such as "Ctrl+O" the same way in every language. An empty string
    // gives an empty sequence, which equals that of an action without a shortcut.
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromStdString(node.shortcut), QKeySequence::PortableText));
    EXPECT_EQ(action->isEnabled(), node.enabled);
    EXPECT_EQ(action->menu() != nullptr, node.kind == MenuNode::Kind::Menu);
    if (action->menu() != nullptr) {
      EXPECT_EQ(action->menu()->objectName().toStdString(), node.name);
      ExpectMenuMatches(action->menu()->actions(), node.children);
    }
  }
}

}  // namespace

TEST_F(Window, LayoutCaptionAndDesignTimeTexts) {
  MainWindow form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zelvo Quillet Tool (beta) v0.2.45"));
  EXPECT_EQ(form.size(), QSize(792, 554));
  for (const char* name : {"lblLength(0)", "lblLength(1)"}) EXPECT_EQ(Text(form, name), QStringLiteral("[0 = 0%]"));
  EXPECT_EQ(Text(form, "lblElapsedTime"), QStringLiteral("0"));
  EXPECT_EQ(Text(form, "Label5"), QStringLiteral("Elapsed(seconds):"));
  EXPECT_EQ(Text(form, "Label1(0)"), QStringLiteral("Source:"));
  EXPECT_EQ(Text(form, "Label1(1)"), QStringLiteral("Target:"));
  EXPECT_EQ(Text(form, "lblHighest(1)"), QStringLiteral("Highest"));
  EXPECT_EQ(Text(form, "lblMiddle(0)"), QStringLiteral("Middle"));
  EXPECT_EQ(Text(form, "lblLowest(0)"), QStringLiteral("Lowest"));
  EXPECT_EQ(Text(form, "Label3(1)"), QStringLiteral("Sort by ASCII"));
  EXPECT_EQ(Text(form, "Label4(0)"), QStringLiteral("Sort by Frequent"));
  EXPECT_EQ(std::string(kRulerText).size(), 79u);
  EXPECT_EQ(Text(form, "Label2(1)"), QString::fromLatin1(kRulerText));
  for (const char* name : {"lblFreq(0)", "lblFreq(1)"})
    EXPECT_EQ(Text(form, name), QStringLiteral("F\nr\ne\nq\nu\ne\nn\nt"));
  // The classic places in pixels; lblFreq element 1 in the upper pane.
  EXPECT_EQ(InClient(form, "picGraphic(1)"), QRect(112, 296, 345, 201));
  EXPECT_EQ(InClient(form, "listSortedFreq(0)"), QRect(600, 40, 185, 197));
  EXPECT_EQ(InClient(form, "lblFreq(1)").top(), 56);
  EXPECT_EQ(InClient(form, "lblFreq(0)").top(), 312);
  const QFont font = Child<QLabel>(form, "lblLength(0)")->font();
  EXPECT_TRUE(font.bold());
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 9.75);
  EXPECT_EQ(Child<QListWidget>(form, "listASCII(0)")->count(), 0);
}

TEST_F(Window, MenuBarIsBuiltFromTheModel) {
  MainWindow form;
  ExpectMenuMatches(form.menuBar()->actions(), MenuBarModel());
  EXPECT_EQ(form.Action("mnuSortSwap")->iconText(), QStringLiteral("Sort & Swap"));  // "&&" shows one "&"
  EXPECT_EQ(form.Action("mnuCommandCompare")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  EXPECT_EQ(form.Action("mnuFileExit")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_X));
}

TEST_F(Window, DisabledSubmenusCannotBeOpened) {
  MainWindow form;
  form.show();
  // Popup menus and key events need a window that is really on the screen, so the test waits for
  // the form and then for the menu.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QMenu* compression = form.Menu("mnuCompress");
  compression->popup(form.mapToGlobal(QPoint(100, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(compression));
  for (const char* name : {"mnuX100Hybrid", "mnuSlidingWindow", "mnuCompress200"}) {
    // Making the entry current and pressing Right is how a submenu is opened from the keyboard.
    compression->setActiveAction(form.Action(name));
    QTest::keyClick(compression, Qt::Key_Right);
    // A submenu may appear with a delay. Without this pause the check could pass simply because it
    // looked too early.
    QTest::qWait(20);
    EXPECT_FALSE(form.Menu(name)->isVisible()) << name;
  }
  // An enabled one opens the same way.
  compression->setActiveAction(form.Action("mnuZLib"));
  // The control case: the same key opens a submenu that is enabled, so the refusals above come
  // from the disabled state and not from the way the test presses keys.
  QTest::keyClick(compression, Qt::Key_Right);
  EXPECT_TRUE(QTest::qWaitFor([&] { return form.Menu("mnuZLib")->isVisible(); }, 1000));
  // Open popups hold mouse and keyboard, so both are closed before the form goes away.
  compression->hide();
  form.Menu("mnuZLib")->hide();
}

TEST_F(Window, PortMapsEveryIconButtonSetAndTitle) {
  MainWindow form;
  const std::vector<std::pair<MessageIcon, QMessageBox::Icon>> icons = {
      {MessageIcon::None, QMessageBox::NoIcon},
      {MessageIcon::Information, QMessageBox::Information},
      {MessageIcon::Warning, QMessageBox::Warning},
      {MessageIcon::Critical, QMessageBox::Critical}};
  struct ButtonCase {
    MessageButtons buttons;
    QMessageBox::StandardButtons expected;
    QMessageBox::StandardButton def;
    QMessageBox::StandardButton escape;
    std::vector<std::pair<QMessageBox::StandardButton, MessageAnswer>> presses;
  };
  // Each row names the button set, the default for Enter, the answer for Esc and every button that
  // can be pressed. The default is the affirmative button; Esc means Cancel or No where there is
  // one, and Ok where that is the only button.
  const std::vector<ButtonCase> buttonCases = {
      {MessageButtons::Ok, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok, {{QMessageBox::Ok, MessageAnswer::Ok}}},
      {MessageButtons::OkCancel,
       QMessageBox::Ok | QMessageBox::Cancel,
       QMessageBox::Ok,
       QMessageBox::Cancel,
       {{QMessageBox::Ok, MessageAnswer::Ok}, {QMessageBox::Cancel, MessageAnswer::Cancel}}},
      {MessageButtons::YesNo,
       QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes,
       QMessageBox::No,
       {{QMessageBox::Yes, MessageAnswer::Yes}, {QMessageBox::No, MessageAnswer::No}}},
  };
  // Four icons times five presses (one for Ok, two each for OkCancel and YesNo) make twenty boxes.
  for (const auto& [icon, qtIcon] : icons) {
    for (const auto& bc : buttonCases) {
      for (const auto& [press, answer] : bc.presses) {
        // ShowMessage returns only when its box has been answered, so the answerer must be in
        // place before the call. A new one for each box keeps the count of seen boxes at one.
        BoxAnswerer answerer;
        answerer.answers = {press};
        // The line ends arrive in the box as single line feeds, while the markup characters in the
        // text and the trailing space of the title come through unchanged.
        const Message message{"line one\r\n\r\nline <b>three</b>", "Title ", icon, bc.buttons};
        EXPECT_EQ(form.Port().ShowMessage(message), answer);
        ASSERT_EQ(answerer.seen.size(), 1u);
        const auto& seen = answerer.seen[0];
        EXPECT_EQ(seen.icon, qtIcon);
        EXPECT_EQ(seen.buttons, bc.expected);
        EXPECT_EQ(seen.defaultButton, bc.def);
        EXPECT_EQ(seen.escapeButton, bc.escape);
        EXPECT_EQ(seen.title, QStringLiteral("Title "));
        EXPECT_EQ(seen.text, QStringLiteral("line one\n\nline <b>three</b>"));
      }
    }
  }
  // Esc on a question is its cautious answer.
  BoxAnswerer answerer;
  answerer.whileShown = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); };
  // Nothing is pressed by the answerer's list here: the key goes to the box itself, so the result
  // comes from its escape button.
  EXPECT_EQ(form.Port().ShowMessage({"q", "t", MessageIcon::None, MessageButtons::YesNo}), MessageAnswer::No);
}

TEST_F(Window, FileDialogsOfferTheFilter) {
  zelvo::testing::EnsureApplication();
  for (const auto mode : {FileDialogMode::Open, FileDialogMode::Save}) {
    QFileDialog dialog;
    ConfigureFileDialog(dialog, mode);
    EXPECT_EQ(dialog.nameFilters(), (QStringList{"Zelvo default (*.ZLV)", "All Files (*)"}));
    // Opening starts with every file visible, saving with the program's own kind.
    EXPECT_EQ(dialog.selectedNameFilter(), mode == FileDialogMode::Open ? "All Files (*)" : "Zelvo default (*.ZLV)");
    EXPECT_EQ(dialog.acceptMode(), mode == FileDialogMode::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    // With no default suffix a typed name is used exactly as typed, without an extension being
    // added.
    EXPECT_TRUE(dialog.defaultSuffix().isEmpty());
    // The dialog does not ask before overwriting, because that question belongs to the Save
    // command; a question from both would ask the user twice.
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
  }
}

// Open answers a name that does not exist with its own "File is not exist": the
// dialog hands back whatever name is typed instead of refusing it itself.
TEST_F(Window, OpenDialogHandsBackANameThatDoesNotExist) {
  QFileDialog dialog;
  ConfigureFileDialog(dialog, FileDialogMode::Open);
  dialog.setDirectory(QString::fromStdString(dir_.string()));
  dialog.selectFile(QStringLiteral("missing.bin"));
  // A dialog that refuses the name says so in a box of its own: close it.
  QTimer closer;
  // The timer repeats, so a box that comes up during accept is closed from inside its own event
  // loop and the test goes on to fail instead of hanging.
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QWidget* box = QApplication::activeModalWidget()) box->close();
  });
  closer.start(50);
  // accept is a protected slot of QFileDialog. Invoking it by name reaches it as a click on the
  // dialog's button would, and DirectConnection runs it before the next line.
  QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_EQ(dialog.selectedFiles().size(), 1);
  EXPECT_EQ(dialog.selectedFiles().constFirst(), QString::fromStdString((dir_ / "missing.bin").string()));
}

// A file named at start is opened once the window is on the screen, so that a
// message of Open stands over the window.
TEST_F(Window, FileGivenAtStartOpensOnceTheWindowIsShown) {
  const std::string input = WriteFile("start.bin", Bytes{1, 2, 3});
  MainWindow form;
  // Before the window is shown the name is only remembered. The short wait afterwards gives a
  // premature start the chance to reveal itself.
  form.OpenFileWhenShown(QString::fromStdString(input));
  QTest::qWait(50);
  EXPECT_FALSE(form.IsBusy());
  EXPECT_TRUE(form.State().OriginalFileName.empty());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The file is loaded by a command that runs in the background, so both conditions are needed:
  // the name has arrived and the window has finished with it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.State().OriginalFileName == input && !form.IsBusy(); }, 5'000));
  EXPECT_EQ(form.State().Source.Length(), 3);
  // Shown already: at once.
  const std::string second = WriteFile("second.bin", Bytes{4, 5});
  form.OpenFileWhenShown(QString::fromStdString(second));
  // A file of two bytes may be loaded before this line is reached. Still busy or already finished
  // are both proof that the command started without waiting for another show.
  EXPECT_TRUE(form.IsBusy() || form.State().OriginalFileName == second);
  WaitIdle(form);
  EXPECT_EQ(form.State().OriginalFileName, second);
}

// The seconds in the status bar are the command's own: the time a dialog or a
// message waits for the user is not counted.
TEST_F(Window, StatusSecondsLeaveOutTheUsersAnswers) {
  const std::string input = WriteFile("slow.bin", Bytes{1, 2, 3});
  MainWindow form;
  form.show();
  QString whileAsked;
  // The chooser takes the place of the file dialog. It waits inside the call, exactly where a user
  // would be choosing, and reads the status text at the end of that wait.
  form.Port().SetFileNameChooser([&](FileDialogMode) -> std::optional<std::string> {
    QTest::qWait(1300);  // the user takes a while to choose
    whileAsked = form.StatusText();
    return input;
  });
  RunAction(form, "mnuFileOpen");
  EXPECT_EQ(form.State().OriginalFileName, input);
  // After 1.3 seconds of waiting the text still says 0 s, so the clock stands still while the
  // question is open.
  EXPECT_TRUE(whileAsked.startsWith(QStringLiteral("Open \u2014 0 s"))) << whileAsked.toStdString();
  const QString status = form.StatusText();
  ASSERT_TRUE(status.startsWith(QStringLiteral("Open \u2014 "))) << status.toStdString();
  // Split at spaces, the status has the command in field 0, the dash in field 1 and the seconds in
  // field 2. A clock that counted the wait would give at least 1.3.
  EXPECT_LT(status.section(QStringLiteral(" "), 2, 2).toDouble(), 1.0) << status.toStdString();
}

TEST_F(Window, SessionThroughTheActions) {
  Bytes original;
  // Every third byte is 'A', so 1500 bytes hold 500 of 'A' and 1000 of 'B'. The counts in the
  // lists and the three scale labels below follow from this.
  for (int i = 0; i < 1500; ++i) original.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 'A' : 'B'));
  const std::string input = WriteFile("data.bin", original);
  const std::string output = (dir_ / "result.ZLV").string();

  MainWindow form;
  form.show();
  std::deque<std::string> names = {input, output};
  // Each call hands out the next name: the input to Open, then the output to Save. When none is
  // left it returns nullopt, which means that no file was chosen.
  form.Port().SetFileNameChooser([&](FileDialogMode) -> std::optional<std::string> {
    if (names.empty()) return std::nullopt;
    std::string next = names.front();
    names.pop_front();
    return next;
  });
  BoxAnswerer answerer;

  RunAction(form, "mnuFileOpen");
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Zelvo Quillet Tool (beta) v0.2.45 [data.bin: 1,500]"));
  EXPECT_EQ(Text(form, "lblLength(0)"), QStringLiteral("[1,500 = 100.000%]"));
  EXPECT_EQ(Text(form, "lblLength(1)"), QStringLiteral("[0 = 0.000%]"));
  auto* ascii0 = Child<QListWidget>(form, "listASCII(0)");
  auto* sorted0 = Child<QListWidget>(form, "listSortedFreq(0)");
  // One header row and 256 value rows. The row of byte value v is therefore 1 + v, and 'A' is
  // looked up at 1 + 65.
  ASSERT_EQ(ascii0->count(), 257);
  ASSERT_EQ(sorted0->count(), 257);
  EXPECT_EQ(ascii0->item(0)->text(), QStringLiteral("ASCII\tFreq"));
  EXPECT_EQ(ascii0->item(1 + 'A')->text(), QStringLiteral("65\t500"));
  EXPECT_EQ(ascii0->item(1 + 'B')->text(), QStringLiteral("66\t1000"));
  EXPECT_EQ(sorted0->item(0)->text(), QStringLiteral("Index\tASCII\tFreq"));
  // A sorted row gives rank, value and count, the most frequent first. The 254 absent values all
  // have count 0, and of these value 0 is the first.
  EXPECT_EQ(sorted0->item(1)->text(), QStringLiteral("0\t66\t1000"));
  EXPECT_EQ(sorted0->item(2)->text(), QStringLiteral("1\t65\t500"));
  EXPECT_EQ(sorted0->item(3)->text(), QStringLiteral("2\t0\t0"));
  EXPECT_EQ(Text(form, "lblHighest(0)"), QStringLiteral("1,000"));
  // Half of the highest count: the graph starts on the linear scale, and 500 lies midway between 0
  // and 1000.
  EXPECT_EQ(Text(form, "lblMiddle(0)"), QStringLiteral("500"));
  EXPECT_EQ(Text(form, "lblLowest(0)"), QStringLiteral("0"));

  RunAction(form, "mnuZLibCompress");
  const Bytes encoded = form.State().Target.Content();
  ASSERT_GT(encoded.size(), 8u);
  // The percentage is measured against the 1500 bytes of the opened file. Replace keeps that base
  // although the Source shrinks, which is why both length labels agree after it.
  EXPECT_EQ(Text(form, "lblLength(1)"),
            QString::fromStdString("[" + std::to_string(encoded.size()) + " = ") +
                QString::number(100.0 * static_cast<double>(encoded.size()) / 1500.0, 'f', 3) + QStringLiteral("%]"));
  // Seconds with exactly three decimals; the value depends on the machine, so only the form is
  // checked.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3}$")).match(Text(form, "lblElapsedTime")).hasMatch());
  EXPECT_EQ(Child<QListWidget>(form, "listASCII(1)")->count(), 257);

  RunAction(form, "mnuCommandReplace");
  EXPECT_EQ(form.State().Source.Content(), encoded);
  EXPECT_EQ(Text(form, "lblLength(0)"), Text(form, "lblLength(1)"));

  RunAction(form, "mnuZLibDeCompress");
  EXPECT_EQ(form.State().Target.Content(), original);
  EXPECT_EQ(Text(form, "lblLength(1)"), QStringLiteral("[1,500 = 100.000%]"));
  EXPECT_EQ(Child<QListWidget>(form, "listASCII(1)")->item(1 + 'B')->text(), QStringLiteral("66\t1000"));

  // Nothing so far may have shown a box. It also makes Compare's report the first entry, index 0.
  ASSERT_TRUE(answerer.seen.empty());
  RunAction(form, "mnuCommandCompare");
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Compare"));
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
  EXPECT_TRUE(answerer.seen[0].text.startsWith(
      QStringLiteral("Source and Target's size is different \nDifferent found at position = 1\n")));

  RunAction(form, "mnuFileSave");
  std::ifstream saved(output, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(saved), {}), original);
  // Saving under a name that does not exist yet asks nothing, so the count stays at Compare's
  // single box.
  EXPECT_EQ(answerer.seen.size(), 1u);
  EXPECT_FALSE(form.IsBusy());
  // The override cursors form a stack that must be empty again; one left behind would cover the
  // whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Window, CommandsAreRefusedWhileOneRuns) {
  MainWindow form;
  // The two buffers differ in the last byte only, so whether Replace ran can be read from the
  // Source.
  form.State().Source.SetContent(Bytes{1, 2, 3});
  form.State().Target.SetContent(Bytes{1, 2, 4});
  BoxAnswerer answerer;
  bool busyInside = false;
  // Runs while the box is open, inside the command that showed it. If either trigger took effect,
  // Replace would change the Source to 1, 2, 4 and Compare would bring a second box; the checks
  // afterwards exclude both.
  answerer.whileShown = [&](QMessageBox&) {
    // Compare's message is up: the window is busy with it.
    busyInside = form.IsBusy();
    form.Action("mnuCommandReplace")->trigger();
    form.Action("mnuCommandCompare")->trigger();
  };
  RunAction(form, "mnuCommandCompare");
  EXPECT_TRUE(busyInside);
  EXPECT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(form.State().Source.Content(), (Bytes{1, 2, 3}));
  EXPECT_FALSE(form.IsBusy());
  // Afterwards the window takes commands again.
  answerer.whileShown = nullptr;
  // Replace now goes through and copies the Target, so the earlier refusal came from the running
  // command and not from a lasting state.
  RunAction(form, "mnuCommandReplace");
  EXPECT_EQ(form.State().Source.Content(), (Bytes{1, 2, 4}));
}

TEST_F(Window, ShortcutsReachTheirCommands) {
  MainWindow form;
  form.show();
  form.activateWindow();
  // Shortcuts are delivered only to an active window, so a key pressed any earlier would be lost.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  BoxAnswerer answerer;
  answerer.answers = {QMessageBox::Ok, QMessageBox::Cancel};
  // Item views have a copy key of their own, normally Ctrl+C. With the focus in a list the test
  // shows that the key still reaches Compare.
  Child<QListWidget>(form, "listASCII(0)")->setFocus();
  QTest::keyClick(&form, Qt::Key_C, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.seen.size() == 1; }, 2000));
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Compare Error"));
  EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Target is empty"));
  // The box took the activation away, so the form has to get it back before the next shortcut.
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  QTest::keyClick(&form, Qt::Key_X, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return answerer.seen.size() == 2; }, 2000));
  EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Exit"));
  EXPECT_TRUE(form.isVisible());  // Cancel
}

TEST_F(Window, GraphPixelsForAKnownBuffer) {
  // Value 0 ten times, 7 five times, 255 ten times: Highest 10, Lowest 0.
  Bytes data(10, 0);
  data.insert(data.end(), 5, 7);
  data.insert(data.end(), 10, 255);
  const ContentStatistics stats = CountContentFrequency(data);
  QImage image(512, 100, QImage::Format_RGB32);
  DrawContentGraphic(image, stats);
  auto columnHeight = [&](int x, QColor colour) {
    int height = 0;
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) == colour) ++height;
    return height;
  };
  const QColor lightBlue(64, 128, 255);  // seen on black
  EXPECT_EQ(columnHeight(0, lightBlue), 100);  // value 0: blue, full height
  EXPECT_EQ(columnHeight(14, lightBlue), 50);  // value 7: blue, half height
  EXPECT_EQ(image.pixelColor(14, 49), QColor(Qt::black));
  EXPECT_EQ(image.pixelColor(14, 50), lightBlue);
  EXPECT_EQ(columnHeight(510, QColor(255, 0, 0)), 100);  // value 255: red, full height
  EXPECT_EQ(columnHeight(2, QColor(Qt::black)), 100);    // value 1: count 0 = Lowest, no bar
  EXPECT_EQ(columnHeight(1, QColor(Qt::black)), 100);    // between the bars

  // Equal counts: every bar stands at full height; an empty buffer has none.
  Bytes each(256);
  for (int v = 0; v < 256; ++v) each[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
  DrawContentGraphic(image, CountContentFrequency(each));
  for (int v = 0; v < 256; v += 5) EXPECT_EQ(columnHeight(v * 2, BarColour(v)), 100) << v;
  for (int x = 1; x < image.width(); x += 2) EXPECT_EQ(columnHeight(x, QColor(Qt::black)), 100);
  DrawContentGraphic(image, CountContentFrequency(Bytes{}));
  for (int x = 0; x < image.width(); x += 7) EXPECT_EQ(columnHeight(x, QColor(Qt::black)), 100);
  EXPECT_EQ(BarColour(6), QColor(255, 255, 255));
  EXPECT_EQ(BarColour(13), QColor(255, 255, 255));

  // The same through the window's pane: 345 pixels wide, unit i at i * 345 / 256.
  MainWindow form;
  form.State().Source.SetContent(data);
  form.ShowContentGraphic(Pane::Source);
  const QImage& pane = Child<FrequencyGraph>(form, "picGraphic(0)")->Image();
  ASSERT_EQ(pane.size(), QSize(345, 201));
  const int x7 = 7 * 345 / 256;
  int blue = 0;
  for (int y = 0; y < pane.height(); ++y) blue += pane.pixelColor(x7, y) == BarColour(0) ? 1 : 0;
  EXPECT_EQ(blue, 201 - 5 * 201 / 10);
  EXPECT_EQ(pane.pixelColor(255 * 345 / 256, 0), QColor(255, 0, 0));
}

TEST_F(Window, ExitQuestionOnClose) {
  MainWindow form;
  form.State().Source.SetContent(Bytes{1, 2});
  form.show();
  BoxAnswerer answerer;
  answerer.answers = {QMessageBox::Cancel};
  // close returns false when the window refuses the close event, here because the question was
  // answered with Cancel. Window and buffers must be as they were.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.State().Source.Content(), (Bytes{1, 2}));
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Exit"));
  EXPECT_EQ(answerer.seen[0].text, QStringLiteral("Are you want to exit program ?\n\nOK to exit"));
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Information);
  EXPECT_EQ(answerer.seen[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);

  // Exit in the menu asks the same; OK closes the window and the other windows.
  HelpWindow* help = form.Help();
  help->show();
  answerer.answers = {QMessageBox::Ok};
  form.Action("mnuFileExit")->trigger();
  // The count goes from one to two, so leaving through the menu asks only once although it ends in
  // the same close.
  EXPECT_EQ(answerer.seen.size(), 2u);
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(help->isVisible());
}

namespace {

// Counts the events of one type that reach the object it filters.
class EventCounter : public QObject {
 public:
  EventCounter(QEvent::Type type, int& count) : type_(type), count_(count) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == type_) ++count_;
    // Returning false lets the event go on to the object; returning true would swallow the paint
    // that is being counted.
    return false;
  }

 private:
  QEvent::Type type_;
  // Refers to the caller's variable, which has to live as long as the filter is installed.
  int& count_;
};

}  // namespace

TEST_F(Window, StartUpShowsTheSplashThenTheWindow) {
  // Declared before the form because the form uses this very object as its About window; in
  // reverse order of destruction the form goes first.
  AboutWindow about;
  const QString caption = about.windowTitle();
  EXPECT_EQ(caption, QStringLiteral("About Zelvo Vardo Tool"));
  bool splashSeen = false;
  // The wait that follows the load processes no events: the splash must have been
  // exposed and painted before it, or it stays blank on a real screen.
  int paints = 0;
  bool exposed = false;
  int paintedBeforeLoad = 0;
  EventCounter counter(QEvent::Paint, paints);
  // Installed before start-up so that the first paint of the splash is counted too.
  about.installEventFilter(&counter);
  const auto start = std::chrono::steady_clock::now();
  const auto splash = std::chrono::milliseconds(400);
  // The callback runs after the main window is built and before it is shown, the one moment at
  // which splash and hidden window can be observed together. It only records, and the checks
  // follow when start-up has returned.
  auto form = StartWorkbench(about, splash, [&](MainWindow& loaded) {
    // As a splash the window has no title, no frame and no usable OK button.
    splashSeen = about.isVisible() && about.windowTitle().isEmpty() && about.IsSplash() &&
                 (about.windowFlags() & Qt::FramelessWindowHint) && !about.OkButton()->isVisible() &&
                 !about.OkButton()->isEnabled() && !loaded.isVisible();
    exposed = about.windowHandle() != nullptr && about.windowHandle()->isExposed();
    paintedBeforeLoad = paints;
  });
  // The splash time is a lower bound; a slow load may make the whole start longer.
  EXPECT_GE(std::chrono::steady_clock::now() - start, splash);
  EXPECT_TRUE(splashSeen);
  EXPECT_TRUE(exposed);
  EXPECT_GE(paintedBeforeLoad, 1);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(about.isVisible());
  // The same object serves as the About dialog later, so title, frame and button must have been
  // given back.
  EXPECT_EQ(about.windowTitle(), caption);
  EXPECT_FALSE(about.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(about.OkButton()->isEnabled());
  EXPECT_EQ(form->About(), &about);
  EXPECT_EQ(kSplashTime, std::chrono::milliseconds(3000));
}

TEST_F(Window, AboutAndHelpWindows) {
  AboutWindow about;
  EXPECT_EQ(about.size(), QSize(452, 248));
  EXPECT_EQ(Text(about, "Label1"), QStringLiteral("Zelvo"));
  EXPECT_EQ(Text(about, "Label2"), QStringLiteral("Quillet"));
  EXPECT_DOUBLE_EQ(Child<QLabel>(about, "Label1")->font().pointSizeF(), 24.0);
  EXPECT_TRUE(Child<QLabel>(about, "Label2")->font().italic());
  EXPECT_TRUE(Child<QLabel>(about, "lblEmail")->font().underline());
  const QString description = Text(about, "lblDescription");
  EXPECT_TRUE(description.startsWith(QStringLiteral("This program is in beta version (for evaluation only).\n")));
  EXPECT_TRUE(description.endsWith(QStringLiteral("\n\n") + AboutAuthor()));
  EXPECT_EQ(Text(about, "lblEmail"), AboutEmail());
  EXPECT_EQ(Text(about, "lblHomePage"), AboutHomePage());
  EXPECT_FALSE(AboutEmail().isEmpty());

  std::vector<QUrl> opened;
  about.SetUrlOpener([&](const QUrl& url) {
    opened.push_back(url);
    return false;  // no program registered: nothing changes
  });
  about.show();
  QTest::mouseClick(about.EmailLink(), Qt::LeftButton);
  QTest::mouseClick(about.HomePageLink(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[0], QUrl(QStringLiteral("mailto:") + AboutEmail()));
  EXPECT_EQ(opened[1], QUrl(AboutHomePage()));
  EXPECT_TRUE(about.isVisible());
  QTest::keyClick(&about, Qt::Key_Escape);
  EXPECT_FALSE(about.isVisible());
  about.show();
  QTest::keyClick(&about, Qt::Key_Return);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);

  // The help page shown is the one kept with the documents, byte for byte.
  HelpWindow help;
  EXPECT_EQ(help.windowTitle(), QStringLiteral("Help"));
  QFile kept(QStringLiteral(ZELVO_HELP_PAGE));
  QFile bundled(QStringLiteral(":/help/help.html"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  ASSERT_TRUE(bundled.open(QIODevice::ReadOnly));
  const QByteArray page = kept.readAll();
  EXPECT_EQ(bundled.readAll(), page);
  EXPECT_EQ(help.Page()->source(), QUrl(QString::fromLatin1(kHelpPage)));
  QTextDocument expected;
  expected.setHtml(QString::fromUtf8(page));
  EXPECT_EQ(help.Page()->toPlainText(), expected.toPlainText());
  for (const char* part : {"The chain panel", "Recipes", "The command line", "The Bytes view"})
    EXPECT_TRUE(help.Page()->toPlainText().contains(QLatin1String(part))) << part;
  for (const auto key : {Qt::Key_Escape, Qt::Key_Enter}) {
    help.show();
    QTest::keyClick(&help, key);
    EXPECT_FALSE(help.isVisible());
  }
}

TEST_F(Window, HelpMenuShowsTheWindowsModally) {
  MainWindow form;
  form.show();
  bool aboutShown = false;
  // The timer is set before the trigger because the trigger does not return while the modal dialog
  // is open. It fires inside the dialog's own event loop, looks at the dialog and clicks OK, which
  // lets the test continue.
  QTimer::singleShot(50, [&] {
    auto* dialog = qobject_cast<AboutWindow*>(QApplication::activeModalWidget());
    // A visible OK button and a title tell the ordinary About dialog from its splash form.
    aboutShown = dialog != nullptr && dialog->OkButton()->isVisible() && !dialog->windowTitle().isEmpty();
    if (dialog != nullptr) dialog->OkButton()->click();
  });
  form.Action("mnuHelpAbout")->trigger();
  EXPECT_TRUE(aboutShown);
  bool helpShown = false;
  QTimer::singleShot(50, [&] {
    auto* dialog = qobject_cast<HelpWindow*>(QApplication::activeModalWidget());
    helpShown = dialog != nullptr;
    if (dialog != nullptr) dialog->OkButton()->click();
  });
  form.Action("mnuHelpHelp")->trigger();
  EXPECT_TRUE(helpShown);
}

TEST_F(Window, CrcAndAutoDecodeThroughTheMenu) {
  Bytes original;
  // The text has 13 characters before its terminating zero, so the index stays within it.
  for (int i = 0; i < 4000; ++i) original.push_back(static_cast<std::uint8_t>("stacked text "[i % 13]));
  MainWindow form;
  form.State().Source.SetContent(original);
  BoxAnswerer answerer;

  // RLE would refuse this input; Shuffle then ZLib make a stack of two.
  RunAction(form, "mnuShuffleEncode");
  RunAction(form, "mnuCommandReplace");
  RunAction(form, "mnuZLibCompress");
  RunAction(form, "mnuCommandReplace");
  RunAction(form, "mnuCRCAdd");
  RunAction(form, "mnuCommandReplace");
  // Kept for three later checks: automatic decoding must leave the Source like this, and Remove
  // must deliver it without its first four bytes.
  const Bytes withWord = form.State().Source.Content();
  ASSERT_TRUE(answerer.seen.empty());

  RunAction(form, "mnuCRCCheck");
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Source CRC Valid / Correct"));
  EXPECT_TRUE(answerer.seen[0].text.startsWith(QStringLiteral("CRC = ")));

  // Both boxes of the automatic decoding are answered with Yes.
  answerer.answers = {QMessageBox::Yes, QMessageBox::Yes};
  RunAction(form, "mnuCommandAutoDecode");
  // One box came from the CRC check and two from the decoding, so the decoding's boxes stand at
  // index 1 and 2.
  ASSERT_EQ(answerer.seen.size(), 3u);
  EXPECT_EQ(answerer.seen[1].title, QStringLiteral("Auto Decode / DeCompress Warning"));
  EXPECT_EQ(answerer.seen[1].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(answerer.seen[2].title, QStringLiteral("Auto Decode / DeCompress Error "));
  // From the stack of check word, ZLib and Shuffle the decoding gets back to the first buffer in
  // one command and writes it to Target, leaving the Source as it was.
  EXPECT_EQ(form.State().Target.Content(), original);
  EXPECT_EQ(form.State().Source.Content(), withWord);
  EXPECT_EQ(Text(form, "lblLength(1)").left(7), QStringLiteral("[4,000 "));

  RunAction(form, "mnuCRCGet");
  ASSERT_EQ(answerer.seen.size(), 4u);
  EXPECT_EQ(answerer.seen[3].text, QStringLiteral("Current Source CRC is = 0"));
  EXPECT_EQ(answerer.seen[3].icon, QMessageBox::NoIcon);
  RunAction(form, "mnuCRCRemove");
  // The check word takes the first four bytes. Remove puts the rest into Target instead of
  // changing the Source.
  EXPECT_EQ(Bytes(withWord.begin() + 4, withWord.end()), form.State().Target.Content());
  EXPECT_FALSE(form.IsBusy());
}

// After Open, a drop or a recent file, no pane, line or view measures a result
// of the file before against the file now open: the Target is emptied.
TEST_F(Window, OpenEmptiesATargetMadeFromAnotherFile) {
  const std::string exe = WriteFile("exe", Bytes(4000, 'x'));
  const std::string next = WriteFile("next.bin", Bytes(1000, 'y'));
  MainWindow form;
  form.show();
  BoxAnswerer answerer;
  form.OpenFile(QString::fromStdString(exe));
  WaitIdle(form);
  RunAction(form, "mnuZLibCompress");
  ASSERT_GT(form.State().Target.Length(), 0);
  ASSERT_EQ(form.OriginText(Pane::Target), QStringLiteral("ZLib Compress of Source"));
  form.BytesView()->ShowBeside(&form);
  for (const bool drop : {false, true}) {
    if (drop) {
      RunAction(form, "mnuZLibCompress");
      ASSERT_GT(form.State().Target.Length(), 0);
    }
    form.OpenFile(QString::fromStdString(drop ? exe : next));
    WaitIdle(form);
    EXPECT_EQ(form.State().Target.Length(), 0);
    EXPECT_EQ(form.OriginText(Pane::Target), QString());
    EXPECT_TRUE(form.InfoText(Pane::Target).startsWith(QStringLiteral("empty"))) << form.InfoText(Pane::Target).toStdString();
    EXPECT_EQ(Text(form, "lblLength(1)"), QStringLiteral("[0 = 0.000%]"));
    form.BytesView()->FinishComparison();
    EXPECT_EQ(form.BytesView()->LegendText(Pane::Target), QStringLiteral("Target: 0 bytes"));
  }
  EXPECT_TRUE(answerer.seen.empty());
}

TEST_F(Window, DamagedFileThroughTheDecodeCommandKeepsTarget) {
  // An RLE buffer whose count stream length runs past its end.
  const std::string damaged = WriteFile("damaged.zlv", Bytes{0x01, 0x5A, 0x4C, 0x56, 0xF0, 0xFF, 0xFF, 0x7F, 0x00});
  MainWindow form;
  form.Port().SetFileNameChooser([&](FileDialogMode) -> std::optional<std::string> { return damaged; });
  BoxAnswerer answerer;
  RunAction(form, "mnuFileOpen");
  form.State().Target.SetContent(Bytes{7, 7});
  RunAction(form, "mnuCompressRLEDeCompress");
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("DeCompress RLE Error"));
  EXPECT_EQ(answerer.seen[0].icon, QMessageBox::Critical);
  EXPECT_EQ(form.State().Target.Content(), (Bytes{7, 7}));
  EXPECT_FALSE(form.IsBusy());
}

namespace {

// Every label of the panes has the room for its whole text, and every list row too.
void ExpectEverythingWhole(MainWindow& form) {
  for (QLabel* label : form.findChildren<QLabel*>()) {
    // The information lines show what fits (their whole text in the tooltip);
    // the ruler spreads its words over its width.
    const QString name = label->objectName();
    if (name.startsWith(QStringLiteral("lblInfo")) || name.startsWith(QStringLiteral("Label2")) || !label->isVisibleTo(&form))
      continue;
    if (label->objectName() == QStringLiteral("lblStatus")) continue;
    const QFontMetrics metrics(label->font());
    int widest = 0;
    const QStringList lines = label->text().split(QLatin1Char('\n'));
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    EXPECT_LE(widest, label->width()) << label->objectName().toStdString() << " " << label->text().toStdString();
    EXPECT_LE(metrics.lineSpacing() * static_cast<int>(lines.size()) - metrics.leading(), label->height())
        << label->objectName().toStdString();
  }
  for (StatisticsList* list : form.findChildren<StatisticsList*>())
    for (int i = 0; i < list->count(); ++i)
      EXPECT_LE(list->RowWidth(list->item(i)->text()), list->RowRoom()) << list->objectName().toStdString() << " " << i;
  // A pane cuts off nothing of its parts.
  for (BufferPane* pane : form.findChildren<BufferPane*>())
    for (QWidget* part : pane->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      EXPECT_TRUE(pane->rect().contains(part->geometry())) << part->objectName().toStdString();
}

}  // namespace

TEST_F(Window, LabelsAndCellsShowTheLargestValuesWhole) {
  MainWindow form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  form.State().Source.SetContent(Bytes(16'000'000, 0x41));
  form.State().OriginalSize = 16'000'000;
  form.ShowContentGraphic(Pane::Source);
  // A Target of 2,147,483,647 bytes of one value, as the statistics would count it.
  PaneFigures big;
  big.stats.counts[255] = 2'147'483'647;
  big.stats.sortedCounts[0] = 2'147'483'647;
  for (int r = 0; r < 256; ++r) big.stats.rankedValues[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>((r + 255) % 256);
  big.stats.highest = 2'147'483'647;
  big.length = 2'147'483'647;
  big.originalSize = 16'000'000;
  form.ShowPaneFigures(Pane::Target, big);
  form.SetElapsedText(QStringLiteral("12345.678"));
  QApplication::processEvents();
  EXPECT_EQ(Text(form, "lblLength(0)"), QStringLiteral("[16,000,000 = 100.000%]"));
  EXPECT_EQ(Text(form, "lblHighest(1)"), QStringLiteral("2,147,483,647"));
  EXPECT_EQ(Text(form, "lblLength(1)"), QStringLiteral("[2,147,483,647 = 13421.773%]"));
  ExpectEverythingWhole(form);
  // The bar of the one value stands at full height: no empty graph.
  const QImage& graph = Child<FrequencyGraph>(form, "picGraphic(0)")->Image();
  EXPECT_EQ(graph.pixelColor(0x41 * graph.width() / 256, 0), BarColour(0x41));

  // Larger, the panes grow: the graphs take width and both panes share the height.
  const QRect before = InClient(form, "picGraphic(1)");
  form.resize(1200, 900);
  QApplication::processEvents();
  const QRect upper = InClient(form, "picGraphic(0)");
  const QRect lower = InClient(form, "picGraphic(1)");
  EXPECT_GT(lower.width(), before.width() + 200);
  EXPECT_GT(lower.height(), before.height() + 100);
  EXPECT_EQ(upper.size(), lower.size());
  EXPECT_GT(lower.top(), upper.bottom());
  ExpectEverythingWhole(form);
  // The smallest window fits a 640 x 512 screen with its frame.
  EXPECT_LE(form.minimumSize().width(), 600);
  EXPECT_LE(form.minimumSize().height(), 440);
}

TEST_F(Window, CommandInTheBackgroundCanBeCancelledAndRefusesOthers) {
  Bytes text(12'000'000);
  std::uint32_t x = 7;
  for (auto& b : text) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>("etaoinshrdlu"[(x >> 16) % 12]);
  }
  MainWindow form;
  form.show();
  form.State().Source.SetContent(text);
  form.State().Target.SetContent(Bytes{1, 2, 3});
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(20);
  form.Action("mnuZLibCompress")->trigger();
  ASSERT_TRUE(form.IsBusy());
  ASSERT_TRUE(QTest::qWaitFor([&] { return form.StatusText().contains(QStringLiteral(" s \u2014 Esc cancels")); }, 2000));
  EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("ZLib Compress")));
  // Another command meanwhile is not run, and the status bar says so.
  form.Action("mnuCommandReplace")->trigger();
  EXPECT_EQ(form.StatusText(), QStringLiteral("Busy with ZLib Compress \u2014 Esc cancels"));
  QTest::qWait(300);
  EXPECT_GT(ticks, 5);  // the window's own events went on meanwhile
  form.CancelCommand();
  WaitIdle(form);
  EXPECT_EQ(form.State().Target.Content(), (Bytes{1, 2, 3}));
  EXPECT_EQ(form.State().Source.Length(), 12'000'000);
  EXPECT_TRUE(form.StatusText().contains(QStringLiteral("cancelled")));
  EXPECT_EQ(form.OriginText(Pane::Target), QStringLiteral("cancelled: Target unchanged (still empty)"));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A close request while busy asks first; Cancel lets the command run on.
  BoxAnswerer answerer;
  answerer.answers = {QMessageBox::Cancel, QMessageBox::Ok};
  form.Action("mnuZLibCompress")->trigger();
  ASSERT_TRUE(form.IsBusy());
  EXPECT_FALSE(form.close());
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Exit"));
  EXPECT_TRUE(answerer.seen[0].text.startsWith(QStringLiteral("A command is still running: ZLib Compress")));
  EXPECT_TRUE(form.IsBusy());
  // OK cancels it and closes the window once it has stopped.
  form.close();
  WaitIdle(form);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_EQ(form.State().Target.Content(), (Bytes{1, 2, 3}));
  EXPECT_EQ(answerer.seen.size(), 2u);
}

TEST_F(Window, RecentFilesCopyAndProvenance) {
  const std::string first = WriteFile("first.bin", Bytes(3000, 'a'));
  const std::string second = WriteFile("second.bin", Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  {
    MainWindow form;
    form.show();
    BoxAnswerer answerer;
    // What a drop, a recent file and the command line open goes through Open's checks.
    form.OpenFile(QString::fromStdString(first));
    WaitIdle(form);
    EXPECT_EQ(form.State().Source.Length(), 3000);
    EXPECT_EQ(form.OriginText(Pane::Source), QStringLiteral("opened from first.bin"));
    RunAction(form, "mnuZLibCompress");
    EXPECT_EQ(form.OriginText(Pane::Target), QStringLiteral("ZLib Compress of Source"));
    EXPECT_TRUE(form.InfoText(Pane::Target).contains(QStringLiteral("ZLib \u00B7 ")));
    EXPECT_TRUE(form.InfoText(Pane::Source).endsWith(QStringLiteral("0.000 bits/byte")));
    RunAction(form, "mnuCompressRLECompress");  // refused: a-runs made ZLib's stream, not RLE's
    ASSERT_EQ(answerer.seen.size(), 0u);
    form.OpenFile(QString::fromStdString(second));
    WaitIdle(form);
    // The result of first.bin is no result of second.bin: Open empties the Target.
    EXPECT_EQ(form.State().Target.Length(), 0);
    EXPECT_EQ(form.OriginText(Pane::Target), QString());
    RunAction(form, "mnuCompressRLECompress");
    ASSERT_EQ(answerer.seen.size(), 1u);
    EXPECT_EQ(form.OriginText(Pane::Target), QStringLiteral("refused: Target unchanged (still empty)"));
    // Rows copied without the header.
    auto* list = Child<StatisticsList>(form, "listASCII(0)");
    list->item(2)->setSelected(true);
    list->item(1)->setSelected(true);
    list->CopyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("0\t0\n1\t1\n"));
    EXPECT_EQ(form.Action("mnuCommandCompare")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
  }
  // The files opened last, newest first, in a new window too.
  MainWindow later;
  QMenu* recent = later.Menu(kRecentFilesMenu);
  ASSERT_EQ(recent->actions().size(), 2);
  EXPECT_EQ(recent->actions()[0]->text(), QStringLiteral("&1 second.bin"));
  EXPECT_EQ(recent->actions()[1]->text(), QStringLiteral("&2 first.bin"));
  recent->actions()[1]->trigger();
  WaitIdle(later);
  EXPECT_EQ(later.State().Source.Length(), 3000);
  for (int i = 0; i < 12; ++i) {
    later.OpenFile(QString::fromStdString(WriteFile("f" + std::to_string(i), Bytes{1})));
    WaitIdle(later);
  }
  EXPECT_EQ(later.RecentFiles().size(), MainWindow::kMaxRecentFiles);
  EXPECT_TRUE(later.RecentFiles()[0].endsWith(QStringLiteral("f11")));
}

TEST_F(Window, MessageBoxTitlesAndGraphTips) {
  QMessageBox box;
  ConfigureMessageBox(box, {"Source is empty !", "Auto Decode / DeCompress Warning", MessageIcon::Information,
                            MessageButtons::Ok});
  // The width is settled when the box is laid out, so it is shown and its events are processed
  // before it is measured.
  box.show();
  QApplication::processEvents();
  // The title is measured in bold because title bars often use a bold font, which needs more room
  // than the text of the box.
  QFont bold = QApplication::font();
  bold.setBold(true);
  EXPECT_GT(box.width(), QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 60);
  box.hide();
  // An empty title (Sort & Swap's) shows as the program's name in the title bar:
  // that is the title the box makes room for.
  const QString testName = QCoreApplication::applicationName();
  // The application name belongs to the whole process and also decides where default settings are
  // kept, so the old name is put back at the end.
  QCoreApplication::setApplicationName(QStringLiteral("Zelvo Quillet Tool"));
  QMessageBox untitled;
  ConfigureMessageBox(untitled, {"Source is empty !", "", MessageIcon::Information, MessageButtons::Ok});
  untitled.show();
  QApplication::processEvents();
  EXPECT_TRUE(untitled.windowTitle().isEmpty());
  // Room for the title and, beside it, the window menu's icon and three buttons.
  EXPECT_GT(untitled.width(), QFontMetrics(bold).horizontalAdvance(QCoreApplication::applicationName()) + 100);
  untitled.hide();
  QCoreApplication::setApplicationName(testName);

  Bytes data(300, 'A');
  data.insert(data.end(), 100, 0);
  const ContentStatistics stats = CountContentFrequency(data);
  // 300 of 400 bytes make 75 percent. The character is shown only for a printable value, so byte 0
  // below has just its number and hexadecimal form.
  EXPECT_EQ(BarToolTip(stats, 'A'), QStringLiteral("Byte 65 (0x41, 'A'): 300 of 400 = 75.000%"));
  EXPECT_EQ(BarToolTip(stats, 0), QStringLiteral("Byte 0 (0x00): 100 of 400 = 25.000%"));
  // ByteValueAt undoes the placing of the bars: the first pixel of each unit must lead back to its
  // value. At a width of 345, value 7 begins at pixel 9, and pixel 9 gives 7 again.
  for (const int width : {256, 345, 1000})
    for (int v = 0; v < 256; ++v) EXPECT_EQ(ByteValueAt(v * width / 256, width), v) << width;
  // On the logarithmic scale a rare value stands beside a frequent one.
  Bytes skewed(100'000, 1);
  skewed.push_back(2);
  QImage image(256, 100, QImage::Format_RGB32);
  // One against 100,000 is a thousandth of a pixel on 100 rows, so two rows above the bottom the
  // picture must be black.
  DrawContentGraphic(image, CountContentFrequency(skewed), GraphScale::Linear);
  EXPECT_EQ(image.pixelColor(2, 98), QColor(Qt::black));  // one pixel at most
  DrawContentGraphic(image, CountContentFrequency(skewed), GraphScale::Logarithmic);
  // With logarithms of count plus one the ratio is log 2 / log 100,001, about 0.06. The bar gets
  // roughly 6 of 100 rows, which includes row 95 but not row 60.
  EXPECT_EQ(image.pixelColor(2, 95), BarColour(2));
  EXPECT_EQ(image.pixelColor(2, 60), QColor(Qt::black));
}

namespace {

TEST(WindowSettings, SizeLimitFromTheCommandLineIsKeptAndStepsAreRead) {
  const zelvo::testing::TempFolder folder("zelvo-settings");
  const auto file = folder.Path() / "settings.ini";
  {
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    QString error;
    ASSERT_TRUE(ApplyWorkbenchSettings({"zelvo-workbench"}, settings, error));
    EXPECT_EQ(SizeLimit(), kDefaultSizeLimit);
    ASSERT_TRUE(ApplyWorkbenchSettings({"zelvo-workbench", "--max-size", "1G"}, settings, error));
    EXPECT_EQ(SizeLimit(), std::size_t{1} << 30);
    EXPECT_FALSE(ApplyWorkbenchSettings({"zelvo-workbench", "--max-size", "3G"}, settings, error));
    EXPECT_TRUE(error.contains("2147483647"));
    settings.setValue(kMaxStepsKey, 77);
  }
  SetSizeLimit(kDefaultSizeLimit);
  QSettings again(QString::fromStdString(file.string()), QSettings::IniFormat);
  QString error;
  ASSERT_TRUE(ApplyWorkbenchSettings({"zelvo-workbench"}, again, error));
  EXPECT_EQ(SizeLimit(), std::size_t{1} << 30);  // kept from the earlier run
  EXPECT_EQ(AutoDecodeMaxSteps(), 77);
  SetSizeLimit(kDefaultSizeLimit);
  SetAutoDecodeMaxSteps(kDefaultAutoDecodeMaxSteps);
}

}  // namespace

namespace {

// How the window answered a drag that entered over one child, moved over
// another and was dropped there: each event goes through the application to the
// widget under its point, in that widget's coordinates, as the platform sends it.
struct DragAnswers {
  bool enter = false;
  bool move = false;
  bool drop = false;
  // Remains IgnoreAction when the drag is refused on entering, because no drop is sent then.
  Qt::DropAction action = Qt::IgnoreAction;
};

DragAnswers DragOnto(MainWindow& form, const QMimeData& mime, const char* enterOver, const char* dropOver,
                     Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  // All three actions are offered, so the one reported back is the window's own choice.
  const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
  // Takes the centre of the named child and asks the form which widget lies there. That can be an
  // inner one, such as the viewport of a list, and the point is translated into its coordinates.
  auto under = [&](const char* name) {
    QWidget* child = Child<QWidget>(form, name);
    const QPoint inForm = child->mapTo(&form, QPoint(child->width() / 2, child->height() / 2));
    QWidget* widget = form.childAt(inForm);
    return std::pair(widget, QPointF(widget->mapFrom(&form, inForm)));
  };
  DragAnswers answers;
  auto [first, firstPoint] = under(enterOver);
  QDragEnterEvent enter(firstPoint.toPoint(), offered, &mime, Qt::LeftButton, modifiers);
  QApplication::sendEvent(first, &enter);
  answers.enter = enter.isAccepted();
  // A drag that was refused at the start gets no move and no drop, so those answers stay false.
  if (!answers.enter) return answers;
  auto [second, secondPoint] = under(dropOver);
  QDragMoveEvent move(secondPoint.toPoint(), offered, &mime, Qt::LeftButton, modifiers);
  QApplication::sendEvent(second, &move);
  answers.move = move.isAccepted();
  QDropEvent drop(secondPoint, offered, &mime, Qt::LeftButton, modifiers);
  QApplication::sendEvent(second, &drop);
  answers.drop = drop.isAccepted();
  answers.action = drop.dropAction();
  return answers;
}

}  // namespace

TEST_F(Window, DropOpensTheFileWithOpensChecks) {
  const std::string file = WriteFile("dropped.bin", Bytes(500, 'z'));
  MainWindow form;
  form.show();
  QApplication::processEvents();
  BoxAnswerer answerer;

  // Dropped on a list after entering over the graph; Shift proposes a move, the
  // window answers with a copy so the file stays where it is.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
  const DragAnswers answers = DragOnto(form, mime, "picGraphic(0)", "listSortedFreq(1)", Qt::ShiftModifier);
  EXPECT_TRUE(answers.enter);
  EXPECT_TRUE(answers.move);
  EXPECT_TRUE(answers.drop);
  EXPECT_EQ(answers.action, Qt::CopyAction);
  WaitIdle(form);
  EXPECT_EQ(form.State().Source.Content(), Bytes(500, 'z'));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(form.OriginText(Pane::Source), QStringLiteral("opened from dropped.bin"));
  EXPECT_TRUE(form.windowTitle().endsWith(QStringLiteral(" [dropped.bin: 500]")));
  ASSERT_FALSE(form.RecentFiles().isEmpty());
  EXPECT_TRUE(form.RecentFiles()[0].endsWith(QStringLiteral("dropped.bin")));
  EXPECT_EQ(answerer.seen.size(), 0u);

  // A file gone by the time it is dropped: Open's own message, the Source as it was.
  QMimeData gone;
  gone.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir_ / "gone.bin").string()))});
  const DragAnswers goneAnswers = DragOnto(form, gone, "lblInfo(1)", "Label1(0)");
  EXPECT_TRUE(goneAnswers.drop);
  WaitIdle(form);
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_EQ(answerer.seen[0].title, QStringLiteral("Open File"));
  EXPECT_EQ(answerer.seen[0].text, QStringLiteral("File is not exist"));
  EXPECT_EQ(form.State().Source.Content(), Bytes(500, 'z'));

  // What is not a local file is refused at the door.
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/data.bin"))});
  QMimeData text;
  text.setText(QString::fromStdString(file));
  for (const QMimeData* refused : {&web, &text})
    EXPECT_FALSE(DragOnto(form, *refused, "listASCII(0)", "listASCII(0)").enter);
  EXPECT_FALSE(form.IsBusy());
  EXPECT_EQ(answerer.seen.size(), 1u);
}

TEST_F(Window, LoneBarsSeenAndTheMiddleOfTheScaleShown) {
  auto lone = [](std::initializer_list<int> values, std::int32_t count) {
    ContentStatistics stats;
    for (const int v : values) stats.counts[static_cast<std::size_t>(v)] = count;
    stats.highest = count;
    return stats;
  };
  auto columnOf = [](const QImage& image, int x) {
    QColor colour = image.pixelColor(x, 0);
    for (int y = 1; y < image.height(); ++y)
      if (image.pixelColor(x, y) != colour) return QColor();
    return colour;
  };
  // At the classic width a lone bar is three pixels wide, centred on its unit
  // where there is room; two bars one value apart keep black between them.
  QImage image(345, 50, QImage::Format_RGB32);
  DrawContentGraphic(image, lone({0, 128}, 16'000'000));
  for (const int x : {0, 1, 2}) EXPECT_EQ(columnOf(image, x), BarColour(0)) << x;
  const int mid = 128 * 345 / 256;
  for (const int x : {mid - 1, mid, mid + 1}) EXPECT_EQ(columnOf(image, x), BarColour(128)) << x;
  for (const int x : {3, mid - 2, mid + 2}) EXPECT_EQ(columnOf(image, x), QColor(Qt::black)) << x;
  QImage narrow(256, 50, QImage::Format_RGB32);
  DrawContentGraphic(narrow, lone({10, 12, 20, 21}, 5));
  EXPECT_EQ(columnOf(narrow, 11), QColor(Qt::black));
  for (const int x : {8, 9, 10}) EXPECT_EQ(columnOf(narrow, x), BarColour(10)) << x;
  for (const int x : {12, 13, 14}) EXPECT_EQ(columnOf(narrow, x), BarColour(12)) << x;
  EXPECT_EQ(columnOf(narrow, 20), BarColour(20));  // neighbours stay where they stand
  EXPECT_EQ(columnOf(narrow, 21), BarColour(21));

  // The count at Middle reaches half the height on either scale, one more passes it.
  for (const std::int32_t highest : {3, 10, 1000, 16'000'000, 2'147'483'647}) {
    for (const GraphScale scale : {GraphScale::Linear, GraphScale::Logarithmic}) {
      ContentStatistics stats = lone({0}, highest);
      stats.counts[1] = MiddleCount(stats, scale);
      stats.counts[2] = stats.counts[1] + 1;
      const auto places = PlaceBars(stats, scale, 345, 201);
      EXPECT_LE(places[1].height, 101) << highest;
      EXPECT_GE(places[2].height, 100) << highest;
    }
  }

  // 16,000,000 zeros in the window: the one bar is seen, its tooltip names it, and
  // the Middle label follows the scale.
  MainWindow form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  PaneFigures zeros;
  zeros.stats = lone({0}, 16'000'000);
  zeros.stats.sortedCounts[0] = 16'000'000;
  for (int r = 0; r < 256; ++r) zeros.stats.rankedValues[static_cast<std::size_t>(r)] = static_cast<std::uint8_t>(r);
  zeros.length = zeros.originalSize = 16'000'000;
  form.ShowPaneFigures(Pane::Source, zeros);
  QApplication::processEvents();
  auto* graph = Child<FrequencyGraph>(form, "picGraphic(0)");
  for (const int x : {0, 1, 2}) EXPECT_EQ(columnOf(graph->Image(), x), BarColour(0)) << x;
  EXPECT_EQ(graph->ValueAt(2), 0);
  EXPECT_EQ(Text(form, "lblMiddle(0)"), QStringLiteral("8,000,000"));
  emit graph->scaleChosen(GraphScale::Logarithmic);
  EXPECT_EQ(Text(form, "lblMiddle(0)"), QStringLiteral("3,999"));
  EXPECT_EQ(Text(form, "lblHighest(0)"), QStringLiteral("16,000,000"));
  EXPECT_EQ(Text(form, "lblMiddle(1)"), QStringLiteral("Middle"));  // nothing shown there yet
  ExpectEverythingWhole(form);
  // A pane shown while the logarithmic scale is on, and back to linear.
  form.ShowPaneFigures(Pane::Target, zeros);
  EXPECT_EQ(Text(form, "lblMiddle(1)"), QStringLiteral("3,999"));
  emit graph->scaleChosen(GraphScale::Linear);
  EXPECT_EQ(Text(form, "lblMiddle(0)"), QStringLiteral("8,000,000"));
  EXPECT_EQ(Text(form, "lblMiddle(1)"), QStringLiteral("8,000,000"));
}

TEST_F(Window, OpensWithinSmallScreensAndKeepsFrequentBesideItsGraph) {
  // 1280 x 1024 at twice the scale is 640 x 512: the window opens as large as fits
  // with its frame; where the classic size fits it opens at the classic size.
  const QSize classic(792, 554);
  const QSize minimum(560, 400);
  const QMargins frame(4, 24, 4, 4);
  // The frame takes 4 + 4 pixels of the width and 24 + 4 of the height: 640 - 8 = 632 and 512 - 28
  // = 484.
  EXPECT_EQ(OpeningSize(classic, minimum, QRect(0, 0, 640, 512), frame), QSize(632, 484));
  EXPECT_EQ(OpeningSize(classic, minimum, QRect(0, 0, 1280, 1024), frame), classic);
  // The minimum wins over the screen: on 400 x 300 the window opens larger than the space there
  // is.
  EXPECT_EQ(OpeningSize(classic, minimum, QRect(0, 0, 400, 300), frame), minimum);

  // At its smallest the graphs keep the height of the word reading down beside them.
  MainWindow form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.size(), classic);
  form.resize(form.minimumSize());
  QApplication::processEvents();
  // Pairs the labels with the graphs they stand beside, whose numbers run in opposite directions.
  for (const auto& [freq, graph] : {std::pair("lblFreq(1)", "picGraphic(0)"), std::pair("lblFreq(0)", "picGraphic(1)")}) {
    const QRect word = Child<QWidget>(form, freq)->geometry();
    const QRect bars = Child<QWidget>(form, graph)->geometry();
    EXPECT_GE(word.top(), bars.top()) << freq;
    EXPECT_LE(word.bottom(), bars.bottom()) << freq;
    // The word has eight letters with one on each line, so it needs the height of eight lines.
    EXPECT_GE(word.height(), Child<QLabel>(form, freq)->fontMetrics().lineSpacing() * 8) << freq;
  }
}

TEST_F(Window, EachStageOfACommandStartsUnmeasured) {
  // Automatic decoding reports a stage per step; only ZLib's steps measure
  // themselves, so the next step must not show the bar the last one filled.
  MainWindow form;
  // The job receives what the port reports and can be examined without running a command.
  auto job = std::make_shared<CommandJob>(QStringLiteral("Auto Decode"));
  form.Port().SetJob(job);
  form.Port().ReportStage("step 1: ZLib");
  // A return value of true tells the caller to carry on.
  EXPECT_TRUE(form.Port().ReportProgress(4000, 4000));
  EXPECT_EQ(job->total.load(), 4000u);
  form.Port().ReportStage("step 2: RLE");
  EXPECT_EQ(job->Stage(), QStringLiteral("step 2: RLE"));
  // A new stage sets both counters back. A total of 0 stands for a stage without a measure, so
  // leaving 4000 of 4000 would show the RLE step as finished from the start.
  EXPECT_EQ(job->done.load(), 0u);
  EXPECT_EQ(job->total.load(), 0u);
  // Takes the job out of the port again, so that the port no longer reports to it once the test is
  // over.
  form.Port().SetJob(nullptr);
}

TEST_F(Window, EmptyPanesHintAndGraphsNameTheirAxesAndScale) {
  MainWindow form;
  form.show();
  auto* source = Child<FrequencyGraph>(form, "picGraphic(0)");
  auto* target = Child<FrequencyGraph>(form, "picGraphic(1)");
  EXPECT_EQ(source->EmptyHint(), QStringLiteral("Open a file (Ctrl+O) or drop it here \u00B7 Command > Explore All "
                                                "Methods\u2026 (Ctrl+E) compares every method \u00B7 View > Bytes shows the bytes"));
  EXPECT_FALSE(target->EmptyHint().isEmpty());
  // The menu names the hint gives are the menus' own.
  EXPECT_EQ(form.Action("mnuFileOpen")->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(form.Action("mnuCommandExplore")->text(), QStringLiteral("&Explore All Methods\u2026"));
  EXPECT_EQ(form.Action("mnuCommandExplore")->shortcut(), QKeySequence(QStringLiteral("Ctrl+E")));
  EXPECT_EQ(form.Action("mnuViewBytes")->text(), QStringLiteral("&Bytes"));
  const QImage emptyShown = source->grab().toImage();
  form.State().Source.SetContent(Bytes(300, 'A'));
  form.ShowContentGraphic(Pane::Source);
  EXPECT_TRUE(source->EmptyHint().isEmpty());
  EXPECT_FALSE(target->EmptyHint().isEmpty());
  form.State().Source.SetContent(Bytes{});
  form.ShowContentGraphic(Pane::Source);
  EXPECT_FALSE(source->EmptyHint().isEmpty());
  EXPECT_EQ(source->grab().toImage(), emptyShown);

  // The scale: a checkable View item and the graph's context menu agree; the
  // logarithmic graph says so over its bars, never in its image.
  QAction* toggle = form.Action("mnuViewLogarithmic");
  ASSERT_TRUE(toggle->isCheckable());
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_EQ(source->CountTitle(), QStringLiteral("Count"));
  EXPECT_EQ(FrequencyGraph::ByteTitle(), QStringLiteral("Byte value"));
  Bytes mixed(1000, 'A');
  mixed.insert(mixed.end(), 10, 'B');
  form.State().Source.SetContent(Bytes(mixed));
  form.ShowContentGraphic(Pane::Source);
  const QImage linearBars = source->Image();
  const QImage linearShown = source->grab().toImage();
  toggle->trigger();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_EQ(source->Scale(), GraphScale::Logarithmic);
  EXPECT_EQ(target->Scale(), GraphScale::Logarithmic);
  EXPECT_EQ(source->CountTitle(), QStringLiteral("Count (log scale)"));
  const QImage logShown = source->grab().toImage();
  // The marker stands in the top left corner, where the title is drawn.
  EXPECT_NE(logShown.copy(0, 0, 90, 14), linearShown.copy(0, 0, 90, 14));
  EXPECT_NE(source->Image(), linearBars);
  toggle->trigger();
  EXPECT_EQ(source->Scale(), GraphScale::Linear);
  EXPECT_EQ(source->grab().toImage(), linearShown);
}

TEST_F(Window, CountListsShowGroupedRightAlignedFiguresAndCopyPlainOnes) {
  EXPECT_EQ(ShownField(QStringLiteral("1234567")), QStringLiteral("1,234,567"));
  EXPECT_EQ(ShownField(QStringLiteral("999")), QStringLiteral("999"));
  EXPECT_EQ(ShownField(QStringLiteral("Freq")), QStringLiteral("Freq"));
  MainWindow form;
  form.show();
  Bytes data(12345, 'B');
  data.insert(data.end(), 5, 'C');
  form.State().Source.SetContent(Bytes(data));
  form.ShowContentGraphic(Pane::Source);
  auto* list = Child<StatisticsList>(form, "listASCII(0)");
  EXPECT_EQ(list->item(1 + 'B')->text(), QStringLiteral("66\t12345"));
  list->scrollToItem(list->item(1 + 'B'), QAbstractItemView::PositionAtTop);
  QApplication::processEvents();
  // The grouped count ends at the row's right edge: the pixels of its text
  // stand in the right part of the row, none in the middle of the row.
  const QRect row = list->visualItemRect(list->item(1 + 'B'));
  const QImage shown = list->viewport()->grab().toImage();
  const QColor base = shown.pixelColor(row.center().x(), row.top() + 1);
  auto inked = [&](int from, int to) {
    for (int x = from; x < to; ++x)
      for (int y = row.top(); y <= row.bottom(); ++y)
        if (shown.pixelColor(x, y) != base) return true;
    return false;
  };
  const QFontMetrics metrics(list->font());
  const int countWidth = metrics.horizontalAdvance(QStringLiteral("12,345"));
  EXPECT_TRUE(inked(row.right() - countWidth - 6, row.right()));
  EXPECT_EQ(list->RowWidth(QStringLiteral("66\t12345")),
            list->RowWidth(QStringLiteral("66\t")) + metrics.horizontalAdvance(QStringLiteral("12,345")));
  list->item(1 + 'B')->setSelected(true);
  list->CopyAction()->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("66\t12345\n"));
}

TEST_F(Window, NoProgressBarWhileOpensDialogWaits) {
  MainWindow form;
  form.show();
  bool barWhileAsked = true;
  form.Port().SetFileNameChooser([&](FileDialogMode) -> std::optional<std::string> {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    // The window's events go on while the dialog stands, as under a real dialog.
    while (std::chrono::steady_clock::now() < until) QApplication::processEvents(QEventLoop::AllEvents, 20);
    barWhileAsked = Child<QProgressBar>(form, "prgCommand")->isVisible();
    return std::nullopt;
  });
  RunAction(form, "mnuFileOpen");
  EXPECT_FALSE(barWhileAsked);
}
