// zelvo-workbench: the workbench window.
//
//   zelvo-workbench [FILE]     opens FILE into the Source buffer once the window shows,
//                              with Open's checks and messages
//   zelvo-workbench --help | --version   print and exit, without a display
//   --max-size BYTES           the size limit of decoded and encoded buffers (K, M, G
//                              allowed), kept for later runs
//
// Hidden options for the project's screenshot script:
//   --screenshot FILE [--open INPUT] [--encode METHOD] [--dialog PICTURE]
// skip the splash, open INPUT, run the encode command of METHOD (a name or type
// byte as `zelvo` takes it; its parameters' dialog accepted as filled, a PNG of
// it saved to PICTURE), save a PNG of the window to FILE and exit.
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "workbench/MethodTable.h"
#include "ui/AboutWindow.h"
#include "ui/MainWindow.h"
#include "ui/MenuModel.h"
#include "ui/Settings.h"
#include "ui/Startup.h"
#include "ui/StepDialog.h"
#include "core/Interrupts.h"
#include "workbench/Pipelines.h"

namespace {

// The commands report a failed allocation themselves; what fails elsewhere in an
// event (a repaint, a list filled) is reported here instead of ending the program.
class WorkbenchApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    const zelvo::Message m = zelvo::OutOfMemoryMessage("Zelvo Quillet Tool");
    QMessageBox::critical(nullptr, QString::fromStdString(m.title), QString::fromStdString(m.text));
    return false;
  }
};

QString OptionValue(const QStringList& args, const QString& name) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

// Commands run on a worker; the screenshot waits until each has ended.
void WaitUntilIdle(zelvo::MainWindow& form) {
  while (form.IsBusy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

int Screenshot(const QStringList& args) {
  using namespace zelvo;
  const QString file = OptionValue(args, QStringLiteral("--screenshot"));
  const QString input = OptionValue(args, QStringLiteral("--open"));
  const QString method = OptionValue(args, QStringLiteral("--encode"));
  MainWindow form;
  form.show();
  QCoreApplication::processEvents();
  if (!input.isEmpty()) {
    form.OpenFile(input);
    WaitUntilIdle(form);
    if (form.State().OriginalFileName.empty()) return 1;
  }
  if (!method.isEmpty()) {
    const MethodRow* row = FindMethodByName(method.toStdString());
    const MenuNode* item = row != nullptr ? FindMenuNode(row->menu.encodeItem) : nullptr;
    if (item == nullptr) {
      std::fprintf(stderr, "zelvo-workbench: unknown method %s\n", qPrintable(method));
      return 2;
    }
    // The parameters' dialog of a method that asks for them is accepted as
    // detection filled it, its picture saved first when --dialog names a file.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&answer, &args] {
      auto* dialog = qobject_cast<StepDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || !dialog->isVisible()) return;
      answer.stop();
      const QString picture = OptionValue(args, QStringLiteral("--dialog"));
      if (!picture.isEmpty() && !dialog->grab().save(picture, "PNG"))
        std::fprintf(stderr, "zelvo-workbench: can not write %s\n", qPrintable(picture));
      dialog->accept();
    });
    if (AsksForParameters(*row)) answer.start();
    form.RunCommand(*item);
    WaitUntilIdle(form);
    if (form.State().Target.Length() == 0) return 1;
  }
  QCoreApplication::processEvents();
  if (!form.grab().save(file, "PNG")) {
    std::fprintf(stderr, "zelvo-workbench: can not write %s\n", qPrintable(file));
    return 1;
  }
  return 0;
}

constexpr const char* kHelp =
    "Usage: zelvo-workbench [FILE]\n"
    "The Zelvo workbench window: open a file into the Source buffer, apply lossless\n"
    "transforms and compressors, stack and undo them, add and check a checksum word,\n"
    "compare and save the results.\n"
    "\n"
    "  FILE              open FILE into the Source buffer when the window shows\n"
    "  --max-size BYTES  largest decoded or encoded buffer (K, M, G allowed; default\n"
    "                    256M, at most 2147483647), kept for later runs\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "The window needs a display (DISPLAY or WAYLAND_DISPLAY). The same pipelines run\n"
    "from the terminal as zelvo (see zelvo --help).\n";

// --help and --version answer before Qt looks for a display.
int PrintAndExit(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("zelvo-workbench %s\n", ZELVO_VERSION);
      return 0;
    }
  }
  return -1;
}

// The options Qt takes itself (with one dash or two, a value after it or after
// "="), and ours; anything else that begins with "-" is a mistake, answered
// with the usage before Qt looks for a display.
constexpr std::array<std::string_view, 5> kOurValueOptions{"max-size", "screenshot", "open", "encode", "dialog"};
constexpr std::array<std::string_view, 13> kQtValueOptions{
    "platform", "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry", "qwindowicon", "qwindowtitle",
    "display",  "geometry",           "style",         "stylesheet", "session",         "name"};
constexpr std::array<std::string_view, 5> kFlagOptions{"reverse", "widgetcount", "nograb", "dograb", "sync"};

// The first option of `argv` that neither we nor Qt take, or nullptr. "--"
// ends the options: what follows is a file.
const char* UnknownOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") return nullptr;
    if (arg.size() < 2 || arg[0] != '-') continue;
    arg.remove_prefix(arg[1] == '-' ? 2 : 1);
    const std::string_view key = arg.substr(0, arg.find('='));
    const auto in = [key](const auto& names) { return std::find(names.begin(), names.end(), key) != names.end(); };
    if (in(kOurValueOptions) || in(kQtValueOptions)) {
      if (key.size() == arg.size()) ++i;  // the value is the next argument
      continue;
    }
    if (in(kFlagOptions) || key.starts_with("qmljsdebugger")) continue;
    return argv[i];
  }
  return nullptr;
}

// True when the window has somewhere to be drawn: a display in the
// environment, or a platform chosen by QT_QPA_PLATFORM or -platform (the
// offscreen one of the screenshot script and the tests).
bool HasPlatform(int argc, char** argv) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") break;
    if (arg.starts_with("--")) arg.remove_prefix(1);
    if (arg == "-platform" || arg.starts_with("-platform=")) return true;
  }
  return false;
}

constexpr const char* kNoDisplay =
    "No display is available: the workbench window needs one (DISPLAY or WAYLAND_DISPLAY).\n"
    "The same pipelines run from the terminal: build/cli/zelvo --help\n";

// Qt ends the program with abort() when its platform cannot start (a display
// named but not reachable): its message is shown and the program exits with 1.
bool startingPlatform = false;
QtMessageHandler otherMessages = nullptr;
void PlatformMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg || !startingPlatform) {
    if (otherMessages != nullptr) otherMessages(type, context, text);
    return;
  }
  std::fprintf(stderr, "%s\n", qPrintable(text));
  std::_Exit(1);
}

// The file named on the command line (what a desktop entry's %f gives), or
// nothing; Qt has taken its own options out already.
QString FileArgument(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QStringLiteral("--max-size")) {
      ++i;  // its value is no file
      continue;
    }
    if (!args[i].startsWith(QStringLiteral("--"))) return args[i];
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  if (const int done = PrintAndExit(argc, argv); done >= 0) return done;
  if (const char* unknown = UnknownOption(argc, argv)) {
    std::fprintf(stderr, "zelvo-workbench: unknown option %s\n", unknown);
    std::fputs(kHelp, stderr);
    return 2;
  }
  if (!HasPlatform(argc, argv)) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  startingPlatform = true;
  otherMessages = qInstallMessageHandler(PlatformMessages);
  WorkbenchApplication app(argc, argv);
  qInstallMessageHandler(otherMessages);
  startingPlatform = false;
  QApplication::setApplicationName(QStringLiteral("Zelvo Quillet Tool"));
  QApplication::setOrganizationName(QStringLiteral("Zelvo"));
  zelvo::InstallInterruptHandlers();  // an interrupted Save leaves no temporary file
  const QStringList args = QApplication::arguments();
  QSettings settings;
  QString error;
  if (!zelvo::ApplyWorkbenchSettings(args, settings, error)) {
    std::fprintf(stderr, "zelvo-workbench: %s\n", qPrintable(error));
    return 2;
  }
  if (args.contains(QStringLiteral("--screenshot"))) return Screenshot(args);

  zelvo::AboutWindow about;
  const auto form = zelvo::StartWorkbench(about);
  if (const QString file = FileArgument(args); !file.isEmpty()) form->OpenFileWhenShown(file);
  return QApplication::exec();
}
