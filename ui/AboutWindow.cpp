/*
 * Builds a fixed-size dialog by hand, without layouts: labels and links are placed by coordinates
 * in twips, which TwipsRect turns into pixels. A click on a link passes through LinkLabel's signal
 * to the opener stored in the window. That opener is looked up at the moment of the click, so it
 * can be replaced after construction. SetSplash turns the same window into a splash screen and
 * back, and reject obeys the flag it sets.
 */
#include "ui/AboutWindow.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/FrequencyGraph.h"
#include "ui/Fonts.h"

namespace zelvo {

namespace {

// Fifteen twips make a pixel here, and the integer division drops a remainder: a width of 6615
// gives 441, a left edge of 120 gives 8.
QRect TwipsRect(int left, int top, int width, int height) { return {left / 15, top / 15, width / 15, height / 15}; }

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
  // 452 by 248 pixels. The children have absolute places and would not follow a resize.
  setFixedSize(6780 / 15, 3720 / 15);

  Centred(this, "Label1", QStringLiteral("Zelvo"), TwipsRect(120, 120, 6615, 495), SansFont(24, true));
  Centred(this, "Label2", QStringLiteral("Quillet"), TwipsRect(120, 720, 6615, 375), SansFont(12, true, true));
  // Load step: the notice and the two addresses.
  Centred(this, "lblDescription", AboutDescription(), TwipsRect(120, 1200, 6495, 1575), SansFont(8.25, false));

  auto makeLink = [this](const char* name, const QString& text, int top) {
    auto* link = new LinkLabel(text, this);
    link->setObjectName(QLatin1String(name));
    link->setGeometry(TwipsRect(120, top, 6495, 255));
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    link->setTextFormat(Qt::PlainText);
    link->setFont(SansFont(8.25, true, false, true));
    link->setStyleSheet(QStringLiteral("color: blue;"));
    link->setCursor(Qt::PointingHandCursor);
    return link;
  };
  lblHomePage_ = makeLink("lblHomePage", AboutHomePage(), 2640);
  lblEmail_ = makeLink("lblEmail", AboutEmail(), 2880);
  connect(lblHomePage_, &LinkLabel::clicked, this, [this] { openUrl_(QUrl(AboutHomePage())); });
  connect(lblEmail_, &LinkLabel::clicked, this,
          [this] { openUrl_(QUrl(QStringLiteral("mailto:") + AboutEmail())); });

  cmdOK_ = new QPushButton(QStringLiteral("&OK"), this);
  cmdOK_->setObjectName(QStringLiteral("cmdOK"));
  cmdOK_->setGeometry(TwipsRect(5280, 3240, 1335, 375));
  cmdOK_->setDefault(true);
  cmdOK_->setAutoDefault(true);
  connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutWindow::SetSplash(bool splash) {
  splash_ = splash;
  // setWindowFlags hides a visible window, so the state is read before the call and the window
  // shown again afterwards.
  const bool wasVisible = isVisible();
  setWindowFlags(splash ? kSplashFlags : kDialogFlags);
  // cmdOK_ is the default button, which Enter would press; hidden and disabled, it cannot accept
  // the dialog while the splash is up.
  cmdOK_->setEnabled(!splash);
  cmdOK_->setVisible(!splash);
  if (wasVisible) show();
}

// QDialog sends close() on a visible dialog through here too, so the splash has to be ended
// another way, such as accept() or hide().
void AboutWindow::reject() {
  // Esc does not take the splash away before its time.
  if (!splash_) QDialog::reject();
}

}  // namespace zelvo
