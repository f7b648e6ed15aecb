// The file and buffer commands of the workbench, as plain logic over the port.
#pragma once

#include <string>

#include "container/UiPort.h"
#include "container/Workbench.h"

namespace zelvo {

// The window caption before any file is opened.
std::string BaseCaption();

// Open, after the dialog: loads `path` into the Source (at most 16,000,000 bytes),
// sets OriginalSize and OriginalFileName, the caption, pane 0 and the Target's
// length label. Returns true when the file was loaded; otherwise nothing changed.
bool OpenFilePath(WorkbenchState& state, UiPort& port, const std::string& path);

// Writes the Target to `path` (a temporary file renamed over it when complete).
// Returns true when the file holds exactly the Target.
bool SaveTargetTo(const WorkbenchState& state, UiPort& port, const std::string& path);

}  // namespace zelvo
