// The stack search against exhaustive search on small generated inputs, its
// pruning of refused steps, its sample, and the chain it applies.
#include "workbench/StackSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

#include "tests/support/RecordingPort.h"
#include "workbench/AutoDecode.h"
#include "workbench/FileCommands.h"
#include "workbench/Pipelines.h"

using namespace zelvo;

namespace {

// Sampled signals, tables of numbers, text and random bytes, made here.
std::vector<std::pair<std::string, Bytes>> Corpus() {
  std::mt19937 rng(5);
  std::normal_distribution<double> noise(0, 30);
  Bytes signal;
  for (int i = 0; signal.size() < 160'000; ++i) {
    const auto v = static_cast<std::int16_t>(8000 * std::sin(i / 50.0) + 3000 * std::sin(i / 7.3) + noise(rng));
    signal.push_back(static_cast<std::uint8_t>(v & 0xFF));
    signal.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  Bytes table;
  std::uint32_t t = 1'600'000'000;
  for (int i = 0; table.size() < 160'000; ++i) {
    t += 1 + static_cast<std::uint32_t>(rng() % 5);
    for (int k = 0; k < 4; ++k) table.push_back(static_cast<std::uint8_t>(t >> (8 * k)));
    const std::uint32_t small = rng() % 300;
    table.push_back(static_cast<std::uint8_t>(small));
    table.push_back(static_cast<std::uint8_t>(small >> 8));
    table.push_back(static_cast<std::uint8_t>(i % 10));
    table.push_back(0);
  }
  std::string text;
  for (int i = 0; text.size() < 160'000; ++i)
    text += "entry " + std::to_string(rng() % 2000) + ": the same few words, and a number " + std::to_string(i) + "\n";
  Bytes random(100'000);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  // Increasing 32-bit numbers: their 4-byte records must keep their place
  // within the methods' blocks in the sample.
  Bytes increasing;
  std::uint32_t v = 0;
  while (increasing.size() < 240'000) {
    v += static_cast<std::uint32_t>(rng() % 1000);
    for (int k = 0; k < 4; ++k) increasing.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
  return {{"signal", signal}, {"table", table}, {"text", Bytes(text.begin(), text.end())}, {"random", random},
          {"increasing", increasing}};
}

SearchSettings Settings(const char* backend, int depth) {
  SearchSettings s;
  s.backend = *ParseBackend(backend);
  s.depth = depth;
  s.sample = 64 * 1024;  // as the default does for files of 256 KiB
  s.jobs = 8;
  return s;
}

TEST(StackSearch, WithinHalfAPercentOfExhaustiveAtDepthTwo) {
  const std::atomic<bool> never{false};
  for (const auto& [name, input] : Corpus()) {
    SCOPED_TRACE(name);
    auto source = std::make_shared<const Bytes>(input);
    const SearchResult all = RunExhaustiveSearch(source, *ParseBackend("zlib:9"), 2, 8, never);
    const SearchResult found = RunStackSearch(source, Settings("zlib:9", 2), {}, never);
    ASSERT_FALSE(all.cancelled || found.cancelled);
    const std::size_t n = CandidatesFor(input).size() - 1;  // every single step but "none"
    EXPECT_EQ(all.tried.size(), 1u + n + n * n);
    ASSERT_NE(all.Best(), nullptr);
    ASSERT_NE(found.Best(), nullptr);
    const double best = static_cast<double>(*all.Best()->finalSize);
    EXPECT_LE(static_cast<double>(*found.Best()->finalSize), best * 1.005)
        << "search " << found.Best()->stack.name << ", exhaustive " << all.Best()->stack.name;
    // A confirmed size is the exhaustive size of the same stack.
    for (std::size_t i : found.ranked) {
      const SearchCandidate& c = found.tried[i];
      for (const auto& e : all.tried)
        if (e.stack.name == c.stack.name) {
          EXPECT_EQ(e.finalSize, c.finalSize) << c.stack.name;
        }
    }
    // The winner's output is its chain over the whole buffer.
    for (const SearchResult* r : {&all, &found}) {
      ASSERT_NE(r->bestOutput, nullptr);
      EXPECT_EQ(*r->bestOutput, ApplyChain(r->Best()->stack, input).bytes) << r->Best()->stack.name;
    }
    // Far fewer stacks are measured on the whole buffer: every single, and at
    // depth 2 the screen's 2K best, the proxy's 2K best and the pairs of the
    // two best singles.
    EXPECT_LE(found.ranked.size(), 1u + n + 16u + 2 * n);
    ASSERT_NE(found.None(), nullptr);
    ASSERT_NE(found.BestSingle(), nullptr);
    // Every single is confirmed: the best single is the exhaustive one's.
    EXPECT_EQ(found.BestSingle()->finalSize, all.BestSingle()->finalSize) << all.BestSingle()->stack.name;
    if (name == "random") {
      EXPECT_TRUE(found.Best()->stack.steps.empty()) << found.Best()->stack.name;
    }
  }
}

// 16-bit stereo: two slow waves with a little noise, left and right interleaved.
Bytes Stereo() {
  std::mt19937 rng(7);
  Bytes out;
  for (int i = 0; i < 40'000; ++i)
    for (const double v : {8000 * std::sin(i / 40.0), 6000 * std::cos(i / 55.0)}) {
      const auto s = static_cast<std::int16_t>(v + static_cast<int>(rng() % 7) - 3);
      out.push_back(static_cast<std::uint8_t>(s & 0xFF));
      out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
    }
  return out;
}

// A smooth grey picture of 403 x 400 as a PGM file.
Bytes Picture() {
  const std::string header = "P5\n403 400\n255\n";
  Bytes out(header.begin(), header.end());
  std::mt19937 rng(7);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 403; ++x) {
      const double v = 128 + 50 * std::sin(x / 9.0 + y / 13.0) + 40 * std::cos(y / 7.0 - x / 17.0);
      out.push_back(static_cast<std::uint8_t>(std::clamp(v + static_cast<int>(rng() % 5) - 2, 0.0, 255.0)));
    }
  return out;
}

// Float64 readings of single precision: the low mantissa bytes are zero.
Bytes Readings() {
  std::mt19937 rng(7);
  std::normal_distribution<float> reading(100, 10);
  Bytes out;
  for (int i = 0; i < 20'000; ++i) {
    const double v = reading(rng);
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<std::uint8_t>(bits >> (8 * k)));
  }
  return out;
}

// The parameterised transforms at the layout detected in the file are found by
// the search, as singles and as the first step of its best chain, and the
// search stays within half a percent of every chain of two.
TEST(StackSearch, FindsTheDetectedLayouts) {
  struct Case {
    const char* name;
    Bytes input;
    std::string single;  // the best single step
    std::function<bool(const MethodStep&)> first;  // the best chain's first step
  };
  const std::vector<Case> cases{
      // A delta from the same channel: two 2-byte elements back.
      {"stereo", Stereo(), "delta:2:order=2:dist=2",
       [](const MethodStep& s) { return s->cliName == "delta" && s.params.width * s.params.distance == 4; }},
      {"picture", Picture(), "grid:1:row=403:pred=gradient:head=15",
       [](const MethodStep& s) { return s->cliName == "grid" && s.params.rowLength == 403; }},
      {"readings", Readings(), "bit-planes:8", [](const MethodStep& s) { return s.params.width == 8; }},
  };
  const std::atomic<bool> never{false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<const Bytes>(c.input);
    const SearchResult all = RunExhaustiveSearch(source, *ParseBackend("zlib:9"), 2, 8, never);
    const SearchResult found = RunStackSearch(source, Settings("zlib:9", 2), {}, never);
    ASSERT_NE(found.Best(), nullptr);
    ASSERT_NE(found.BestSingle(), nullptr);
    EXPECT_EQ(found.BestSingle()->stack.name, c.single);
    EXPECT_TRUE(c.first(found.Best()->stack.steps.front())) << found.Best()->stack.name;
    EXPECT_LE(static_cast<double>(*found.Best()->finalSize), *all.Best()->finalSize * 1.005)
        << "search " << found.Best()->stack.name << ", exhaustive " << all.Best()->stack.name;
    EXPECT_LT(*found.Best()->finalSize, *found.None()->finalSize * 9 / 10);
    EXPECT_EQ(*found.bestOutput, ApplyChain(found.Best()->stack, c.input).bytes);
  }
}

TEST(StackSearch, RefusedStepsEndTheirBranches) {
  // RLE refuses random bytes (it cannot shorten them): no stack that starts
  // with it is judged or confirmed, and every refused stack says why.
  Bytes random(50'000);
  std::mt19937 rng(3);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  const std::atomic<bool> never{false};
  const SearchResult r = RunStackSearch(std::make_shared<const Bytes>(random), Settings("zstd:3", 3), {}, never);
  std::size_t rleStacks = 0;
  for (const auto& c : r.tried) {
    if (c.stack.steps.empty() || c.stack.steps.front()->cliName != "rle") continue;
    ++rleStacks;
    EXPECT_FALSE(c.refusal.empty()) << c.stack.name;
    EXPECT_FALSE(c.finalSize.has_value()) << c.stack.name;
    EXPECT_FALSE(c.proxySize.has_value() && c.stack.steps.size() > 1) << c.stack.name;
  }
  // RLE alone and its pairs, all refused: none goes on to depth 3.
  EXPECT_EQ(rleStacks, CandidatesFor(random).size());
  for (const auto& c : r.tried) EXPECT_LE(c.stack.steps.size(), 3u);
}

TEST(StackSearch, SampleIsEightPiecesFromEvenlySpacedPlaces) {
  Bytes buffer(10'000);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  EXPECT_EQ(SearchSample(buffer, 20'000), buffer);
  const Bytes sample = SearchSample(buffer, 1000);
  ASSERT_EQ(sample.size(), 1000u);
  EXPECT_TRUE(std::equal(sample.begin(), sample.begin() + 125, buffer.begin()));
  EXPECT_TRUE(std::equal(sample.end() - 125, sample.end(), buffer.end() - 125));
  EXPECT_TRUE(std::equal(sample.begin() + 125, sample.begin() + 250, buffer.begin() + 9875 / 7));
  // Larger pieces keep the buffer's alignment: each begins at a multiple of
  // 4,800 and is a multiple of it long, so every sample byte keeps its offset
  // modulo 4,800.
  Bytes large(1'000'003);
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i % 4800 / 19);
  const Bytes aligned = SearchSample(large, 100'000);
  ASSERT_EQ(aligned.size(), 8u * 9600u);
  for (std::size_t i = 0; i < aligned.size(); ++i)
    ASSERT_EQ(aligned[i], static_cast<std::uint8_t>(i % 4800 / 19)) << i;
  EXPECT_TRUE(std::equal(aligned.end() - 9600, aligned.end(), large.begin() + (1'000'003 - 9600) / 4800 * 4800));
}

TEST(StackSearch, AppliedChainAutoDecodesToTheInput) {
  const Bytes input = Corpus()[0].second;
  const auto stack = ParseStack("shuffle,flatter-64-fix,zlib");
  ASSERT_TRUE(stack.has_value());
  const ChainOutput out = ApplyChain(*stack, input);
  ASSERT_FALSE(out.refusal.has_value());
  EXPECT_EQ(out.bytes[0], 0x50);  // ZLib on top
  WorkbenchState state;
  state.Source.SetContent(out.bytes);
  zelvo::testing::RecordingPort port;
  port.answers = {MessageAnswer::Yes};
  const AutoDecodeOutcome outcome = CommandAutoDecode(state, port);
  EXPECT_EQ(outcome.goodSteps, 3);
  EXPECT_EQ(state.Target.Content(), input);
  // A refused step says which.
  const ChainOutput refused = ApplyChain(*ParseStack("rle"), Bytes(100, 0x55) == input ? input : Corpus()[3].second);
  ASSERT_TRUE(refused.refusal.has_value());
  EXPECT_EQ(refused.refusal->rfind("rle: ", 0), 0u);
}

}  // namespace

namespace {

// The odometer gives the stacks, and as many, as building every depth from the
// one before it: "none", then each stack of the depth before extended by each
// method in turn.
TEST(StackSearch, ExhaustiveChainsComeOneAtATimeInTheOrderOfTheDepths) {
  std::vector<zelvo::ExploreCandidate> methods = zelvo::DefaultCandidates();
  methods.erase(methods.begin());
  ASSERT_GE(methods.size(), 2u);
  std::vector<std::string> eager{"none"};
  std::vector<std::string> level{""};
  for (int d = 1; d <= 3; ++d) {
    std::vector<std::string> next;
    for (const auto& s : level)
      for (const auto& m : methods) next.push_back(s.empty() ? m.name : s + "," + m.name);
    eager.insert(eager.end(), next.begin(), next.end());
    level = std::move(next);
  }
  zelvo::ExhaustiveChains chains(methods, 3);
  EXPECT_EQ(chains.Count(), eager.size());
  std::vector<std::string> lazy;
  zelvo::ExploreCandidate stack;
  while (chains.Next(stack)) {
    lazy.push_back(stack.name);
    ASSERT_EQ(stack.steps.size(), lazy.size() == 1 ? 0u : static_cast<std::size_t>(std::count(
                                                              stack.name.begin(), stack.name.end(), ',') + 1));
  }
  EXPECT_EQ(lazy, eager);
  const std::uint64_t m = methods.size();
  EXPECT_EQ(zelvo::ExhaustiveChains(methods, 6).Count(), 1 + m + m * m + m * m * m + m * m * m * m + m * m * m * m * m +
                                                    m * m * m * m * m * m);
}

}  // namespace

namespace {

// Within a small share of its budget the exhaustive search drops the results no
// report shows and keeps the ranking's head: the same winner, best single and
// "none" as with every result kept, each depth's best in the same order.
TEST(StackSearch, ExhaustiveResultsStayWithinTheirShareOfTheBudget) {
  const std::atomic<bool> never{false};
  const Bytes input = Picture();
  auto source = std::make_shared<const Bytes>(input);
  const std::size_t n = SearchMethods(input).size();
  const SearchResult all = RunExhaustiveSearch(source, *ParseBackend("zlib:1"), 2, 8, never);
  // A share (a sixteenth) of 1 MiB: room for a few hundred results.
  const SearchResult kept = RunExhaustiveSearch(source, *ParseBackend("zlib:1"), 2, 8, never, 1u << 20);
  ASSERT_FALSE(all.cancelled || kept.cancelled);
  EXPECT_EQ(all.measured, 1u + n + n * n);
  EXPECT_EQ(all.tried.size(), all.measured);
  EXPECT_EQ(kept.measured, all.measured);
  EXPECT_LT(kept.tried.size(), all.tried.size());
  std::size_t held = 0;
  for (const auto& c : kept.tried) held += sizeof c + c.stack.name.capacity() + c.stack.steps.capacity() * sizeof(MethodStep);
  EXPECT_LE(held, (1u << 20) / 16);
  ASSERT_NE(kept.Best(), nullptr);
  EXPECT_EQ(kept.Best()->stack.name, all.Best()->stack.name);
  EXPECT_EQ(kept.Best()->finalSize, all.Best()->finalSize);
  EXPECT_EQ(kept.BestSingle()->stack.name, all.BestSingle()->stack.name);
  ASSERT_NE(kept.None(), nullptr);
  EXPECT_EQ(kept.None()->finalSize, all.None()->finalSize);
  ASSERT_NE(kept.bestOutput, nullptr);
  EXPECT_EQ(*kept.bestOutput, *all.bestOutput);
  // The kept ranking is the head of the full one at each depth.
  for (std::size_t depth = 1; depth <= 2; ++depth) {
    std::vector<std::string> full, head;
    for (std::size_t i : all.ranked)
      if (all.tried[i].stack.steps.size() == depth) full.push_back(all.tried[i].stack.name);
    for (std::size_t i : kept.ranked)
      if (kept.tried[i].stack.steps.size() == depth) head.push_back(kept.tried[i].stack.name);
    ASSERT_GE(head.size(), std::min(full.size(), kExhaustiveKeptPerDepth)) << depth;
    ASSERT_LE(head.size(), full.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), full.begin())) << depth;
  }
}

}  // namespace
