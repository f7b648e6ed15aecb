// The window's persisted settings: the size limit of decoded and encoded buffers
// and the step bound of automatic decoding, read at start. `--max-size BYTES` on
// the command line sets the limit for this run and keeps it for later ones.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

namespace zelvo {

inline constexpr const char* kSizeLimitKey = "limits/maxSize";
inline constexpr const char* kMaxStepsKey = "autoDecode/maxSteps";

// Applies the settings (and the command line's --max-size) to the workbench.
// Returns false, with `error` set, for a --max-size that is not a size from 1
// to 2,147,483,647 bytes; nothing is applied or kept then.
bool ApplyWorkbenchSettings(const QStringList& arguments, QSettings& settings, QString& error);

}  // namespace zelvo
