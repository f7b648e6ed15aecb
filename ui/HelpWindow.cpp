/*
 * Builds a small fixed-size dialog from a constant text and an OK button, which accepts the
 * dialog.
 */
#include "ui/HelpWindow.h"

#include <QLabel>
#include <QPushButton>

#include "ui/FrequencyGraph.h"
#include "ui/Fonts.h"

namespace zelvo {

// The empty strings become blank lines between paragraphs, and join puts no newline after the last
// line.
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

// Customised hints that name only the title leave out the system's close button, so OK is the
// visible way to close.
HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowIcon(WorkbenchIcon());
  setWindowTitle(QStringLiteral("Help"));
  // Each measure is divided by 15, exactly in every case here: the window is 340 by 209 pixels.
  // The label ends at y 161, above the button at 176.
  setFixedSize(5100 / 15, 3135 / 15);

  auto* label = new QLabel(HelpNotice(), this);
  label->setObjectName(QStringLiteral("Label1"));
  label->setGeometry(120 / 15, 240 / 15, 4815 / 15, 2175 / 15);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Plain text keeps the newlines as line breaks; Qt would otherwise guess whether the text is
  // rich text.
  label->setTextFormat(Qt::PlainText);
  label->setFont(SansFont(8.25, false));

  cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK_->setObjectName(QStringLiteral("cmdOK"));
  cmdOK_->setGeometry(3720 / 15, 2640 / 15, 1335 / 15, 375 / 15);
  // Lets Enter press OK.
  cmdOK_->setDefault(true);
  cmdOK_->setAutoDefault(true);
  connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace zelvo
