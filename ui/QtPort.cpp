#include "ui/QtPort.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <optional>

#include "workbench/DigitGrouping.h"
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

// The width a title bar needs to show `title` whole: the text in the bold title
// font of most window managers, and room for the icon and three buttons.
int TitleWidth(const QString& title) {
  QFont font = QApplication::font();
  font.setBold(true);
  return QFontMetrics(font).horizontalAdvance(title) + 4 * QFontMetrics(font).height() + 48;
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
  // QMessageBox sizes itself to its text; a spacer across its grid keeps it at
  // least as wide as its title, which the title bar would otherwise cut short.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // An empty title is shown as the program's name.
    const QString shown = box.windowTitle().isEmpty() ? QCoreApplication::applicationName() : box.windowTitle();
    auto* spacer = new QSpacerItem(TitleWidth(shown), 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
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

MessageAnswer EscapeAnswer(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::Ok:
      return MessageAnswer::Ok;
    case MessageButtons::OkCancel:
      return MessageAnswer::Cancel;
    case MessageButtons::YesNo:
      return MessageAnswer::No;
  }
  return MessageAnswer::Cancel;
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
    // Any name typed is handed back, so that Open itself answers a file that does
    // not exist with "File is not exist".
    dialog.setFileMode(QFileDialog::AnyFile);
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
  Shutdown();
  while (busyDepth_ > 0) {
    --busyDepth_;
    QApplication::restoreOverrideCursor();
  }
}

void QtPort::Shutdown() {
  std::lock_guard lock(callMutex_);
  shutdown_ = true;
  callAnswered_.notify_all();
}

bool QtPort::OnWindowThread() const { return QThread::currentThread() == window_.thread(); }

template <typename T>
T QtPort::AskWindow(std::function<T()> call, T fallback) {
  if (OnWindowThread()) return call();
  struct Pending {
    std::optional<T> answer;
    bool abandoned = false;
  };
  auto pending = std::make_shared<Pending>();
  QMetaObject::invokeMethod(
      &window_,
      [this, pending, call] {
        {
          std::lock_guard lock(callMutex_);
          if (pending->abandoned || shutdown_) return;
        }
        T answer = call();
        std::lock_guard lock(callMutex_);
        pending->answer = std::move(answer);
        callAnswered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(callMutex_);
  callAnswered_.wait(lock, [&] { return pending->answer.has_value() || shutdown_; });
  if (!pending->answer) {
    pending->abandoned = true;
    return fallback;
  }
  return std::move(*pending->answer);
}

void QtPort::PostToWindow(std::function<void()> call) {
  if (OnWindowThread()) {
    call();
    return;
  }
  QMetaObject::invokeMethod(&window_, std::move(call), Qt::QueuedConnection);
}

MessageAnswer QtPort::ShowMessage(const Message& message) {
  return AskWindow<MessageAnswer>([this, message] { return ShowOnWindow(message); }, EscapeAnswer(message.buttons));
}

std::shared_ptr<CommandJob> QtPort::StartWaiting() {
  std::shared_ptr<CommandJob> job;
  {
    std::lock_guard lock(jobMutex_);
    job = job_;
  }
  if (job && job->waiting++ == 0) job->waitingSince = std::chrono::steady_clock::now();
  return job;
}

void QtPort::EndWaiting(const std::shared_ptr<CommandJob>& job) {
  if (!job || --job->waiting > 0) return;
  if (job->waitingSince) job->started += std::chrono::steady_clock::now() - *job->waitingSince;
  job->waitingSince.reset();
}

MessageAnswer QtPort::ShowOnWindow(const Message& message) {
  // A box never shows the hourglass over itself.
  const bool busy = busyDepth_ > 0;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  const auto job = StartWaiting();
  const MessageAnswer answer = ShowMessageBox(&window_, message);
  EndWaiting(job);
  if (busy) QApplication::restoreOverrideCursor();
  return answer;
}

void QtPort::SetBusy(bool busy) {
  PostToWindow([this, busy] {
    if (busy) {
      ++busyDepth_;
      QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busyDepth_ > 0) {
      --busyDepth_;
      QApplication::restoreOverrideCursor();
    }
  });
}

void QtPort::ProcessPendingEvents() {
  // On the worker there is nothing to do: the window's thread is free to repaint.
  if (OnWindowThread()) QCoreApplication::processEvents();
}

void QtPort::RefreshPane(int index) {
  const Pane pane = PaneOf(index);
  if (OnWindowThread()) {
    window_.ShowContentGraphic(pane);
    return;
  }
  // The length first, then the figures once they are counted here on the worker.
  const WorkbenchState& state = window_.State();
  const ByteString& buffer = pane == Pane::Source ? state.Source : state.Target;
  const std::string length = FormatLengthLabel(buffer.Length(), state.OriginalSize);
  PostToWindow([this, pane, length] { window_.SetLengthText(pane, QString::fromStdString(length)); });
  ReportStage("counting " + PaneName(pane).toStdString());
  PaneFigures figures = CountPaneFigures(buffer, state.OriginalSize, ProgressOf(*this));
  PostToWindow([this, pane, figures = std::move(figures)] { window_.ShowPaneFigures(pane, figures); });
}

void QtPort::ShowElapsed(const std::string& seconds) {
  PostToWindow([this, seconds] { window_.SetElapsedText(QString::fromStdString(seconds)); });
}

std::optional<std::string> QtPort::AskFileName(FileDialogMode mode) {
  return AskWindow<std::optional<std::string>>([this, mode] { return AskOnWindow(mode); }, std::nullopt);
}

std::optional<std::string> QtPort::AskOnWindow(FileDialogMode mode) {
  if (chooser_) {
    const auto job = StartWaiting();
    std::optional<std::string> chosen = chooser_(mode);
    EndWaiting(job);
    return chosen;
  }
  const bool busy = busyDepth_ > 0;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  QFileDialog dialog(&window_);
  ConfigureFileDialog(dialog, mode);
  if (!dialogFolder_.isEmpty()) dialog.setDirectory(dialogFolder_);
  const auto job = StartWaiting();
  const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
  EndWaiting(job);
  if (busy) QApplication::restoreOverrideCursor();
  if (!accepted) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  if (chosen.isEmpty()) return std::nullopt;
  dialogFolder_ = QFileInfo(chosen).absolutePath();
  window_.RememberDialogFolder(dialogFolder_);
  return QFile::encodeName(chosen).toStdString();
}

void QtPort::SetCaption(const std::string& caption) {
  PostToWindow([this, caption] { window_.setWindowTitle(QString::fromStdString(caption)); });
}

void QtPort::SetLengthLabel(int index, const std::string& text) {
  PostToWindow([this, pane = PaneOf(index), text] { window_.SetLengthText(pane, QString::fromStdString(text)); });
}

void QtPort::SetJob(std::shared_ptr<CommandJob> job) {
  std::lock_guard lock(jobMutex_);
  job_ = std::move(job);
}

bool QtPort::ReportProgress(std::uint64_t done, std::uint64_t total) {
  std::lock_guard lock(jobMutex_);
  if (!job_) return true;
  job_->done = done;
  job_->total = total;
  return !job_->cancel;
}

void QtPort::ReportStage(const std::string& stage) {
  std::lock_guard lock(jobMutex_);
  if (!job_) return;
  job_->SetStage(stage);
  // A new stage has not measured itself yet: the bar shows busy until it does,
  // not what the stage before it reached.
  job_->done = 0;
  job_->total = 0;
}

bool QtPort::CancelRequested() {
  std::lock_guard lock(jobMutex_);
  return job_ && job_->cancel;
}

}  // namespace zelvo
