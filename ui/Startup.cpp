#include "ui/modMain_Zelvo_Vardo_Tool.h"

#include <QCoreApplication>
#include <thread>

#include "ui/Form1.h"
#include "ui/frmAbout.h"

namespace zelvo {

std::unique_ptr<Form1> Main(frmAbout& about, std::chrono::milliseconds splashTime,
                            const std::function<void(Form1&)>& whileLoaded) {
  const QString caption = about.windowTitle();
  about.setWindowTitle(QString());
  about.SetSplash(true);
  about.show();
  const auto start = std::chrono::steady_clock::now();
  QCoreApplication::processEvents();

  auto form = std::make_unique<Form1>();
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
