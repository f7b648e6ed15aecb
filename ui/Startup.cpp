#include "ui/Startup.h"

#include <QCoreApplication>
#include <thread>

#include "ui/MainWindow.h"
#include "ui/AboutWindow.h"

namespace zelvo {

std::unique_ptr<MainWindow> StartWorkbench(AboutWindow& about, std::chrono::milliseconds splashTime,
                            const std::function<void(MainWindow&)>& whileLoaded) {
  const QString caption = about.windowTitle();
  about.setWindowTitle(QString());
  about.SetSplash(true);
  about.show();
  const auto start = std::chrono::steady_clock::now();
  QCoreApplication::processEvents();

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
