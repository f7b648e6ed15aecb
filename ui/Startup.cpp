#include "ui/Startup.h"

#include <QCoreApplication>
#include <QWindow>
#include <thread>

#include "ui/MainWindow.h"
#include "ui/AboutWindow.h"

namespace zelvo {

namespace {

// A window that has just been shown is mapped by the window manager first: until
// it is exposed, what it paints never reaches the screen, and one round of events
// is often not long enough for that. Events are processed until the splash is
// exposed (at most until its time is up); then it is painted at once and the
// drawing handed to the window system, because the wait that follows processes
// no events.
void PaintSplash(QWidget& splash, std::chrono::steady_clock::time_point deadline) {
  QCoreApplication::processEvents();
  const QWindow* window = splash.windowHandle();
  while (window != nullptr && !window->isExposed() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  splash.repaint();
  QCoreApplication::processEvents();
}

}  // namespace

std::unique_ptr<MainWindow> StartWorkbench(AboutWindow& about, std::chrono::milliseconds splashTime,
                            const std::function<void(MainWindow&)>& whileLoaded) {
  const QString caption = about.windowTitle();
  about.setWindowTitle(QString());
  about.SetSplash(true);
  about.show();
  const auto start = std::chrono::steady_clock::now();
  PaintSplash(about, start + splashTime);

  auto form = std::make_unique<MainWindow>();
  form->SetAboutWindow(&about);
  if (whileLoaded) whileLoaded(*form);

  std::this_thread::sleep_until(start + splashTime);

  about.hide();
  about.SetSplash(false);
  about.setWindowTitle(caption);
  form->show();
  return form;
}

}  // namespace zelvo
