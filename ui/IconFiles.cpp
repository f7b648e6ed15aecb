// zelvo-icon-files DIR: writes the workbench's icon for the hicolor theme,
// zelvo-workbench-SIZE.png for each installed size and zelvo-workbench.svg,
// from the same drawing as the windows' own icon.
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <cstdio>

#include "ui/FrequencyGraph.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: zelvo-icon-files DIR\n", stderr);
    return 2;
  }
  const QString dir = QFile::decodeName(argv[1]);
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString name = dir + QStringLiteral("/zelvo-workbench-%1.png").arg(side);
    if (!zelvo::WorkbenchIconImage(side).save(name, "PNG")) {
      std::fprintf(stderr, "zelvo-icon-files: can not write %s\n", qPrintable(name));
      return 1;
    }
  }
  QFile svg(dir + QStringLiteral("/zelvo-workbench.svg"));
  if (!svg.open(QIODevice::WriteOnly) || svg.write(zelvo::WorkbenchIconSvg(256)) < 0 || !svg.flush()) {
    std::fputs("zelvo-icon-files: can not write zelvo-workbench.svg\n", stderr);
    return 1;
  }
  return 0;
}
