// The Help window (Help > Help, F1): the help page bundled with the program
// (docs/help.html, compiled into the resources as kHelpPage) in a browser that
// follows the page's own links.
#pragma once

#include <QDialog>

class QPushButton;
class QTextBrowser;

namespace zelvo {

// The resource the window shows.
inline constexpr const char* kHelpPage = "qrc:/help/help.html";

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  QPushButton* OkButton() const { return okButton_; }
  QTextBrowser* Page() const { return page_; }

 private:
  QTextBrowser* page_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

}  // namespace zelvo
