// A silent user-interface port for the fuzz targets: every question is answered
// Yes, every message is counted and dropped.
#pragma once

#include "workbench/UiPort.h"

namespace zelvo::fuzz {

class SilentPort final : public UiPort {
 public:
  int messages = 0;
  MessageAnswer ShowMessage(const Message& m) override {
    ++messages;
    return m.buttons == MessageButtons::Ok ? MessageAnswer::Ok
                                           : (m.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok);
  }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}
  void RefreshPane(int) override {}
  void ShowElapsed(const std::string&) override {}
  std::optional<std::string> AskFileName(FileDialogMode) override { return std::nullopt; }
  void SetCaption(const std::string&) override {}
  void SetLengthLabel(int, const std::string&) override {}
};

}  // namespace zelvo::fuzz
