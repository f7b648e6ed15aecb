// The Bytes view: one screen of hex rows painted, and a page of a 16,000,000-byte
// buffer scrolled and both sides repainted as the window does, each beside a
// memcpy of the same bytes (the bytes the screen shows) in the same run.
// Runs on Qt's offscreen platform unless another one is asked for.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstring>

#include "bench/BenchInputs.h"
#include "ui/BytesWindow.h"
#include "ui/HexPane.h"
#include "workbench/HexDump.h"

namespace zelvo::bench {
namespace {

constexpr int kScreenRows = 40;
constexpr std::size_t kScreenBytes = kScreenRows * kHexRowBytes;

// Target: the binary input with one byte in 64 changed, so that rows carry
// differing cells as after a decode that went wrong in places.
const Bytes& ChangedBinary() {
  static const Bytes changed = [] {
    Bytes b = Input(Kind::RealBinary);
    for (std::size_t i = 0; i < b.size(); i += 64) b[i] ^= 0x5A;
    return b;
  }();
  return changed;
}

void BM_PaintScreen(benchmark::State& state) {
  const Bytes& a = Input(Kind::RealBinary);
  const Bytes& b = ChangedBinary();
  const std::size_t top = 1 << 20;
  HexSideView view;
  view.top = top;
  view.length = a.size();
  view.page = ByteSpan(a).subspan(top, kScreenBytes);
  view.otherTop = top;
  view.otherLength = b.size();
  view.otherPage = ByteSpan(b).subspan(top, kScreenBytes);
  view.current = DiffRange{top + 64, 1};
  view.selectionStart = top + 100;
  view.selectionEnd = top + 140;
  const QFont font = HexFont();
  const HexMetrics metrics(font);
  QImage image(metrics.Width(), metrics.RowTop(kScreenRows), QImage::Format_RGB32);
  const QPalette palette = QApplication::palette();
  for (auto _ : state) {
    QPainter painter(&image);
    painter.fillRect(image.rect(), palette.color(QPalette::Base));
    painter.setFont(font);
    PaintHexRows(painter, metrics, palette, view, kScreenRows);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetLabel("binary " + std::to_string(kScreenRows) + " rows, one byte in 64 differing");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
BENCHMARK(BM_PaintScreen)->Unit(benchmark::kMicrosecond);

// Page Down through a 16,000,000-byte Source and Target, both panes repainted
// each step (the window's own paint path: the pages read from the buffers, then
// the rows painted).
void BM_ScrollAndRepaint(benchmark::State& state) {
  WorkbenchState workbench;
  workbench.Source.SetContent(Input(Kind::RealBinary));
  workbench.Target.SetContent(ChangedBinary());
  BytesWindow window(workbench, [] { return false; });
  window.resize(window.sizeHint());
  window.show();
  QCoreApplication::processEvents();
  window.FinishComparison();
  const int rows = window.HexView(Pane::Source)->VisibleRows();
  std::array<QImage, 2> images;
  for (const Pane s : kPanes) images[IndexOf(s)] = QImage(window.HexView(s)->size(), QImage::Format_RGB32);
  for (auto _ : state) {
    window.ScrollSide(Pane::Source, rows);
    if (window.Top(Pane::Source) + static_cast<std::size_t>(rows) * kHexRowBytes >= workbench.Source.View().size())
      window.ScrollSide(Pane::Source, -(1 << 24));
    for (const Pane s : kPanes) window.HexView(s)->render(&images[IndexOf(s)]);
    benchmark::DoNotOptimize(images[0].constBits());
  }
  const auto shown = static_cast<std::int64_t>(2 * static_cast<std::size_t>(rows) * kHexRowBytes);
  state.SetLabel("binary 16,000,000 bytes, " + std::to_string(rows) + " rows a side, frames per second as items");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * shown);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_ScrollAndRepaint)->Unit(benchmark::kMicrosecond);

// The baseline: a memcpy of the bytes one screen shows.
void BM_MemcpyScreen(benchmark::State& state) {
  const Bytes& in = Input(Kind::RealBinary);
  Bytes out(kScreenBytes);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data() + (1 << 20), kScreenBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel("binary " + std::to_string(kScreenBytes) + " bytes");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(kScreenBytes));
}
BENCHMARK(BM_MemcpyScreen);

}  // namespace
}  // namespace zelvo::bench

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
