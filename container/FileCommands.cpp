/*
 * Moves bytes between files and the workbench buffers and reports to the user through the port.
 * Opening loads into a local buffer and commits to the state only once the load has succeeded, so
 * a refused file leaves the earlier Source in place. Saving writes the Target, then compares the
 * file's size on disk with its length.
 */
#include "container/FileCommands.h"

#include <filesystem>
#include <system_error>

#include "container/DigitGrouping.h"
#include "core/CodecTypes.h"

namespace zelvo {

namespace {

Message Msg(std::string text, std::string title, MessageIcon icon) {
  return {std::move(text), std::move(title), icon, MessageButtons::Ok};
}

}  // namespace

std::string BaseCaption() { return "Zelvo Quillet Tool (beta) v0.2.45"; }

bool OpenFilePath(WorkbenchState& state, UiPort& port, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    port.ShowMessage(Msg("File is not exist", "Open File", MessageIcon::Information));
    return false;
  }
  BusyPointer busy(port);
  const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  // Anything but a regular file counts as size 0 here, and a size that cannot be read passes too;
  // both are left to GetFromFile, which gets the same limit.
  if (!ec && size > kMaxOpenFileLength) {
    port.ShowMessage(Msg("Sorry, this version do not allow file size over than 16MBytes", "Open File Error",
                         MessageIcon::None));
    return false;
  }
  VBANSIString loaded;
  const FileStatus status = loaded.GetFromFile(path, kMaxOpenFileLength);
  if (!status) {
    port.ShowMessage(Msg(status.message, "Open File Error", MessageIcon::Critical));
    return false;
  }
  state.Source = std::move(loaded);
  state.OriginalSize = state.Source.Length();
  state.OriginalFileName = fs::absolute(path, ec).string();
  // The absolute form can fail to resolve; the path as given is kept then, and the open still
  // succeeds.
  if (ec) state.OriginalFileName = path;
  port.SetCaption(BaseCaption() + " [" + fs::path(path).filename().string() + ": " +
                  ShowDigitGroupingValue(state.OriginalSize) + "]");
  port.RefreshPane(0);
  // The Target is unchanged, but its label also takes OriginalSize, which is new.
  port.SetLengthLabel(1, FormatLengthLabel(state.Target.Length(), state.OriginalSize));
  return true;
}

bool SaveTargetTo(const WorkbenchState& state, UiPort& port, const std::string& path) {
  FileStatus status;
  {
    // The inner scope ends the busy state before a message is shown.
    BusyPointer busy(port);
    status = state.Target.PutToFile(path);
  }
  if (!status) {
    port.ShowMessage(Msg(status.message, "Save Error", MessageIcon::Critical));
    return false;
  }
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size != static_cast<std::uintmax_t>(state.Target.Length())) {
    port.ShowMessage(Msg("Closed file size is incorrect", "Save error", MessageIcon::None));
    return false;
  }
  return true;
}

}  // namespace zelvo
