#include "workbench/FileCommands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/CodecTypes.h"
#include "workbench/DigitGrouping.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

Message Msg(std::string text, std::string title, MessageIcon icon) {
  return {std::move(text), std::move(title), icon, MessageButtons::Ok};
}

bool FileExists(const std::string& path) {
  // With an error code the query does not throw; a path that can not be examined counts as not
  // existing.
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

std::string BaseCaption() { return std::string("Zelvo Quillet Tool (beta) v") + ZELVO_VERSION; }

namespace {

// The Open limit has the window's own words; a larger limit (the size limit
// of the decoding commands) says how to raise it.
bool RefusedAsTooLarge(UiPort& port, std::size_t limit) {
  if (limit == kMaxOpenFileLength)
    port.ShowMessage(
        Msg("Sorry, this version do not allow file size over than 16MBytes", "Open File Error", MessageIcon::None));
  else
    port.ShowMessage(Msg("Source is larger than " + LimitText(), "Open File Error", MessageIcon::Critical));
  return false;
}

// The loaded bytes of `path` become the Source; see OpenFilePath.
bool TakeOpened(WorkbenchState& state, UiPort& port, Bytes&& loaded, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  state.Source.SetContent(std::move(loaded));
  // A Target made from another file would be measured against this one: it goes.
  state.Target.SetContent(Bytes{});
  state.OriginalSize = state.Source.Length();
  state.OriginalFileName = fs::absolute(path, ec).string();
  if (ec) state.OriginalFileName = path;
  port.SetCaption(BaseCaption() + " [" + fs::path(path).filename().string() + ": " + GroupDigits(state.OriginalSize) +
                  "]");
  port.RefreshPane(0);
  port.RefreshPane(1);
  port.SetLengthLabel(1, FormatLengthLabel(state.Target.Length(), state.OriginalSize));
  return true;
}

}  // namespace

bool OpenFilePath(WorkbenchState& state, UiPort& port, const std::string& path, std::size_t limit) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    port.ShowMessage(Msg("File is not exist", "Open File", MessageIcon::Information));
    return false;
  }
  BusyPointer busy(port);
  const auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  if (!ec && size > limit) return RefusedAsTooLarge(port, limit);
  Bytes loaded;
  FileStatus status;
  if (!WithMemory(port, "Open File Error", [&] { status = ReadFile(path, loaded, limit, ProgressOf(port)); }))
    return false;
  if (status.cancelled) return false;
  if (status.tooLong) return RefusedAsTooLarge(port, limit);
  if (!status) {
    port.ShowMessage(Msg(status.message, "Open File Error", MessageIcon::Critical));
    return false;
  }
  return TakeOpened(state, port, std::move(loaded), path);
}

bool OpenStreamRest(WorkbenchState& state, UiPort& port, FileReader& reader, Bytes&& head, const std::string& path,
                    std::size_t limit) {
  BusyPointer busy(port);
  Bytes loaded = std::move(head);
  if (loaded.size() > limit) return RefusedAsTooLarge(port, limit);
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  FileStatus status;
  const bool read = WithMemory(port, "Open File Error", [&] {
    for (;;) {
      const std::size_t had = loaded.size();
      // One byte past the limit is enough to know the stream is too long.
      const std::size_t want = std::min(kPiece, limit + 1 - had);
      loaded.resize(had + want);
      const std::size_t got = reader.Read(loaded.data() + had, want, status);
      loaded.resize(had + got);
      if (!status || got < want || loaded.size() > limit) return;
    }
  });
  if (!read) return false;
  if (!status) {
    port.ShowMessage(Msg(status.message, "Open File Error", MessageIcon::Critical));
    return false;
  }
  if (loaded.size() > limit) return RefusedAsTooLarge(port, limit);
  return TakeOpened(state, port, std::move(loaded), path);
}

SaveOutcome SaveTarget(const WorkbenchState& state, UiPort& port, const std::string& path, Replacing replacing) {
  FileStatus status;
  {
    BusyPointer busy(port);
    if (!WithMemory(port, "Save Error", [&] { status = WriteFile(path, state.Target.View(), replacing); }))
      return SaveOutcome::Failed;
  }
  if (status.exists) return SaveOutcome::OutputExists;
  // The size is checked on the new file before it is published.
  if (status.sizeMismatch) {
    port.ShowMessage(Msg("Closed file size is incorrect", "Save error", MessageIcon::None));
    return SaveOutcome::Failed;
  }
  if (!status) {
    port.ShowMessage(Msg(status.message, "Save Error", MessageIcon::Critical));
    return SaveOutcome::Failed;
  }
  return SaveOutcome::Saved;
}

bool SaveTargetTo(const WorkbenchState& state, UiPort& port, const std::string& path) {
  return SaveTarget(state, port, path, Replacing::Allowed) == SaveOutcome::Saved;
}

bool CommandOpen(WorkbenchState& state, UiPort& port) {
  const auto path = port.AskFileName(FileDialogMode::Open);
  // No value and an empty name are both treated as a cancelled dialog.
  if (!path || path->empty()) return false;
  return OpenFilePath(state, port, *path);
}

bool CommandSave(const WorkbenchState& state, UiPort& port) {
  // Checked before the dialog, so the user is not asked for a name when there is nothing to write.
  if (state.Target.Length() == 0) {
    port.ShowMessage(Msg("Target is empty !", "Save Error", MessageIcon::Warning));
    return false;
  }
  const auto path = port.AskFileName(FileDialogMode::Save);
  if (!path || path->empty()) return false;
  if (FileExists(*path)) {
    const Message question{"File is exist\r\nChoose OK to overwrite..", "File Save", MessageIcon::Critical,
                           MessageButtons::OkCancel};
    // Any answer other than Ok leaves the existing file alone.
    if (port.ShowMessage(question) != MessageAnswer::Ok) return false;
  }
  return SaveTargetTo(state, port, *path);
}

bool CommandReplaceSourceWithTarget(WorkbenchState& state, UiPort& port) {
  if (state.Target.Length() == 0) {
    port.ShowMessage(Msg("Target is empty", "Copy Error", MessageIcon::Warning));
    return false;
  }
  BusyPointer busy(port);
  // The copy is made aside and then moved, so a copy that fails leaves the Source intact.
  // OriginalFileName stays as it is, which keeps the restore command usable afterwards.
  ByteString copy;
  if (!WithMemory(port, "Copy Error", [&] { copy = state.Target; })) return false;
  state.Source = std::move(copy);
  port.RefreshPane(0);
  return true;
}

bool CommandRestoreOriginalSource(WorkbenchState& state, UiPort& port) {
  if (state.OriginalFileName.empty()) {
    port.ShowMessage(Msg(kNothingToRestore, kRestoreTitle, MessageIcon::Information));
    return false;
  }
  FileStatus status;
  {
    BusyPointer busy(port);
    // The buffer keeps its content when the read fails.
    Bytes loaded;
    if (!WithMemory(port, kRestoreTitle,
                    [&] { status = ReadFile(state.OriginalFileName, loaded, 0x7FFFFFFF, ProgressOf(port)); }))
      return false;
    if (status) {
      state.Source.SetContent(std::move(loaded));
      port.RefreshPane(0);
    }
  }
  if (status.cancelled) return false;
  if (!status) {
    port.ShowMessage(
        Msg("The original source can not be restored.\r\n" + status.message, kRestoreTitle, MessageIcon::Critical));
    return false;
  }
  return true;
}

CompareOutcome CommandCompare(const WorkbenchState& state, UiPort& port) {
  if (state.Target.Length() == 0) {
    port.ShowMessage(Msg("Target is empty", "Compare Error", MessageIcon::Critical));
    return CompareOutcome::TargetEmpty;
  }
  const ByteSpan source = state.Source.View();
  const ByteSpan target = state.Target.View();
  const bool sizesDiffer = source.size() != target.size();
  const std::size_t common = std::min(source.size(), target.size());
  std::size_t at = common;
  {
    BusyPointer busy(port);
    const auto diff =
        std::mismatch(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(common), target.begin());
    at = static_cast<std::size_t>(diff.first - source.begin());
  }
  const std::string sizeNote = sizesDiffer ? "Source and Target's size is different " : "";
  if (at < common) {
    port.ShowMessage(Msg(sizeNote + "\r\nDifferent found at position = " + std::to_string(at + 1) +
                             "\r\nSource: " + std::to_string(source[at]) + "\r\nTarget: " + std::to_string(target[at]),
                         "Compare", MessageIcon::Information));
    return CompareOutcome::Different;
  }
  if (sizesDiffer) {
    const char* shorter = source.size() < target.size() ? "Source" : "Target";
    port.ShowMessage(Msg(sizeNote + "\r\nNo different found in the first " + std::to_string(common) +
                             " bytes: " + shorter + " is the beginning of the other" +
                             "\r\nSource: " + std::to_string(source.size()) + " bytes" +
                             "\r\nTarget: " + std::to_string(target.size()) + " bytes",
                         "Compare", MessageIcon::Information));
    return CompareOutcome::Prefix;
  }
  port.ShowMessage(Msg("Source and Target is same, no different found", "Compare", MessageIcon::None));
  return CompareOutcome::Same;
}

}  // namespace zelvo
