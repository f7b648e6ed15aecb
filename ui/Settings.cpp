#include "ui/Settings.h"

#include "core/SizeLimit.h"
#include "workbench/AutoDecode.h"

namespace zelvo {

namespace {

std::optional<std::size_t> SizeOf(const QString& text) {
  const auto bytes = ParseSize(text.trimmed().toStdString());
  if (!bytes || *bytes == 0 || *bytes > kLargestSizeLimit) return std::nullopt;
  return bytes;
}

}  // namespace

bool ApplyWorkbenchSettings(const QStringList& arguments, QSettings& settings, QString& error) {
  std::size_t limit = kDefaultSizeLimit;
  if (const auto saved = SizeOf(settings.value(kSizeLimitKey).toString())) limit = *saved;
  const qsizetype at = arguments.indexOf(QStringLiteral("--max-size"));
  if (at >= 0) {
    const QString given = at + 1 < arguments.size() ? arguments[at + 1] : QString();
    const auto bytes = SizeOf(given);
    if (!bytes) {
      error = QStringLiteral("--max-size %1: give a size from 1 to 2147483647 bytes (K, M, G allowed)").arg(given);
      return false;
    }
    limit = *bytes;
    settings.setValue(kSizeLimitKey, QString::number(limit));
  }
  SetSizeLimit(limit);
  bool ok = false;
  const int steps = settings.value(kMaxStepsKey).toInt(&ok);
  SetAutoDecodeMaxSteps(ok && steps > 0 ? steps : kDefaultAutoDecodeMaxSteps);
  return true;
}

}  // namespace zelvo
