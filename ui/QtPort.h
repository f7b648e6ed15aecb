// The window's implementation of the user-interface port: Qt message boxes, the
// busy pointer, the file dialog, and the panes and labels of MainWindow.
//
// Commands run on a worker thread. What the port does on the window's behalf is
// done on the window's thread: messages and file dialogs block the worker until
// they are answered, so they appear in the order the command asks for them and
// give it the same answers; labels and panes are updated in the order they were
// written. Called on the window's thread (a direct call), everything happens at once.
#pragma once

#include <QMessageBox>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "workbench/UiPort.h"

class QFileDialog;
class QWidget;

namespace zelvo {

class MainWindow;

// The icon, buttons, default and escape button, title and text of a message; the
// box is made wide enough to show its whole title.
void ConfigureMessageBox(QMessageBox& box, const Message& message);
// The answer of a box whose button `clicked` was pressed (nullptr: closed without
// a button, which counts as its escape button).
MessageAnswer AnswerOf(const QMessageBox& box, QAbstractButton* clicked);
// The answer of a box closed by its escape button.
MessageAnswer EscapeAnswer(MessageButtons buttons);
// Shows the message modally over `parent` and returns the button pressed.
MessageAnswer ShowMessageBox(QWidget* parent, const Message& message);

// The open and save dialogs: filter "Zelvo default (*.ZLV)|*.ZLV|All Files|*.*",
// Open preselecting the second entry and Save the first, no file name, no
// default extension, and no question of the dialog's own before overwriting
// (the Save command asks its own).
void ConfigureFileDialog(QFileDialog& dialog, FileDialogMode mode);

// What a running command has told the window: progress, stage, and the user's
// request to stop it. Shared by the worker (writes) and the window (reads).
struct CommandJob {
  explicit CommandJob(QString commandName) : name(std::move(commandName)) {}
  const QString name;
  // When the command started, moved on by the time its messages and file dialogs
  // waited for the user, so that the seconds shown are the command's own; while
  // one waits, `waitingSince` holds when it was asked. Both belong to the window's
  // thread.
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::optional<std::chrono::steady_clock::time_point> waitingSince;
  int waiting = 0;
  std::chrono::steady_clock::time_point Now() const { return waitingSince.value_or(std::chrono::steady_clock::now()); }
  std::atomic<bool> cancel{false};
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};

  void SetStage(const std::string& text) {
    std::lock_guard lock(mutex);
    stage = text;
  }
  QString Stage() const {
    std::lock_guard lock(mutex);
    return QString::fromStdString(stage);
  }

 private:
  mutable std::mutex mutex;
  std::string stage;
};

class QtPort final : public UiPort {
 public:
  using FileNameChooser = std::function<std::optional<std::string>(FileDialogMode)>;

  explicit QtPort(MainWindow& window) : window_(window) {}
  ~QtPort() override;

  MessageAnswer ShowMessage(const Message& message) override;
  void SetBusy(bool busy) override;
  void ProcessPendingEvents() override;
  void RefreshPane(int pane) override;
  void ShowElapsed(const std::string& seconds) override;
  std::optional<std::string> AskFileName(FileDialogMode mode) override;
  void SetCaption(const std::string& caption) override;
  void SetLengthLabel(int pane, const std::string& text) override;
  bool ReportProgress(std::uint64_t done, std::uint64_t total) override;
  void ReportStage(const std::string& stage) override;
  bool CancelRequested() override;

  // Replaces the file dialog (scripted sessions and the screenshot run).
  void SetFileNameChooser(FileNameChooser chooser) { chooser_ = std::move(chooser); }
  // The folder the file dialogs start in (the one last used).
  void SetDialogFolder(const QString& folder) { dialogFolder_ = folder; }
  const QString& DialogFolder() const { return dialogFolder_; }

  // The command that runs on the worker now, or nullptr.
  void SetJob(std::shared_ptr<CommandJob> job);
  // The window is going away: questions still waiting for it are answered with
  // their escape button, and none are asked any more.
  void Shutdown();

 private:
  bool OnWindowThread() const;
  // Runs `call` on the window's thread and waits for its result, or returns
  // `fallback` when the window shuts down first.
  template <typename T>
  T AskWindow(std::function<T()> call, T fallback);
  // Runs `call` on the window's thread after what was posted before it.
  void PostToWindow(std::function<void()> call);

  // Around a message or dialog on the window's thread: the time it waits for the
  // user is not counted as the running command's.
  std::shared_ptr<CommandJob> StartWaiting();
  static void EndWaiting(const std::shared_ptr<CommandJob>& job);

  MessageAnswer ShowOnWindow(const Message& message);
  std::optional<std::string> AskOnWindow(FileDialogMode mode);

  MainWindow& window_;
  FileNameChooser chooser_;
  QString dialogFolder_;
  int busyDepth_ = 0;  // touched on the window's thread only

  std::mutex jobMutex_;
  std::shared_ptr<CommandJob> job_;

  std::mutex callMutex_;
  std::condition_variable callAnswered_;
  bool shutdown_ = false;
};

}  // namespace zelvo
