// The experiment engine's sizes phase over arbitrary bytes (the first 2 KiB):
// every candidate of the buffer (CandidatesFor) with ZLib at level 1, checked
// back through the decoders. No candidate fails its round trip, every refused
// one says why, and an accepted one has the sizes the back-end measured of the
// output the outputDone hook was given.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzPort.h"
#include "fuzz/FuzzTarget.h"
#include "workbench/Explore.h"

const zelvo::fuzz::FuzzTarget zelvo::fuzz::kTarget{"fuzz_explore", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zelvo;
  constexpr std::size_t kMaxInput = 2048;
  const fuzz::CostBound bound;
  const auto source = std::make_shared<const Bytes>(data, data + std::min(size, kMaxInput));
  ExploreSettings settings;
  settings.candidates = CandidatesFor(*source);
  settings.backends = {*ParseBackend("zlib:1")};
  settings.sizesOnly = true;
  settings.jobs = 1;
  std::vector<std::size_t> tagged(settings.candidates.size(), 0);
  ExploreObserver observer;
  observer.outputDone = [&](std::size_t i, const ExploreRow&, const std::shared_ptr<const Bytes>& output) {
    FUZZ_CHECK(i < tagged.size());
    if (output) tagged[i] = output->size();
  };
  const std::atomic<bool> never{false};
  const ExploreResult result = RunExplore(source, settings, observer, never);
  FUZZ_CHECK(!result.cancelled);
  FUZZ_CHECK(result.rows.size() == settings.candidates.size());
  for (std::size_t i = 0; i < result.rows.size(); ++i) {
    const ExploreRow& row = result.rows[i];
    FUZZ_CHECK(row.candidate.name == settings.candidates[i].name);
    FUZZ_CHECK(row.roundTrip != "FAILED");
    if (!row.accepted) {
      FUZZ_CHECK(!row.reason.empty());
      continue;
    }
    FUZZ_CHECK(row.backends.size() == 1);
    FUZZ_CHECK(row.tagged.has_value());
    FUZZ_CHECK(*row.tagged == tagged[i]);
    if (row.candidate.steps.empty()) FUZZ_CHECK(*row.tagged == source->size());
  }
  return 0;
}
