// A user-interface port for tests: scripts the answers to questions and records
// every message and every call exactly.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "workbench/UiPort.h"

namespace zelvo::testing {

class RecordingPort final : public UiPort {
 public:
  std::vector<Message> messages;
  std::deque<MessageAnswer> answers;  // taken in order by questions; Ok boxes need none
  std::deque<std::optional<std::string>> fileNames;
  std::vector<int> refreshedPanes;
  std::vector<std::string> elapsed;
  std::vector<std::string> captions;
  std::vector<std::pair<int, std::string>> lengthLabels;
  int busyDepth = 0;
  int busyCalls = 0;
  int pendingEvents = 0;
  // Cancelling: the command counts as cancelled once `cancelAtProgress` reports
  // have been made (-1: never), or from the start when `cancelled` is set.
  int cancelAtProgress = -1;
  int progressReports = 0;
  bool cancelled = false;
  std::vector<std::string> stages;

  MessageAnswer ShowMessage(const Message& message) override {
    messages.push_back(message);
    if (message.buttons == MessageButtons::Ok) return MessageAnswer::Ok;
    if (answers.empty()) return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Cancel;
    const MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  void SetBusy(bool busy) override {
    busyDepth += busy ? 1 : -1;
    if (busy) ++busyCalls;
  }
  void ProcessPendingEvents() override { ++pendingEvents; }
  void RefreshPane(int pane) override { refreshedPanes.push_back(pane); }
  void ShowElapsed(const std::string& seconds) override { elapsed.push_back(seconds); }
  std::optional<std::string> AskFileName(FileDialogMode) override {
    if (fileNames.empty()) return std::nullopt;
    auto name = fileNames.front();
    fileNames.pop_front();
    return name;
  }
  void SetCaption(const std::string& caption) override { captions.push_back(caption); }
  void SetLengthLabel(int pane, const std::string& text) override { lengthLabels.emplace_back(pane, text); }
  bool ReportProgress(std::uint64_t, std::uint64_t) override {
    if (++progressReports == cancelAtProgress) cancelled = true;
    return !cancelled;
  }
  void ReportStage(const std::string& stage) override { stages.push_back(stage); }
  bool CancelRequested() override { return cancelled; }
};

}  // namespace zelvo::testing
