// The About window: the product's name, a short notice and two links. At
// start-up it serves as the splash screen, without title bar and OK button.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QUrl>
#include <functional>

class QPushButton;

namespace zelvo {

// A label that reports a click (the About window's links).
class LinkLabel : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The build settings the window shows.
QString AboutEmail();
QString AboutHomePage();
QString AboutAuthor();
// The notice above the two addresses, lines separated by "\n".
QString AboutDescription();

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);

  // Splash form: no title bar, the OK button hidden and disabled; false puts the
  // ordinary dialog frame and the button back.
  void SetSplash(bool splash);
  bool IsSplash() const { return splash_; }

  // How the links are opened; QDesktopServices::openUrl unless replaced.
  void SetUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }

  QPushButton* OkButton() const { return okButton_; }
  LinkLabel* EmailLink() const { return emailLink_; }
  LinkLabel* HomePageLink() const { return homePageLink_; }

 public slots:
  void reject() override;

 private:
  QPushButton* okButton_ = nullptr;
  LinkLabel* emailLink_ = nullptr;
  LinkLabel* homePageLink_ = nullptr;
  std::function<bool(const QUrl&)> openUrl_;
  bool splash_ = false;
};

}  // namespace zelvo
