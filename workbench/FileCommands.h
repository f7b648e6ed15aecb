// The file and buffer commands of the workbench, as plain logic over the port.
#pragma once

#include <string>

#include "core/CodecTypes.h"
#include "core/FileIO.h"
#include "workbench/UiPort.h"
#include "workbench/Workbench.h"

namespace zelvo {

// The window caption before any file is opened.
std::string BaseCaption();

// Open, after the dialog: loads `path` into the Source (at most 16,000,000 bytes),
// empties the Target (a result of another file has no ratio to this one), sets
// OriginalSize and OriginalFileName, the caption, both panes and the Target's
// length label. Returns true when the file was loaded; otherwise nothing changed.
// A file of 0 bytes is loaded as an empty Source with OriginalSize 0.
// `limit` is the Open limit of the window; the decoding commands of `zelvo` read
// up to the size limit instead.
bool OpenFilePath(WorkbenchState& state, UiPort& port, const std::string& path, std::size_t limit = kMaxOpenFileLength);
// The same for a stream (standard input, /dev/fd/N) whose first bytes `head`
// were read already: the rest is read from `reader` up to `limit` bytes in all,
// and `path` names the Source as for a file.
bool OpenStreamRest(WorkbenchState& state, UiPort& port, FileReader& reader, Bytes&& head, const std::string& path,
                    std::size_t limit);

// Writes the Target to `path` by WriteFile's rules (the new content private until
// it is published whole). Saved when the file holds exactly the Target. With
// Replacing::Refused a regular file of the name, also one that appears while the
// Target is written, is left as it was: OutputExists, with nothing shown, as the
// caller says it in its own words. Every other failure is shown and is Failed.
enum class SaveOutcome { Saved, Failed, OutputExists };
[[nodiscard]] SaveOutcome SaveTarget(const WorkbenchState& state, UiPort& port, const std::string& path,
                                     Replacing replacing);
// SaveTarget that may replace: true when saved.
bool SaveTargetTo(const WorkbenchState& state, UiPort& port, const std::string& path);

// "&Open": the open dialog, then OpenFilePath. Cancelling changes nothing.
bool CommandOpen(WorkbenchState& state, UiPort& port);

// "&Save": refuses an empty Target, asks for a file name, asks before replacing
// an existing file, then SaveTargetTo.
bool CommandSave(const WorkbenchState& state, UiPort& port);

// "&Replace Source With Target": the Source becomes a copy of the Target.
bool CommandReplaceSourceWithTarget(WorkbenchState& state, UiPort& port);

// "Res&tore Original Source": reloads the file last opened into the Source. Before
// any Open, or when the file can no longer be read, it says so and changes nothing.
bool CommandRestoreOriginalSource(WorkbenchState& state, UiPort& port);

// "&Compare": reports the first position at which Source and Target differ. When
// one buffer is a proper prefix of the other it says so instead of "same".
enum class CompareOutcome { TargetEmpty, Same, Different, Prefix };
CompareOutcome CommandCompare(const WorkbenchState& state, UiPort& port);

// Texts of the commands' messages that callers and tests refer to.
inline constexpr const char* kRestoreTitle = "Restore Original Source Error";
inline constexpr const char* kNothingToRestore =
    "No file has been opened yet, so there is no original source to restore";

}  // namespace zelvo
