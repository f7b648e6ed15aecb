// Helpers of the window tests: one QApplication for the process, and a watcher
// that answers the real message boxes as they appear.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

namespace zelvo::testing {

inline QApplication& EnsureApplication() {
  static int argc = 1;
  static char name[] = "zelvo-ui-tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings (recent files, folders) go to the test location, never the user's,
    // and to a folder of this process's own: CTest runs test processes side by side,
    // and one file shared by all of them would mix their recent files.
    QStandardPaths::setTestModeEnabled(true);
    const QString settings = QDir::tempPath() + QStringLiteral("/zelvo-ui-tests-") + QString::number(::getpid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    static const std::string removeAtExit = settings.toStdString();
    std::atexit([] { std::filesystem::remove_all(removeAtExit); });
    auto* created = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setOrganizationName(QStringLiteral("zelvo-tests"));
    QApplication::setApplicationName(QStringLiteral("zelvo-ui-tests"));
    return created;
  }();
  return *app;
}

// What a message box showed when it appeared.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  QMessageBox::StandardButton escapeButton = QMessageBox::NoButton;
};

// Polls for a modal QMessageBox, records it, and presses the next scripted
// button (OK, or the escape button when the script has run out).
class BoxAnswerer {
 public:
  BoxAnswerer() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start();
  }

  std::deque<QMessageBox::StandardButton> answers;
  std::vector<SeenBox> seen;
  // Runs while the box is up, before it is answered.
  std::function<void(QMessageBox&)> whileShown;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible() || box == handled_) return;
    handled_ = box;
    SeenBox s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.icon = box->icon();
    s.buttons = box->standardButtons();
    s.defaultButton = box->standardButton(box->defaultButton());
    s.escapeButton = box->standardButton(box->escapeButton());
    seen.push_back(s);
    if (whileShown) whileShown(*box);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    QAbstractButton* button = answer != QMessageBox::NoButton ? box->button(answer) : box->escapeButton();
    if (button == nullptr) button = box->buttons().value(0);
    button->click();
  }

  QTimer timer_;
  QPointer<QMessageBox> handled_;
};

}  // namespace zelvo::testing
