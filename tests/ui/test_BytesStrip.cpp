// The Target's entropy strip against the Source: for a known Source and a
// Target made of its neighbouring bytes' differences, the saving of every
// window against the statistics' own entropy of both windows, its colour, its
// tooltip and its key; then the strip following a real encode.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTest>
#include <random>

#include "tests/ui/BytesViewSupport.h"
#include "ui/BytesWindow.h"
#include "ui/EntropyStripView.h"
#include "workbench/ContentStatistics.h"
#include "workbench/EntropyStrip.h"

using namespace zelvo;
using zelvo::testing::BytesView;
using zelvo::testing::RunAction;

namespace {

double StatisticsEntropy(const Bytes& bytes, std::size_t k) {
  const std::size_t start = k * kEntropyWindow;
  return OrderZeroEntropy(
      CountContentFrequency(ByteSpan(bytes).subspan(start, std::min(kEntropyWindow, bytes.size() - start))));
}

// The strip's pixel row in the middle of window k.
int MiddleOf(const EntropyStripView& strip, std::size_t k, std::size_t length) {
  const double middle = (static_cast<double>(k) + 0.5) * static_cast<double>(kEntropyWindow);
  return static_cast<int>(middle * strip.height() / static_cast<double>(length));
}

TEST_F(BytesView, TargetStripShowsWhereTheTransformHelped) {
  MainWindow form;
  // A ramp (each difference 7), four levels at random, a run, a short tail.
  Bytes source(12 * kEntropyWindow + 100);
  std::mt19937 rng(40);
  for (std::size_t i = 0; i < source.size(); ++i)
    source[i] = i < 4 * kEntropyWindow   ? static_cast<std::uint8_t>(i * 7)
                : i < 8 * kEntropyWindow ? static_cast<std::uint8_t>(rng() % 4 * 60)
                                         : 9;
  Bytes target(source.size());
  for (std::size_t i = 0; i < source.size(); ++i)
    target[i] = static_cast<std::uint8_t>(source[i] - (i == 0 ? 0 : source[i - 1]));
  form.State().Source.SetContent(source);
  form.State().Target.SetContent(target);
  BytesWindow* view = Open(form);
  EntropyStripView* strip = view->Strip(Pane::Target);
  ASSERT_TRUE(view->StripAgainstSource());
  ASSERT_TRUE(strip->ShowsChanges());
  EXPECT_FALSE(view->Strip(Pane::Source)->ShowsChanges());
  const std::vector<WindowChange>& changes = strip->Changes();
  ASSERT_EQ(changes.size(), 13u);
  for (std::size_t k = 0; k < changes.size(); ++k) {
    EXPECT_NEAR(changes[k].source, StatisticsEntropy(source, k), 1e-5) << k;
    EXPECT_NEAR(changes[k].target, StatisticsEntropy(target, k), 1e-5) << k;
    EXPECT_NEAR(changes[k].saved, StatisticsEntropy(source, k) - StatisticsEntropy(target, k), 1e-5) << k;
  }
  EXPECT_GT(changes[1].saved, 7.0);
  EXPECT_LT(changes[5].saved, -0.5);
  EXPECT_NEAR(changes[10].saved, 0.0, 1e-9);

  // Each window in its colour, the exact values on hover, the key shown.
  const QImage image = strip->grab().toImage();
  for (const std::size_t k : {1u, 5u, 10u}) {
    const int y = MiddleOf(*strip, k, target.size());
    EXPECT_EQ(image.pixel(strip->width() / 2, y), EntropyStripView::ChangeColourOf(changes[k].saved).rgb()) << k;
  }
  EXPECT_NE(EntropyStripView::ChangeColourOf(changes[1].saved).rgb(), EntropyStripView::ChangeColourOf(changes[5].saved).rgb());
  const int y = MiddleOf(*strip, 5, target.size());
  EXPECT_EQ(strip->ToolTipAt(y),
            QStringLiteral("0x5000 to 0x5FFF: %1 bits per byte; Source 0x5000 to 0x5FFF: %2 bits per byte; costs %3 "
                           "bits per Source byte")
                .arg(changes[5].target, 0, 'f', 3)
                .arg(changes[5].source, 0, 'f', 3)
                .arg(-changes[5].saved, 0, 'f', 3));
  EXPECT_TRUE(view->StripLegendText().startsWith(QStringLiteral("Target strip against Source, bits per Source byte: ")))
      << view->StripLegendText().toStdString();
  EXPECT_TRUE(view->StripLegendText().contains(QStringLiteral("saves 4 or more"))) << view->StripLegendText().toStdString();

  // Turned off: the plain entropy again, without the key.
  view->findChild<QAction*>(QStringLiteral("bytesStripAgainstSource"))->trigger();
  EXPECT_FALSE(view->StripAgainstSource());
  EXPECT_FALSE(strip->ShowsChanges());
  EXPECT_TRUE(view->StripLegendText().isEmpty());
  EXPECT_TRUE(strip->ToolTipAt(y).endsWith(QStringLiteral("bits per byte"))) << strip->ToolTipAt(y).toStdString();
  EXPECT_EQ(strip->grab().toImage().pixel(strip->width() / 2, y), EntropyStripView::ColourOf(strip->Values()[5]).rgb());
  view->SetStripAgainstSource(true);

  // A real encode: runs packed by RLE save nearly all their bits.
  form.State().Source.SetContent(Bytes(40 * kEntropyWindow, 0x41));
  RunAction(form, "mnuCompressRLECompress");
  view->BuffersChanged();
  ASSERT_TRUE(strip->ShowsChanges());
  const Bytes encoded(form.State().Target.View().begin(), form.State().Target.View().end());
  ASSERT_LT(encoded.size(), kEntropyWindow);
  ASSERT_EQ(strip->Changes().size(), 1u);
  const WindowChange& packed = strip->Changes()[0];
  EXPECT_EQ(packed.sourceTo, 40 * kEntropyWindow);
  EXPECT_NEAR(packed.source, 0.0, 1e-9);
  EXPECT_NEAR(packed.target, StatisticsEntropy(encoded, 0), 1e-5);
  EXPECT_NEAR(packed.saved, -packed.target * static_cast<double>(encoded.size()) / (40.0 * kEntropyWindow), 1e-9);
}

}  // namespace
