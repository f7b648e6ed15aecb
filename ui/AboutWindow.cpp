#include "ui/AboutWindow.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/FrequencyGraph.h"
#include "ui/Fonts.h"

namespace zelvo {

namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
constexpr Qt::WindowFlags kSplashFlags = Qt::SplashScreen | Qt::FramelessWindowHint;

QLabel* Centred(QWidget* parent, const char* name, const QString& text, const QRect& place, const QFont& font) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QLatin1String(name));
  label->setGeometry(place);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  return label;
}

}  // namespace

// Qt keeps sending mouse events to the widget that was pressed, so the release can arrive with the
// pointer elsewhere. The rect test lets the user call off a click by dragging away from the link.
void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

// QStringLiteral builds its string at compile time, so the build macros must expand to string
// literals.
QString AboutEmail() { return QStringLiteral(ZELVO_EMAIL); }
QString AboutHomePage() { return QStringLiteral(ZELVO_HOMEPAGE); }
QString AboutAuthor() { return QStringLiteral(ZELVO_AUTHOR); }

QString AboutDescription() {
  // The empty entry becomes a blank line between the notice and the author.
  return QStringList{QStringLiteral("This program is in beta version (for evaluation only)."),
                     QStringLiteral("It is free and use it at your own risk."),
                     QStringLiteral("Always BACKUP your original file."),
                     QStringLiteral("If you use or like this program, please email me."),
                     QStringLiteral("I need feedback, so I can add improvement and keep my support."),
                     QString(),
                     AboutAuthor()}
      .join(QLatin1Char('\n'));
}

AboutWindow::AboutWindow(QWidget* parent)
    : QDialog(parent, kDialogFlags), openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
  setObjectName(QStringLiteral("AboutWindow"));
  setWindowIcon(WorkbenchIcon());
  setWindowTitle(QStringLiteral("About Zelvo Vardo Tool"));
  setFixedSize(452, 248);

  Centred(this, "Label1", QStringLiteral("Zelvo"), QRect(8, 8, 441, 33), SansFont(24, true));
  Centred(this, "Label2", QStringLiteral("Quillet"), QRect(8, 48, 441, 25), SansFont(12, true, true));
  // Load step: the notice and the two addresses.
  Centred(this, "lblDescription", AboutDescription(), QRect(8, 80, 433, 105), SansFont(8.25, false));

  auto makeLink = [this](const char* name, const QString& text, int top) {
    auto* link = new LinkLabel(text, this);
    link->setObjectName(QLatin1String(name));
    link->setGeometry(8, top, 433, 17);
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    link->setTextFormat(Qt::PlainText);
    link->setFont(SansFont(8.25, true, false, true));
    link->setStyleSheet(QStringLiteral("color: blue;"));
    link->setCursor(Qt::PointingHandCursor);
    return link;
  };
  homePageLink_ = makeLink("lblHomePage", AboutHomePage(), 176);
  emailLink_ = makeLink("lblEmail", AboutEmail(), 192);
  connect(homePageLink_, &LinkLabel::clicked, this, [this] { openUrl_(QUrl(AboutHomePage())); });
  connect(emailLink_, &LinkLabel::clicked, this,
          [this] { openUrl_(QUrl(QStringLiteral("mailto:") + AboutEmail())); });

  okButton_ = new QPushButton(QStringLiteral("&OK"), this);
  okButton_->setObjectName(QStringLiteral("cmdOK"));
  okButton_->setGeometry(QRect(352, 216, 89, 25));
  okButton_->setDefault(true);
  okButton_->setAutoDefault(true);
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutWindow::SetSplash(bool splash) {
  splash_ = splash;
  const bool wasVisible = isVisible();
  setWindowFlags(splash ? kSplashFlags : kDialogFlags);
  okButton_->setEnabled(!splash);
  okButton_->setVisible(!splash);
  if (wasVisible) show();
}

// QDialog sends close() on a visible dialog through here too, so the splash has to be ended
// another way, such as accept() or hide().
void AboutWindow::reject() {
  // Esc does not take the splash away before its time.
  if (!splash_) QDialog::reject();
}

}  // namespace zelvo
