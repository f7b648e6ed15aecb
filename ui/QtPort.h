// The window's implementation of the user-interface port: Qt message boxes, the
// busy pointer, the file dialog, and the panes and labels of MainWindow.
#pragma once

#include <QMessageBox>
#include <functional>

#include "workbench/UiPort.h"

class QFileDialog;
class QWidget;

namespace zelvo {

class MainWindow;

// The icon, buttons, default and escape button, title and text of a message.
void ConfigureMessageBox(QMessageBox& box, const Message& message);
// The answer of a box whose button `clicked` was pressed (nullptr: closed without
// a button, which counts as its escape button).
MessageAnswer AnswerOf(const QMessageBox& box, QAbstractButton* clicked);
// Shows the message modally over `parent` and returns the button pressed.
MessageAnswer ShowMessageBox(QWidget* parent, const Message& message);

// The open and save dialogs: filter "Zelvo default (*.ZLV)|*.ZLV|All Files|*.*",
// Open preselecting the second entry and Save the first, no file name, no
// default extension, and no question of the dialog's own before overwriting
// (the Save command asks its own).
void ConfigureFileDialog(QFileDialog& dialog, FileDialogMode mode);

class QtPort final : public UiPort {
 public:
  using FileNameChooser = std::function<std::optional<std::string>(FileDialogMode)>;

  explicit QtPort(MainWindow& form) : form_(form) {}
  ~QtPort() override;

  MessageAnswer ShowMessage(const Message& message) override;
  void SetBusy(bool busy) override;
  void ProcessPendingEvents() override;
  void RefreshPane(int pane) override;
  void ShowElapsed(const std::string& seconds) override;
  std::optional<std::string> AskFileName(FileDialogMode mode) override;
  void SetCaption(const std::string& caption) override;
  void SetLengthLabel(int pane, const std::string& text) override;

  // Replaces the file dialog (scripted sessions and the screenshot run).
  void SetFileNameChooser(FileNameChooser chooser) { chooser_ = std::move(chooser); }

 private:
  MainWindow& form_;
  FileNameChooser chooser_;
  int busyDepth_ = 0;
};

}  // namespace zelvo
