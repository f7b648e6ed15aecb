// A whole encode command (checks, tag, Target) against its codec alone, and the ZLib method against a
// bare compress2 level 9 call on the same buffer. Argument: the input kind.
#include <zlib.h>

#include "bench/BenchInputs.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

namespace zelvo::bench {
namespace {

// The port of the command-line tool: no pane, so nothing is counted after the
// command (the window counts its Target in the background).
class SilentPort final : public HeadlessPort {
 public:
  MessageAnswer ShowMessage(const Message&) override { return MessageAnswer::Ok; }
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
  SilentPort port;
  for (auto _ : state) {
    EncodeSource(workbench, port, *FindMethodByTypeByte(type));
    benchmark::DoNotOptimize(workbench.Target.View().data());
  }
  Report(state, Input(kind).size(), kind);
}

// Codec alone and whole command of every method the menus offer but ZLib
// (below), on binary and text, registered from the method table.
const bool kRegistered = [] {
  for (const MethodRow& row : MethodTable()) {
    if (row.encode == nullptr || !row.menu.enabled || row.typeByte == 0x50) continue;
    const std::string name(row.cliName);
    const std::uint8_t type = row.typeByte;
    benchmark::RegisterBenchmark(("BM_CodecAlone/" + name).c_str(),
                                 [type](benchmark::State& s) { CodecAlone(s, type); })
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_WholeCommand/" + name).c_str(),
                                 [type](benchmark::State& s) { WholeCommand(s, type); })
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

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
