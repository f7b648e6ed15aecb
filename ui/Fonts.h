// The fonts of the windows: the platform's sans-serif at the given size and style.
#pragma once

#include <QFont>
#include <QFontDatabase>

namespace zelvo {

inline QFont SansFont(double points, bool bold, bool italic = false, bool underline = false) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  return font;
}

}  // namespace zelvo
