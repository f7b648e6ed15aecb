// zelvo-workbench: the workbench window.
//
// Hidden options for the project's screenshot script:
//   --screenshot FILE [--open INPUT] [--encode METHOD]
// skip the splash, open INPUT, run the encode command of METHOD (a name or type
// byte as `zelvo` takes it), save a PNG of the window to FILE and exit.
#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <cstdio>

#include "workbench/FileCommands.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"
#include "ui/MainWindow.h"
#include "ui/AboutWindow.h"
#include "ui/Startup.h"

namespace {

QString OptionValue(const QStringList& args, const QString& name) {
  const qsizetype at = args.indexOf(name);
  return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

int Screenshot(const QStringList& args) {
  using namespace zelvo;
  const QString file = OptionValue(args, QStringLiteral("--screenshot"));
  const QString input = OptionValue(args, QStringLiteral("--open"));
  const QString method = OptionValue(args, QStringLiteral("--encode"));
  MainWindow form;
  form.show();
  QCoreApplication::processEvents();
  if (!input.isEmpty() && !OpenFilePath(form.State(), form.Port(), input.toStdString())) return 1;
  if (!method.isEmpty()) {
    const MethodRow* row = FindMethodByName(method.toStdString());
    if (row == nullptr) {
      std::fprintf(stderr, "zelvo-workbench: unknown method %s\n", qPrintable(method));
      return 2;
    }
    if (!EncodeSource(form.State(), form.Port(), row->Tag())) return 1;
  }
  QCoreApplication::processEvents();
  if (!form.grab().save(file, "PNG")) {
    std::fprintf(stderr, "zelvo-workbench: can not write %s\n", qPrintable(file));
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Zelvo Quillet Tool"));
  const QStringList args = QApplication::arguments();
  if (args.contains(QStringLiteral("--screenshot"))) return Screenshot(args);

  zelvo::AboutWindow about;
  const auto form = zelvo::StartWorkbench(about);
  return QApplication::exec();
}
