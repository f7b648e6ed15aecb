#include "cli/ConsolePort.h"

#include <atomic>
#include <ostream>

#include "core/Interrupts.h"
#include "workbench/PlainWords.h"

namespace zelvo {

namespace {
std::atomic<bool> gClassic{false};
}  // namespace

void SetClassicMessages(bool classic) { gClassic.store(classic); }
bool ClassicMessages() { return gClassic.load(); }

ConsolePort::ConsolePort(std::ostream& err, std::string file) : err_(err), file_(std::move(file)) {
  answerer_ = [](const Message& m) {
    switch (m.buttons) {
      case MessageButtons::Ok: return MessageAnswer::Ok;
      case MessageButtons::OkCancel: return MessageAnswer::Cancel;
      case MessageButtons::YesNo: return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
  };
}

std::string ConsolePort::Render(const Message& message) {
  std::string text;
  for (std::size_t i = 0; i < message.text.size(); ++i) {
    // Drops a carriage return only when a line feed follows, so "a\r\nb" becomes "a\nb" while a
    // lone one, or one at the very end, stays.
    if (message.text[i] == '\r' && i + 1 < message.text.size() && message.text[i + 1] == '\n') continue;
    text += message.text[i];
  }
  // Titles may end with a blank; keep the text readable without losing it.
  return message.title.empty() ? text : message.title + ": " + text;
}

bool ConsolePort::CancelRequested() { return ::zelvo::StopRequested(); }

void ConsolePort::ReportStage(const std::string& stage) {
  stage_ = stage;
  percent_ = -1;
  if (terminal_ == nullptr) return;
  std::fprintf(terminal_, "\r%s\x1b[K", (file_.empty() ? stage : file_ + ": " + stage).c_str());
  std::fflush(terminal_);
  drawn_ = true;
}

bool ConsolePort::ReportProgress(std::uint64_t done, std::uint64_t total) {
  if (terminal_ != nullptr && total > 0) {
    const int percent = static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
    if (percent != percent_) {
      percent_ = percent;
      std::fprintf(terminal_, "\r%s %d%%\x1b[K", (file_.empty() ? stage_ : file_ + ": " + stage_).c_str(), percent);
      std::fflush(terminal_);
      drawn_ = true;
    }
  }
  return !CancelRequested();
}

void ConsolePort::ClearProgress() {
  if (terminal_ != nullptr && drawn_) {
    std::fprintf(terminal_, "\r\x1b[K");
    std::fflush(terminal_);
  }
  drawn_ = false;
  percent_ = -1;
}

std::string ConsolePort::Line(const std::string& text) const {
  return file_.empty() ? "zelvo: " + text : "zelvo: " + file_ + ": " + text;
}

std::string ConsolePort::Words(const Message& message, ByteSpan head) {
  return ClassicMessages() ? Render(message) : PlainText(message, head);
}

std::string ConsolePort::StepWhy(const MethodRow& row, const StepResult& result, bool decoding,
                                 const std::string& classic) {
  if (!ClassicMessages()) return PlainStepText(row, result, decoding);
  return result.text.empty() && !classic.empty() ? classic : result.text;
}

std::string ConsolePort::Line(const Message& message) const { return Line(Words(message, head_)); }

MessageAnswer ConsolePort::ShowMessage(const Message& message) {
  shown_.push_back(message);
  if (!quiet_) {
    err_ << Line(message) << '\n';
    err_.flush();
  }
  return answerer_(message);
}

}  // namespace zelvo
