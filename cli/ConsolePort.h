// The user-interface port of the command-line tool: messages go to standard
// error in the tool's plain words (workbench/PlainWords), or with
// --classic-messages as the window's "title: text"; questions are answered by
// the command's flags, never interactively; there are no panes to refresh.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iosfwd>
#include <vector>

#include "core/CodecTypes.h"
#include "workbench/MethodTable.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"

namespace zelvo {

// Whether messages are printed as the window's title and text (--classic-messages)
// rather than in plain words; one setting for the whole program.
void SetClassicMessages(bool classic);
bool ClassicMessages();

class ConsolePort final : public UiPort {
 public:
  using Answerer = std::function<MessageAnswer(const Message&)>;

  // Messages are printed as "zelvo: FILE: words" (without FILE when it is empty).
  explicit ConsolePort(std::ostream& err, std::string file = {});

  // The file the messages are about from now on (the OUTPUT while it is written).
  void SetFile(std::string file) { file_ = std::move(file); }
  // A line of the program's own, with the same prefix.
  std::string Line(const std::string& text) const;
  // The message as printed, with the prefix: in plain words, or the window's.
  std::string Line(const Message& message) const;
  // The start of the data the messages are about, for those that name its format type.
  void SetHead(ByteSpan data) { head_.assign(data.begin(), data.begin() + std::min<std::size_t>(data.size(), 8)); }

  // How questions are answered; by default OK boxes get Ok, every question the
  // cautious answer (Cancel, No).
  void SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
  // Record messages without printing them; the command prints them itself.
  void SetQuiet(bool quiet) { quiet_ = quiet; }

  MessageAnswer ShowMessage(const Message& message) override;
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}
  void RefreshPane(int) override {}
  void ShowElapsed(const std::string& seconds) override { lastElapsed_ = seconds; }
  std::optional<std::string> AskFileName(FileDialogMode) override { return std::nullopt; }
  void SetCaption(const std::string&) override {}
  void SetLengthLabel(int, const std::string&) override {}
  // True once SIGINT arrived during a chain of automatic decoding.
  bool CancelRequested() override;
  // With a terminal, long work shows its stage and how far it has come there
  // ("FILE: step 2: ZLib 40%"), one line rewritten in place until
  // ClearProgress; without one (the default) nothing is shown.
  void ShowProgressOn(std::FILE* terminal) { terminal_ = terminal; }
  void ClearProgress();
  void ReportStage(const std::string& stage) override;
  bool ReportProgress(std::uint64_t done, std::uint64_t total) override;

  const std::string& LastElapsed() const { return lastElapsed_; }
  const std::vector<Message>& Shown() const { return shown_; }

  // The message as printed: "title: text", line breaks as the console's own.
  static std::string Render(const Message& message);
  // The message without the prefix: Render with --classic-messages, else plain words.
  static std::string Words(const Message& message, ByteSpan head = {});
  // Why a step was refused, for a line that names the step itself: the step's
  // own text with --classic-messages (`classic` when it has none), else plain words.
  static std::string StepWhy(const MethodRow& row, const StepResult& result, bool decoding,
                             const std::string& classic = {});

 private:
  std::ostream& err_;
  std::string file_;
  Bytes head_;
  Answerer answerer_;
  std::string lastElapsed_;
  std::vector<Message> shown_;
  bool quiet_ = false;
  std::FILE* terminal_ = nullptr;
  std::string stage_;
  int percent_ = -1;   // last shown, -1 for none
  bool drawn_ = false;  // a progress line stands on the terminal
};

}  // namespace zelvo
