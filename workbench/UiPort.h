// Everything the pipelines and commands ask of their surroundings. The window
// implements it with Qt, the command-line tool with the console, and the tests
// with a recording fake; no command talks to the user any other way.
#pragma once

#include <optional>
#include <string>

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
};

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
