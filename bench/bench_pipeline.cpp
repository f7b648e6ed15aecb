// A whole encode command against its codec alone, and the ZLib method against a
// bare compress2 level 9 call on the same buffer. Argument: the input kind.
#include <zlib.h>

#include "bench/BenchInputs.h"
#include "workbench/ContentStatistics.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

namespace zelvo::bench {
namespace {

// The port of a window without widgets: the Target pane's refresh still counts
// and ranks the Target, as the statistics pane does.
class CountingPort final : public UiPort {
 public:
  explicit CountingPort(const WorkbenchState& state) : state_(state) {}
  MessageAnswer ShowMessage(const Message&) override { return MessageAnswer::Ok; }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}
  void RefreshPane(int pane) override {
    const auto stats = CountContentFrequency(pane == 0 ? state_.Source.View() : state_.Target.View());
    benchmark::DoNotOptimize(stats.highest);
  }
  void ShowElapsed(const std::string&) override {}
  std::optional<std::string> AskFileName(FileDialogMode) override { return std::nullopt; }
  void SetCaption(const std::string&) override {}
  void SetLengthLabel(int, const std::string&) override {}

 private:
  const WorkbenchState& state_;
};

void Report(benchmark::State& state, std::size_t bytes, Kind kind) {
  state.SetLabel(KindName(kind));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}

void CodecAlone(benchmark::State& state, std::uint8_t type) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const Bytes& in = Input(kind);
  const MethodRow& row = *FindMethodByTypeByte(type);
  for (auto _ : state) {
    Bytes payload = row.encode(in, row.Tag());
    benchmark::DoNotOptimize(payload.data());
  }
  Report(state, in.size(), kind);
}

void WholeCommand(benchmark::State& state, std::uint8_t type) {
  const Kind kind = static_cast<Kind>(state.range(0));
  WorkbenchState workbench;
  workbench.Source.SetContent(Input(kind));
  CountingPort port(workbench);
  for (auto _ : state) {
    EncodeSource(workbench, port, MakeFormatType(type));
    benchmark::DoNotOptimize(workbench.Target.View().data());
  }
  Report(state, Input(kind).size(), kind);
}

void BM_ShuffleCodecAlone(benchmark::State& s) { CodecAlone(s, 0x02); }
void BM_ShuffleWholeCommand(benchmark::State& s) { WholeCommand(s, 0x02); }
void BM_RLECodecAlone(benchmark::State& s) { CodecAlone(s, 0x01); }
void BM_RLEWholeCommand(benchmark::State& s) { WholeCommand(s, 0x01); }
BENCHMARK(BM_ShuffleCodecAlone)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShuffleWholeCommand)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RLECodecAlone)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RLEWholeCommand)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_ZLibBareCompress2(benchmark::State& state) {
  const Kind kind = static_cast<Kind>(state.range(0));
  const Bytes& in = Input(kind);
  Bytes out(in.size());
  for (auto _ : state) {
    uLongf len = out.size();
    benchmark::DoNotOptimize(compress2(out.data(), &len, in.data(), in.size(), 9));
  }
  Report(state, in.size(), kind);
}
void BM_ZLibCodecAlone(benchmark::State& s) { CodecAlone(s, 0x50); }
void BM_ZLibWholeCommand(benchmark::State& s) { WholeCommand(s, 0x50); }
BENCHMARK(BM_ZLibBareCompress2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZLibCodecAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZLibWholeCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zelvo::bench
