#include "ui/HelpWindow.h"

#include <QLabel>
#include <QPushButton>

#include "ui/FrequencyGraph.h"
#include "ui/Fonts.h"

namespace zelvo {

QString HelpNotice() {
  return QStringList{QStringLiteral("This program is in beta version (for evaluation only)"),
                     QStringLiteral("And since I am improving this program,"),
                     QStringLiteral("it will keep changing so HELP is not included,"),
                     QStringLiteral("but it is on the way, expect it on the next release."),
                     QString(),
                     QStringLiteral("This program is very clear and easy to use,"),
                     QStringLiteral("so I think you can use it without HELP."),
                     QString(),
                     QStringLiteral("Sorry for this lack of HELP, if you indeed need HELP,"),
                     QStringLiteral("please do not be hesitate to contact me."),
                     QStringLiteral("See ABOUT on how to contact me")}
      .join(QLatin1Char('\n'));
}

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowIcon(WorkbenchIcon());
  setWindowTitle(QStringLiteral("Help"));
  setFixedSize(340, 209);

  auto* label = new QLabel(HelpNotice(), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(8, 16, 321, 145);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setFont(SansFont(8.25, false));

  okButton_ = new QPushButton(QStringLiteral("&OK"), this);
  okButton_->setObjectName(QStringLiteral("cmdOK"));
  okButton_->setGeometry(248, 176, 89, 25);
  okButton_->setDefault(true);
  okButton_->setAutoDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace zelvo
