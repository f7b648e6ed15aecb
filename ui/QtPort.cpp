#include "ui/QtPort.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>

#include "ui/MainWindow.h"

namespace zelvo {

namespace {

QString DisplayText(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::Icon IconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::None:
      return QMessageBox::NoIcon;
    case MessageIcon::Information:
      return QMessageBox::Information;
    case MessageIcon::Warning:
      return QMessageBox::Warning;
    case MessageIcon::Critical:
      return QMessageBox::Critical;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void ConfigureMessageBox(QMessageBox& box, const Message& message) {
  box.setIcon(IconOf(message.icon));
  box.setWindowTitle(QString::fromStdString(message.title));
  box.setTextFormat(Qt::PlainText);
  box.setText(DisplayText(message.text));
  switch (message.buttons) {
    case MessageButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Ok);
      break;
    case MessageButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      box.setEscapeButton(QMessageBox::Cancel);
      break;
    case MessageButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      box.setEscapeButton(QMessageBox::No);
      break;
  }
}

MessageAnswer AnswerOf(const QMessageBox& box, QAbstractButton* clicked) {
  if (clicked == nullptr) clicked = box.escapeButton();
  switch (box.standardButton(clicked)) {
    case QMessageBox::Ok:
      return MessageAnswer::Ok;
    case QMessageBox::Yes:
      return MessageAnswer::Yes;
    case QMessageBox::No:
      return MessageAnswer::No;
    default:
      return MessageAnswer::Cancel;
  }
}

MessageAnswer ShowMessageBox(QWidget* parent, const Message& message) {
  QMessageBox box(parent);
  ConfigureMessageBox(box, message);
  box.exec();
  return AnswerOf(box, box.clickedButton());
}

void ConfigureFileDialog(QFileDialog& dialog, FileDialogMode mode) {
  const QStringList filters = {QStringLiteral("Zelvo default (*.ZLV)"), QStringLiteral("All Files (*)")};
  dialog.setNameFilters(filters);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setDefaultSuffix(QString());
  if (mode == FileDialogMode::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowTitle(QStringLiteral("Open"));
    dialog.selectNameFilter(filters[1]);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(QStringLiteral("Save As"));
    dialog.selectNameFilter(filters[0]);
  }
  dialog.selectFile(QString());
}

QtPort::~QtPort() {
  while (busyDepth_ > 0) SetBusy(false);
}

MessageAnswer QtPort::ShowMessage(const Message& message) {
  // A box never shows the hourglass over itself.
  const bool busy = busyDepth_ > 0;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  const MessageAnswer answer = ShowMessageBox(&form_, message);
  if (busy) QApplication::restoreOverrideCursor();
  return answer;
}

void QtPort::SetBusy(bool busy) {
  if (busy) {
    ++busyDepth_;
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (busyDepth_ > 0) {
    --busyDepth_;
    QApplication::restoreOverrideCursor();
  }
}

void QtPort::ProcessPendingEvents() { QCoreApplication::processEvents(); }

void QtPort::RefreshPane(int pane) { form_.ShowContentGraphic(pane); }

void QtPort::ShowElapsed(const std::string& seconds) { form_.SetElapsedText(QString::fromStdString(seconds)); }

std::optional<std::string> QtPort::AskFileName(FileDialogMode mode) {
  if (chooser_) return chooser_(mode);
  QFileDialog dialog(&form_);
  ConfigureFileDialog(dialog, mode);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  if (chosen.isEmpty()) return std::nullopt;
  return QFile::encodeName(chosen).toStdString();
}

void QtPort::SetCaption(const std::string& caption) { form_.setWindowTitle(QString::fromStdString(caption)); }

void QtPort::SetLengthLabel(int pane, const std::string& text) {
  form_.SetLengthText(pane, QString::fromStdString(text));
}

}  // namespace zelvo
