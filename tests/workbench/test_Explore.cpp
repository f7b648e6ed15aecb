// The experiment engine against the pipelines run one by one, its back-ends
// against the libraries' own one-call results, cancel and progress, and the
// table that the CSV, the JSON and the window's export share.
#include "workbench/Explore.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/support/RecordingPort.h"
#include "workbench/Detect.h"
#include "workbench/ExploreTable.h"
#include "workbench/FileCommands.h"
#include "workbench/Pipelines.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

// The seed fixes the bytes, and the bounds, both included, set how many different values occur: 0
// to 20 gives 21 of them.
Bytes Random(std::size_t n, int lo, int hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(lo, hi);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(d(rng));
  return b;
}

Bytes Text(std::size_t n) {
  std::string text;
  // The numbers go through all 1000 remainders before they repeat, since 37 and 1000 share no
  // factor, so the rows are alike but not identical. The last row is cut to reach exactly n bytes.
  for (int i = 0; text.size() < n; ++i) text += "row " + std::to_string(i * 37 % 1000) + ": the same words again; ";
  text.resize(n);
  return Bytes(text.begin(), text.end());
}

// A sampled signal: a slow wave in 16-bit samples, where reordering bytes helps.
Bytes Signal(std::size_t samples) {
  Bytes b;
  for (std::size_t i = 0; i < samples; ++i) {
    // The value stays between 8000 and 26012, so it fits 16 bits without a sign. It is stored low
    // byte first, and the result has twice as many bytes as samples.
    const int v = static_cast<int>(8000 + 3000 * ((i / 50) % 7) + i % 13);
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return b;
}

std::size_t Compress2Size(ByteSpan in, int level) {
  std::vector<Bytef> out(compressBound(in.size()));
  // Holds the room in the buffer before the call and the bytes written after it.
  uLongf n = out.size();
  EXPECT_EQ(compress2(out.data(), &n, in.data(), in.size(), level), Z_OK);
  return n;
}

std::size_t OneCallSize(const BackendSpec& choice, ByteSpan in) {
  switch (choice.kind) {
    case BackendKind::Zlib:
      return Compress2Size(in, choice.level);
    case BackendKind::Libdeflate: {
      libdeflate_compressor* c = libdeflate_alloc_compressor(choice.level);
      std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, in.size()));
      const std::size_t n = libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
      libdeflate_free_compressor(c);
      return n;
    }
    case BackendKind::Zstd: {
      std::vector<std::uint8_t> out(ZSTD_compressBound(in.size()));
      return ZSTD_compress(out.data(), out.size(), in.data(), in.size(), choice.level);
    }
    case BackendKind::Xz: {
      // The stream encoder in one call, as `xz -C crc32` writes a file.
      lzma_stream z = LZMA_STREAM_INIT;
      const std::uint32_t preset = static_cast<std::uint32_t>(choice.level) | (choice.extreme ? LZMA_PRESET_EXTREME : 0);
      EXPECT_EQ(lzma_easy_encoder(&z, preset, LZMA_CHECK_CRC32), LZMA_OK);
      std::vector<std::uint8_t> out(lzma_stream_buffer_bound(in.size()));
      z.next_in = in.data();
      z.avail_in = in.size();
      z.next_out = out.data();
      z.avail_out = out.size();
      EXPECT_EQ(lzma_code(&z, LZMA_FINISH), LZMA_STREAM_END);
      const std::size_t n = out.size() - z.avail_out;
      lzma_end(&z);
      return n;
    }
    case BackendKind::Brotli: {
      // The stream API in one call, as the library's tools use it.
      BrotliEncoderState* b = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
      BrotliEncoderSetParameter(b, BROTLI_PARAM_QUALITY, static_cast<std::uint32_t>(choice.level));
      std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(in.size()) + 1024);
      std::size_t availIn = in.size();
      const std::uint8_t* nextIn = in.data();
      std::size_t availOut = out.size();
      std::uint8_t* nextOut = out.data();
      while (!BrotliEncoderIsFinished(b))
        EXPECT_TRUE(BrotliEncoderCompressStream(b, BROTLI_OPERATION_FINISH, &availIn, &nextIn, &availOut, &nextOut,
                                                nullptr));
      BrotliEncoderDestroyInstance(b);
      return out.size() - availOut;
    }
  }
  return 0;
}

BackendSpec BackendOf(const char* name) {
  auto choice = ParseBackend(name);
  EXPECT_TRUE(choice.has_value()) << name;
  // An unknown name is recorded as a failure, and the default spec lets the test go on without
  // reading an empty optional.
  return choice.value_or(BackendSpec{});
}

TEST(Backends, NamesLevelsAndRefusals) {
  struct Case {
    const char* text;
    BackendKind kind;
    int level;
    bool extreme;
  };
  // Without a level zlib takes 9, but the name stays as it was written: "zlib" does not turn into
  // "zlib:9".
  for (const Case& c : {Case{"zlib:9", BackendKind::Zlib, 9, false}, Case{"zlib", BackendKind::Zlib, 9, false},
                        Case{"libdeflate:12", BackendKind::Libdeflate, 12, false},
                        Case{"zstd:22", BackendKind::Zstd, 22, false}, Case{"xz:6e", BackendKind::Xz, 6, true},
                        Case{"xz:0", BackendKind::Xz, 0, false}, Case{"brotli:11", BackendKind::Brotli, 11, false}}) {
    const auto choice = ParseBackend(c.text);
    ASSERT_TRUE(choice.has_value()) << c.text;
    EXPECT_EQ(choice->kind, c.kind) << c.text;
    EXPECT_EQ(choice->level, c.level) << c.text;
    EXPECT_EQ(choice->extreme, c.extreme) << c.text;
    EXPECT_EQ(choice->name, c.text);
  }
  // Covers levels below and above the range, an unknown library, a missing level, text after the
  // number, the extreme mark on a library other than xz, and that mark without a level. Each
  // refusal must also give a reason.
  for (const char* bad : {"zlib:0", "zlib:10", "zstd:23", "xz:10", "brotli:12", "libdeflate:0", "gzip:9", "zlib:",
                          "zlib:9x", "zstd:19e", "", "xz:e"}) {
    std::string why;
    EXPECT_FALSE(ParseBackend(bad, &why).has_value()) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST(Backends, SizesAreTheLibrariesOwnInChunks) {
  // 200 KB crosses several 64 KiB chunks; the empty and one-byte inputs the edges.
  const std::vector<Bytes> inputs = {Bytes{}, Bytes{42}, Text(200'000), Random(150'000, 0, 255, 3), Signal(70'000)};
  for (const char* name : {"zlib:1", "zlib:9", "libdeflate:1", "libdeflate:12", "zstd:1", "zstd:19", "xz:0", "xz:6e",
                           "brotli:1", "brotli:9", "brotli:11"}) {
    const BackendSpec choice = BackendOf(name);
    for (const Bytes& in : inputs) {
      const BackendSize got = CompressedSize(choice, in);
      ASSERT_TRUE(got.ok) << name << " " << got.error;
      // Equal sizes mean that feeding the data in pieces costs no extra bytes, as a flush between
      // chunks would.
      EXPECT_EQ(got.size, OneCallSize(choice, in)) << name << " on " << in.size() << " bytes";
    }
  }
}

TEST(Backends, ACancelledRunSaysSo) {
  // Raised before the run starts. The result must be marked as cancelled besides not being ok, so
  // that a caller can tell it from a failure.
  const std::atomic<bool> cancel{true};
  for (const char* name : {"zlib:9", "libdeflate:6", "zstd:3", "xz:6", "brotli:5"}) {
    const BackendSize got = CompressedSize(BackendOf(name), Text(100'000), &cancel);
    EXPECT_FALSE(got.ok) << name;
    EXPECT_TRUE(got.cancelled) << name;
  }
}

ExploreSettings SizesOnly(std::vector<BackendSpec> backends, std::vector<ExploreCandidate> candidates = {}) {
  ExploreSettings s;
  // No candidates given means the default list, not an empty run.
  s.candidates = candidates.empty() ? DefaultCandidates() : std::move(candidates);
  s.backends = std::move(backends);
  s.sizesOnly = true;
  s.jobs = 4;
  return s;
}

ExploreResult Explore(const Bytes& input, const ExploreSettings& s, const ExploreObserver& observer = {}) {
  // The flag is never raised, so these runs go to their end. The input is copied into shared
  // ownership, and the caller's buffer is not tied to the run.
  const std::atomic<bool> never{false};
  return RunExplore(std::make_shared<const Bytes>(input), s, observer, never);
}

// What the window's menu commands make of a stack, one command after the other.
struct ByHand {
  // When a step refuses, accepted turns false and refusal holds its message, while target stays
  // empty and roundTrip keeps its initial value without meaning anything.
  bool accepted = true;
  std::string refusal;
  Bytes target;
  bool roundTrip = true;
};

ByHand ThroughThePipelines(const Bytes& input, const ExploreCandidate& c) {
  ByHand out;
  WorkbenchState state;
  state.Source.SetContent(input);
  RecordingPort port;
  for (const MethodStep& step : c.steps) {
    if (!EncodeSource(state, port, *step)) {
      out.accepted = false;
      out.refusal = port.messages.back().text;
      return out;
    }
    CommandReplaceSourceWithTarget(state, port);
  }
  out.target = state.Source.Content();
  for (auto it = c.steps.rbegin(); it != c.steps.rend(); ++it) {
    if ((*it)->decode == nullptr || !DecodeSource(state, port, **it)) {
      out.roundTrip = false;
      return out;
    }
    CommandReplaceSourceWithTarget(state, port);
  }
  out.roundTrip = state.Source.Content() == input;
  return out;
}

TEST(Explore, RowsMatchThePipelinesRunOneByOne) {
  std::vector<ExploreCandidate> candidates = DefaultCandidates();
  // Stacks that share their first steps (some of which refuse some inputs), so
  // that encoding a shared prefix once gives every stack what its own steps give.
  for (const char* stack : {"rle,shuffle", "shuffle,zlib", "compress-64,rle", "variable-bit,rle", "shuffle,rle",
                            "shuffle,rle,zlib", "shuffle,rle,shuffle", "rle,zlib", "rle,shuffle,zlib"})
    candidates.push_back(*ParseStack(stack));
  const std::vector<BackendSpec> backends = {BackendOf("zlib:9"), BackendOf("zstd:19"), BackendOf("xz:6")};
  // The expected values are the same for both settings: sharing may save work but must not change
  // a row.
  for (const bool share : {false, true})
  for (const Bytes& input : {Text(40'000), Random(5'000, 0, 255, 9), Signal(10'000), Random(3'000, 0, 20, 4)}) {
    SCOPED_TRACE(share ? "prefixes shared" : "every stack on its own");
    ExploreSettings settings = SizesOnly(backends, candidates);
    settings.sharePrefixes = share;
    const ExploreResult result = Explore(input, settings);
    ASSERT_FALSE(result.cancelled);
    // Checked before the loop because rows are matched to candidates by index. Several workers
    // run, yet the rows keep the order of the candidates.
    ASSERT_EQ(result.rows.size(), candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const ExploreRow& row = result.rows[i];
      SCOPED_TRACE(row.candidate.name + " on " + std::to_string(input.size()) + " bytes");
      EXPECT_EQ(row.candidate.name, candidates[i].name);
      EXPECT_TRUE(row.sizesDone);
      EXPECT_FALSE(row.timed);
      const ByHand expected = ThroughThePipelines(input, candidates[i]);
      EXPECT_EQ(row.accepted, expected.accepted);
      if (!expected.accepted) {
        // The row may say more than the command's message, so the message only has to be contained
        // in it.
        EXPECT_NE(row.reason.find(expected.refusal), std::string::npos) << row.reason;
        EXPECT_FALSE(row.tagged.has_value());
        for (const auto& cell : row.backends) EXPECT_FALSE(cell.size.has_value());
        // A refused row has no sizes, so the checks below, which read them, do not apply.
        continue;
      }
      ASSERT_TRUE(row.tagged.has_value());
      EXPECT_EQ(*row.tagged, expected.target.size());
      // Three outcomes: empty text when there are no steps to undo, otherwise "ok" or "FAILED".
      EXPECT_EQ(row.roundTrip, candidates[i].steps.empty() ? "" : expected.roundTrip ? "ok" : "FAILED");
      for (std::size_t b = 0; b < backends.size(); ++b) {
        ASSERT_TRUE(row.backends[b].size.has_value()) << backends[b].name;
        // The back-end compresses what the whole stack produced, not the original input.
        EXPECT_EQ(*row.backends[b].size, OneCallSize(backends[b], expected.target)) << backends[b].name;
      }
    }
    EXPECT_EQ(result.rows[0].candidate.name, "none");
    EXPECT_EQ(result.rows[0].tagged, input.size());
  }
}

TEST(Explore, OneWorkerAndManyGiveTheSameRows) {
  const Bytes input = Text(30'000);
  ExploreSettings one = SizesOnly({BackendOf("zlib:6")});
  one.jobs = 1;
  ExploreSettings many = SizesOnly({BackendOf("zlib:6")});
  many.jobs = 16;
  many.memoryBudget = 1;  // one task at a time may still run: the budget never blocks all work
  const auto a = Explore(input, one);
  const auto b = Explore(input, many);
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    // Optionals are compared as they are, so a row refused in one run must have been refused in
    // the other as well.
    EXPECT_EQ(a.rows[i].tagged, b.rows[i].tagged);
    EXPECT_EQ(a.rows[i].backends[0].size, b.rows[i].backends[0].size);
    EXPECT_EQ(a.rows[i].reason, b.rows[i].reason);
  }
}

TEST(Explore, ProgressAndRowsAreReportedInBothPhases) {
  ExploreSettings s = SizesOnly({BackendOf("zlib:1")}, {{"none", {}}, *ParseStack("zlib"), *ParseStack("shuffle")});
  // Turns the speed phase back on after SizesOnly switched it off; the short minimum time keeps
  // the test quick.
  s.sizesOnly = false;
  s.minTime = 0.005;
  std::mutex m;
  std::vector<ExploreProgress> seen;
  std::vector<std::pair<std::size_t, bool>> rows;  // index, timed
  ExploreObserver o;
  o.progress = [&](const ExploreProgress& p) {
    // Four workers run, so the lock keeps the list intact should two of them report at once.
    std::lock_guard lock(m);
    seen.push_back(p);
  };
  o.rowDone = [&](std::size_t i, const ExploreRow& r) {
    std::lock_guard lock(m);
    rows.emplace_back(i, r.timed);
  };
  const ExploreResult result = Explore(Text(20'000), s, o);
  ASSERT_FALSE(seen.empty());
  for (const ExplorePhase phase : {ExplorePhase::Sizes, ExplorePhase::Speeds}) {
    // Starts again for each phase, since the second one counts from the beginning with its own
    // total.
    std::size_t last = 0;
    bool any = false;
    for (const auto& p : seen) {
      if (p.phase != phase) continue;
      EXPECT_GE(p.done, last);
      EXPECT_LE(p.done, p.total);
      last = p.done;
      any = true;
    }
    EXPECT_TRUE(any);
  }
  EXPECT_EQ(seen.back().phase, ExplorePhase::Speeds);
  EXPECT_EQ(seen.back().done, seen.back().total);
  // Each row once with its sizes, then once with its speeds.
  EXPECT_EQ(rows.size(), 6u);
  // Three stacks in two phases make the six calls. Counting each pair shows that no row was
  // reported twice in place of another.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::count(rows.begin(), rows.end(), std::pair<std::size_t, bool>{i, false}), 1);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), std::pair<std::size_t, bool>{i, true}), 1);
  }
  for (const ExploreRow& row : result.rows) {
    ASSERT_TRUE(row.timed) << row.candidate.name;
    ASSERT_TRUE(row.backends[0].speed.has_value());
    EXPECT_GT(row.backends[0].speed->median, 0);
    // These are speeds, not times, so the fastest run has the larger number.
    EXPECT_GE(row.backends[0].speed->fastest, row.backends[0].speed->median);
    // The row "none" has nothing to encode or decode, but its back-end is timed like the others.
    if (row.candidate.steps.empty()) {
      EXPECT_FALSE(row.encode.has_value());
      continue;
    }
    ASSERT_TRUE(row.encode.has_value());
    ASSERT_TRUE(row.decode.has_value());
    EXPECT_GE(row.encode->runs, 1);
    EXPECT_GE(row.encode->fastest, row.encode->median);
    EXPECT_GT(row.decode->median, 0);
  }
}

// A bound on runs makes a small buffer's speeds quick whatever the minimum
// time: ten seconds a measurement would otherwise be minutes for these rows.
// The speeds phase on its own, after a sizes-only run, reports the rows round
// by round and ends with the same sizes.
TEST(Explore, MostRunsBoundsEachMeasurementAndSpeedsRunOnDemand) {
  ExploreSettings s = SizesOnly({BackendOf("zlib:1"), BackendOf("zstd:3")},
                                {{"none", {}}, *ParseStack("rle"), *ParseStack("shuffle"), *ParseStack("delta:2")});
  const Bytes input = Text(3'000);
  const ExploreResult sizes = Explore(input, s);
  ASSERT_FALSE(sizes.cancelled);
  s.sizesOnly = false;
  s.minTime = 10;
  s.mostRuns = 20;
  std::mutex m;
  std::vector<std::size_t> soFar(sizes.rows.size(), 0);
  std::vector<std::size_t> timed(sizes.rows.size(), 0);
  ExploreObserver o;
  o.speedsSoFar = [&](std::size_t i, const ExploreRow& row) {
    std::lock_guard lock(m);
    EXPECT_FALSE(row.timed);
    EXPECT_TRUE(row.backends[0].speed.has_value()) << row.candidate.name;
    ++soFar[i];
  };
  o.rowDone = [&](std::size_t i, const ExploreRow& row) {
    std::lock_guard lock(m);
    EXPECT_TRUE(row.timed);
    ++timed[i];
  };
  const std::atomic<bool> never{false};
  const ExploreResult speeds = RunSpeeds(std::make_shared<const Bytes>(input), s, sizes.rows, o, never);
  ASSERT_FALSE(speeds.cancelled);
  ASSERT_EQ(speeds.rows.size(), sizes.rows.size());
  std::size_t accepted = 0;
  for (std::size_t i = 0; i < speeds.rows.size(); ++i) {
    const ExploreRow& row = speeds.rows[i];
    if (!row.accepted) {  // a refused row has nothing to time
      EXPECT_EQ(soFar[i] + timed[i], 0u) << row.candidate.name;
      EXPECT_FALSE(row.backends[0].speed.has_value());
      continue;
    }
    ++accepted;
    EXPECT_EQ(soFar[i], 4u) << row.candidate.name;  // five rounds, the last one through rowDone
    EXPECT_EQ(timed[i], 1u) << row.candidate.name;
    EXPECT_TRUE(row.timed);
    EXPECT_EQ(row.tagged, sizes.rows[i].tagged);
    std::vector<Speed> measured;
    for (const BackendCell& cell : row.backends) {
      EXPECT_EQ(cell.size, sizes.rows[i].backends[&cell - row.backends.data()].size);
      ASSERT_TRUE(cell.speed.has_value());
      measured.push_back(*cell.speed);
    }
    if (!row.candidate.steps.empty()) {
      ASSERT_TRUE(row.encode && row.decode) << row.candidate.name;
      measured.push_back(*row.encode);
      measured.push_back(*row.decode);
    }
    for (const Speed& speed : measured) {
      EXPECT_GE(speed.runs, 1) << row.candidate.name;
      EXPECT_LE(speed.runs, 20) << row.candidate.name;
    }
  }
  EXPECT_GE(accepted, 3u);
  // minRuns still wins over the bound.
  s.minRuns = 25;
  s.candidates = {{"none", {}}};
  const ExploreResult one = RunSpeeds(std::make_shared<const Bytes>(input), s, {sizes.rows[0]}, {}, never);
  ASSERT_TRUE(one.rows[0].backends[0].speed.has_value());
  EXPECT_EQ(one.rows[0].backends[0].speed->runs, 25);
}

TEST(Explore, CancelStopsInTheMiddleOfABackend) {
  // xz at 9e takes many seconds on 6 MB of text; a cancel must end the run at once.
  const Bytes input = Text(6'000'000);
  for (const char* name : {"xz:9e", "libdeflate:12"}) {
    ExploreSettings s = SizesOnly({BackendOf(name)}, {{"none", {}}});
    std::atomic<bool> cancel{false};
    std::thread stopper([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      cancel = true;
    });
    const ExploreResult result = RunExplore(std::make_shared<const Bytes>(input), s, {}, cancel);
    stopper.join();
    EXPECT_TRUE(result.cancelled) << name;
    // The only row's only back-end was left unfinished: the stop was heard
    // inside it, not after it.
    EXPECT_FALSE(result.rows[0].backends[0].size.has_value()) << name;
  }
}

TEST(Explore, StacksParseAndRefuseUnknownSteps) {
  const auto stack = ParseStack("rle,02,zlib");
  ASSERT_TRUE(stack.has_value());
  EXPECT_EQ(stack->name, "rle,shuffle,zlib");
  ASSERT_EQ(stack->steps.size(), 3u);
  EXPECT_EQ(stack->steps[1]->typeByte, 0x02);
  for (const char* bad : {"", "rle,", "rle,nothing", "x100-hybrid", ",rle"}) {
    std::string why;
    EXPECT_FALSE(ParseStack(bad, &why).has_value()) << bad;
    EXPECT_FALSE(why.empty());
  }
  const auto all = DefaultCandidates();
  EXPECT_EQ(all.front().name, "none");
  for (const auto& c : all)
    for (const MethodStep& m : c.steps) EXPECT_TRUE(m->menu.enabled && m->encode != nullptr);
}

TEST(ExploreTable, CellsCsvJsonAndOrder) {
  const Bytes input = Text(20'000);
  const std::vector<BackendSpec> backends = {BackendOf("zlib:9")};
  const ExploreResult result =
      Explore(input, SizesOnly(backends, {{"none", {}}, *ParseStack("rle,shuffle"), *ParseStack("zlib"),
                                      *ParseStack("variable-bit")}));
  // The comma in the file name forces quotes around the first field of each line.
  const ExploreTable table("a,b.txt", input.size(), backends);
  EXPECT_EQ(table.CsvHeader(),
            "file,candidate,types,payload,tagged,ratio,accepted,reason,encode_mb_s,decode_mb_s,round_trip,"
            "zlib:9_size,zlib:9_ratio,zlib:9_vs_none_pct,zlib:9_mb_s\n");
  const ExploreRow* none = NoneRow(result.rows);
  // The row is found in place and not copied, so the pointer is good only as long as the result is
  // kept.
  ASSERT_EQ(none, &result.rows[0]);
  // Compared with itself the row differs by 0.000 percent. The speed fields are empty since only
  // sizes were taken, and column 12, counted from 0, is the back-end's ratio.
  EXPECT_EQ(table.CsvLine(*none, none),
            "\"a,b.txt\",none,,,20000,1.000000,yes,,,,," + std::to_string(*none->backends[0].size) + "," +
                table.CellText(*none, none, 12) + ",0.000,\n");
  const std::string stack = table.CsvLine(result.rows[1], none);
  // A search that may match only at position 0 tests for a prefix. The stack's name and its type
  // list hold commas of their own, so both are quoted.
  EXPECT_EQ(stack.rfind("\"a,b.txt\",\"rle,shuffle\",\"01,02\",", 0), 0u) << stack;
  // Variable Bit refuses text that it cannot shorten: no sizes, no ratio, its message.
  const ExploreRow& refused = result.rows[3];
  ASSERT_FALSE(refused.accepted);
  const std::string line = table.CsvLine(refused, none);
  EXPECT_EQ(line.rfind("\"a,b.txt\",variable-bit,46,,,,no,Target length is greater than source length", 0), 0u) << line;
  // Seven fields follow the reason: two speeds, the round trip and the back-end's four. All are
  // empty, so the line ends in seven commas.
  EXPECT_NE(line.find(",,,,,,,\n"), std::string::npos) << line;
  const std::string json = table.JsonObject(refused, none);
  // A missing number is null in the JSON, where the CSV leaves the field empty.
  EXPECT_NE(json.find("\"ratio\": null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"accepted\": false"), std::string::npos) << json;
  EXPECT_NE(json.find("\"zlib:9_median_mb_s\": null"), std::string::npos) << json;
  // By the back-end's size: ZLib on top of ZLib is the smallest here; refused rows last.
  const auto order = table.SortedOrder(result.rows, table.DefaultSortColumn());
  // The order holds indexes into the rows, which stay where they are.
  EXPECT_EQ(result.rows[order.front()].candidate.name, "zlib");
  EXPECT_EQ(order.back(), 3u);
  for (std::size_t i = 1; i < order.size(); ++i) {
    const auto& before = result.rows[order[i - 1]].backends[0].size;
    const auto& after = result.rows[order[i]].backends[0].size;
    // Sizes must not fall, and once a row without a size appears, no row with one may follow.
    EXPECT_TRUE(!after || (before && *before <= *after));
  }
  // Quotes inside are doubled and the whole field is quoted; the line break stays in it unchanged.
  EXPECT_EQ(CsvField("say \"hi\"\r\n"), "\"say \"\"hi\"\"\r\n\"");
  // The line feed has a short escape, while a control character such as 0x01 is written as four
  // hexadecimal digits.
  EXPECT_EQ(JsonString("a\"\\\n\x01"), "\"a\\\"\\\\\\n\\u0001\"");
}

}  // namespace

namespace {

// Three 16-bit channels of slow ramps with a little noise, interleaved.
Bytes ThreeChannels() {
  std::mt19937 rng(11);
  Bytes out;
  for (int i = 0; i < 30'000; ++i)
    for (int c = 0; c < 3; ++c) {
      const auto v = static_cast<std::uint16_t>(1000 * c + i * (c + 1) + rng() % 5);
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  return out;
}

}  // namespace

TEST(ExploreCandidates, ClassicRowsThenDefaultsThenDetectedLayouts) {
  const Bytes input = ThreeChannels();
  const auto classic = DefaultCandidates();
  const auto all = CandidatesFor(input);
  ASSERT_GT(all.size(), classic.size());
  std::set<std::string> names;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ExploreCandidate& c = all[i];
    if (i < classic.size()) {
      EXPECT_EQ(c.name, classic[i].name);
      EXPECT_EQ(c.steps, classic[i].steps);
    }
    EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
    if (c.name == "none") continue;
    ASSERT_EQ(c.steps.size(), 1u) << c.name;
    // Named by its canonical recipe, which parses back to the same step.
    EXPECT_EQ(c.name, PrintSteps(c.steps));
    const auto parsed = ParseStack(c.name);
    ASSERT_TRUE(parsed.has_value()) << c.name;
    EXPECT_EQ(parsed->steps, c.steps) << c.name;
    EXPECT_FALSE(DefaultParams(c.steps[0]->cliName).level.has_value()) << "a back-end: " << c.name;
  }
  for (const char* plain : {"transpose:2", "transpose:4", "transpose:8", "delta:2", "delta:4", "delta:8", "xor:2",
                            "xor:8", "bit-planes:2", "bit-planes:8", "branch-x86", "branch-arm64"})
    EXPECT_TRUE(names.count(plain)) << plain;
  // The channels DetectLayout finds, as a delta of each order and as grouping.
  const DetectReport report = DetectLayout(input);
  ASSERT_FALSE(report.guesses.empty());
  EXPECT_EQ(report.guesses[0].Step().method, "delta");
  const std::string detected = PrintStep(report.guesses[0].Step());
  EXPECT_EQ(detected, "delta:2:dist=3");
  EXPECT_TRUE(names.count(detected));
  EXPECT_TRUE(names.count("delta:2:order=2:dist=3"));
  // Random bytes have no layout: only the plain defaults are added.
  Bytes random(50'000);
  std::mt19937 rng(2);
  for (auto& b : random) b = static_cast<std::uint8_t>(rng());
  EXPECT_TRUE(DetectLayout(random).guesses.empty());
  for (const auto& c : CandidatesFor(random))
    EXPECT_TRUE(c.steps.empty() || names.count(c.name)) << c.name;
  EXPECT_LT(CandidatesFor(random).size(), all.size());
}
