// The Help window: a notice that no help text is included yet.
#pragma once

#include <QDialog>

class QPushButton;

namespace zelvo {

// The notice of Label1, lines separated by "\n".
QString HelpNotice();

class HelpWindow : public QDialog {
  Q_OBJECT

 public:
  explicit HelpWindow(QWidget* parent = nullptr);
  QPushButton* OkButton() const { return okButton_; }

 private:
  QPushButton* okButton_ = nullptr;
};

}  // namespace zelvo
