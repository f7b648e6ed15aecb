// The installed icons are the windows' own icon: the PNG files written at build
// time are, pixel for pixel, what MainWindow shows at the sizes it carries, and
// the SVG has the same bars.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "tests/ui/QtTestSupport.h"
#include "ui/FrequencyGraph.h"
#include "ui/AboutWindow.h"
#include "ui/BytesWindow.h"
#include "ui/ExploreWindow.h"
#include "ui/HelpWindow.h"
#include "ui/MainWindow.h"

namespace {

QString IconFile(const QString& name) { return QStringLiteral(ZELVO_ICON_DIR "/") + name; }

TEST(Icons, InstalledFilesAreTheWindowIcon) {
  zelvo::testing::EnsureApplication();
  zelvo::MainWindow form;
  const QIcon shown = form.windowIcon();
  for (const int side : {16, 32, 48}) {
    SCOPED_TRACE(side);
    const QImage file(IconFile(QStringLiteral("zelvo-workbench-%1.png").arg(side)));
    ASSERT_EQ(file.size(), QSize(side, side));
    EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32),
              shown.pixmap(side, side).toImage().convertToFormat(QImage::Format_RGB32));
  }
  for (const int side : {22, 24, 64, 128, 256}) {
    const QImage file(IconFile(QStringLiteral("zelvo-workbench-%1.png").arg(side)));
    EXPECT_EQ(file.convertToFormat(QImage::Format_RGB32), zelvo::WorkbenchIconImage(side)) << side;
  }
}

// Every window of the program shows the same icon in its title bar, the windows
// without a parent included.
TEST(Icons, EveryWindowCarriesTheIcon) {
  zelvo::testing::EnsureApplication();
  zelvo::MainWindow form;
  const QImage expected = zelvo::WorkbenchIconImage(16);
  const std::pair<const char*, QWidget*> windows[] = {{"About", form.About()},
                                                      {"Help", form.Help()},
                                                      {"Explore", form.Explore()},
                                                      {"Bytes", form.BytesView()}};
  for (const auto& [name, window] : windows) {
    ASSERT_FALSE(window->windowIcon().isNull()) << name;
    EXPECT_EQ(window->windowIcon().pixmap(16, 16).toImage().convertToFormat(QImage::Format_RGB32), expected) << name;
  }
}

TEST(Icons, ScalableIconHasTheBarsOfTheLargestPicture) {
  QFile svg(IconFile(QStringLiteral("zelvo-workbench.svg")));
  ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
  const QByteArray text = svg.readAll();
  const QImage large = zelvo::WorkbenchIconImage(256);
  for (const QRect& bar : zelvo::WorkbenchIconBars(256)) {
    const QByteArray rect = "x=\"" + QByteArray::number(bar.x()) + "\" y=\"" + QByteArray::number(bar.y()) +
                            "\" width=\"" + QByteArray::number(bar.width()) + "\" height=\"" +
                            QByteArray::number(bar.height()) + "\" fill=\"" +
                            QColor(large.pixel(bar.center())).name().toLatin1() + "\"";
    EXPECT_TRUE(text.contains(rect)) << rect.constData();
  }
}

}  // namespace
