// Everything the pipelines and commands ask of their surroundings. The window
// implements it with Qt, the command-line tool with the console, and the tests
// with a recording fake; no command talks to the user any other way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/Progress.h"

namespace zelvo {

enum class MessageIcon { None, Information, Warning, Critical };
enum class MessageButtons { Ok, OkCancel, YesNo };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct Message {
  std::string text;
  std::string title;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;
  bool operator==(const Message&) const = default;
};

enum class FileDialogMode { Open, Save };

class UiPort {
 public:
  virtual ~UiPort() = default;

  // A modal message box; returns the button pressed.
  virtual MessageAnswer ShowMessage(const Message& message) = 0;
  // The hourglass pointer while a command works, the default one afterwards.
  virtual void SetBusy(bool busy) = 0;
  // Lets the window repaint (and nothing else start) in the middle of a command.
  virtual void ProcessPendingEvents() = 0;
  // Recounts and redraws the statistics of pane 0 (Source) or 1 (Target).
  virtual void RefreshPane(int pane) = 0;
  // Writes the seconds of the last command, already formatted ("0.047").
  virtual void ShowElapsed(const std::string& seconds) = 0;
  // The file dialog: a chosen full path, or nothing when cancelled.
  virtual std::optional<std::string> AskFileName(FileDialogMode mode) = 0;
  // The window caption and the length label of a pane, as the file commands write them.
  virtual void SetCaption(const std::string& caption) = 0;
  virtual void SetLengthLabel(int pane, const std::string& text) = 0;

  // Long work says how far it has come (`done` of `total`; total 0: it cannot
  // measure itself) and learns whether to go on: false once the user has asked
  // the command to stop.
  virtual bool ReportProgress(std::uint64_t done, std::uint64_t total) {
    (void)done;
    (void)total;
    return !CancelRequested();
  }
  // What part of a long command runs now ("step 3: ZLib"), for a status line.
  virtual void ReportStage(const std::string& stage) { (void)stage; }
  // Whether the user has asked the running command to stop. A command that sees
  // true leaves both buffers as they were and returns without a message.
  virtual bool CancelRequested() { return false; }
};

// A port with no window around it (the library, benchmarks, fuzzing): no pointer,
// pane, caption or dialog; only how messages are answered is left to say.
class HeadlessPort : public UiPort {
 public:
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}
  void RefreshPane(int) override {}
  void ShowElapsed(const std::string&) override {}
  std::optional<std::string> AskFileName(FileDialogMode) override { return std::nullopt; }
  void SetCaption(const std::string&) override {}
  void SetLengthLabel(int, const std::string&) override {}
};

// The port's progress report as a function for the codecs and file reading.
inline ProgressFn ProgressOf(UiPort& port) {
  return [&port](std::uint64_t done, std::uint64_t total) { return port.ReportProgress(done, total); };
}

// Sets the busy pointer for its lifetime; every way out restores the default.
class BusyPointer {
 public:
  explicit BusyPointer(UiPort& port) : port_(port) { port_.SetBusy(true); }
  ~BusyPointer() { port_.SetBusy(false); }
  BusyPointer(const BusyPointer&) = delete;
  BusyPointer& operator=(const BusyPointer&) = delete;

 private:
  UiPort& port_;
};

}  // namespace zelvo
