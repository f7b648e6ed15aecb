// One table-driven suite over every method row: round trips through both
// pipelines on random and structured inputs, and noisy payloads that must be
// decoded or refused, never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/CpuPaths.h"
#include "tests/support/DirtySink.h"
#include "tests/support/RecordingPort.h"
#include "workbench/AutoDecode.h"
#include "codecs/transform/Transform.h"
#include "workbench/Pipelines.h"
#include "workbench/Steps.h"

using namespace zelvo;
using zelvo::testing::RecordingPort;

namespace {

// The seed is fixed, so the list comes out the same on each call: 70 short lengths, 20 larger
// buffers and 3 structured ones, 93 in all, none of them empty. The order matters too, because the
// noise test picks its inputs by stride.
std::vector<std::pair<std::string, Bytes>> Inputs() {
  std::vector<std::pair<std::string, Bytes>> inputs;
  std::mt19937 rng(7);
  auto random = [&](std::size_t n, int lo, int hi) {
    std::uniform_int_distribution<int> d(lo, hi);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(d(rng));
    return b;
  };
  for (std::size_t n = 1; n <= 70; ++n) inputs.emplace_back("random" + std::to_string(n), random(n, 0, 255));
  // At each length the value range changes: full, 51 values in the middle, 21 at the bottom, a
  // single one, and 56 at the top. An encoder that depends on byte statistics therefore takes
  // different ways through the same size.
  for (const std::size_t n : {100u, 1000u, 65'536u, 300'000u}) {
    inputs.emplace_back("random" + std::to_string(n), random(n, 0, 255));
    inputs.emplace_back("band40-90/" + std::to_string(n), random(n, 40, 90));
    inputs.emplace_back("low/" + std::to_string(n), random(n, 0, 20));
    inputs.emplace_back("zeros/" + std::to_string(n), Bytes(n, 0));
    inputs.emplace_back("high/" + std::to_string(n), random(n, 200, 255));
  }
  Bytes runs;
  // Since 7 is odd, neighbouring runs always differ in value and never merge into a longer one.
  // The lengths add up to 600 * 601 / 2 = 180,300 bytes.
  for (int len = 1; len <= 600; ++len)
    runs.insert(runs.end(), static_cast<std::size_t>(len), static_cast<std::uint8_t>(len * 7));
  inputs.emplace_back("runs1-600", runs);
  Bytes all;
  for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
  inputs.emplace_back("all256", all);
  std::string text;
  while (text.size() < 50'000) text += "Zelvo opens one file at a time; every buffer begins with its format tag.\n";
  inputs.emplace_back("text", Bytes(text.begin(), text.end()));
  return inputs;
}

// Type byte 0x45 is excluded even if its row has both functions, because decoding such a buffer
// leaves an empty Target and no round trip can hold. The noise test makes its own, wider choice
// and does not call this.
bool Codable(const MethodRow& row) { return row.encode != nullptr && row.decode != nullptr && row.typeByte != 0x45; }

// The encoders that leave room for the tag give the same payload after it, or
// refuse alike, and the pipeline's Target is that payload behind its tag, for
// every path the processor has. Methods with parameters are held to it at
// their defaults and with a copied header of 7 bytes.
TEST(AllMethods, RoomForTheTagKeepsThePayload) {
  const auto inputs = Inputs();
  const CpuPathMode before = CurrentCpuPathMode();
  for (const CpuPathMode mode : {CpuPathMode::Portable, CpuPathMode::Vector, CpuPathMode::Every}) {
    SetCpuPathMode(mode);
    for (const auto& row : MethodTable()) {
      if (row.encodeAfterRoom == nullptr && row.encodeWithParamsAfterRoom == nullptr) continue;
      for (const auto& [name, input] : inputs) {
        for (const std::uint32_t header : {0u, 7u}) {
          StepParams params = DefaultParams(row.cliName);
          params.headerLength = header;
          const bool withParams = row.encodeWithParamsAfterRoom != nullptr;
          if (!withParams && header != 0) continue;
          const Bytes payload = withParams ? row.encodeWithParams(input, params) : row.encode(input, row.Tag());
          const Bytes roomy = withParams ? row.encodeWithParamsAfterRoom(input, params, kTagRoom)
                                         : row.encodeAfterRoom(input, row.Tag(), kTagRoom);
          if (payload.empty() && roomy.empty()) continue;
          ASSERT_EQ(roomy.size(), kTagRoom + payload.size()) << row.cliName << " " << name << " " << header;
          ASSERT_TRUE(std::equal(payload.begin(), payload.end(), roomy.begin() + kTagRoom))
              << row.cliName << " " << name << " " << header;
        }
        const Bytes payload = row.encode(input, row.Tag());
        WorkbenchState state;
        state.Source.SetContent(input);
        RecordingPort port;
        if (!EncodeSource(state, port, row)) continue;
        Bytes expected = payload;
        expected.insert(expected.begin(), {row.typeByte, 0x5A, 0x4C, 0x56});
        ASSERT_EQ(state.Target.Content(), expected) << row.cliName << " " << name;
      }
    }
  }
  SetCpuPathMode(before);
}

// The rows that write into storage the caller gives make the same payload
// there as their own encoder (or refuse alike), and decode every payload, and
// damaged ones, as their own decoder does, for every path the processor has.
// The storage's fresh room is not zeros, so a byte left unwritten shows.
TEST(AllMethods, WritingIntoGivenStorageKeepsTheBytes) {
  const auto inputs = Inputs();
  const CpuPathMode before = CurrentCpuPathMode();
  int rows = 0;
  for (const CpuPathMode mode : {CpuPathMode::Portable, CpuPathMode::Vector, CpuPathMode::Every}) {
    SetCpuPathMode(mode);
    for (const auto& row : MethodTable()) {
      if (row.encodeInto == nullptr) continue;
      ASSERT_NE(row.decodeInto, nullptr) << row.cliName;
      ++rows;
      const bool backend = row.typeByte >= 0x70 && row.typeByte <= 0x72;
      for (const auto& [name, input] : inputs) {
        if (backend && input.size() > 1000) continue;  // the libraries' own streams; a few suffice
        for (const std::uint32_t header : {0u, 7u}) {
          StepParams params = DefaultParams(row.cliName);
          params.headerLength = header;
          if (row.encodeWithParams == nullptr && header != 0) continue;
          const Bytes payload = row.encodeWithParams != nullptr ? row.encodeWithParams(input, params)
                                                                : row.encode(input, row.Tag());
          zelvo::testing::DirtySink sink;
          row.encodeInto(input, params, {}, kTagRoom, sink);
          ASSERT_EQ(sink.bytes.size(), kTagRoom + payload.size()) << row.cliName << " " << name << " " << header;
          ASSERT_TRUE(std::equal(payload.begin(), payload.end(), sink.bytes.begin() + kTagRoom))
              << row.cliName << " " << name << " " << header;

          Bytes damaged = payload;
          if (!damaged.empty()) damaged[damaged.size() / 2] ^= 0x5C;
          if (damaged.size() > 3) damaged.resize(damaged.size() - 3);
          for (const Bytes* given : {static_cast<const Bytes*>(&payload), static_cast<const Bytes*>(&damaged)}) {
            const DecodeResult expected = row.decode(*given, row.Tag());
            zelvo::testing::DirtySink decoded;
            const DecodeResult into = row.decodeInto(*given, row.Tag(), {}, decoded);
            ASSERT_EQ(into.status, expected.status) << row.cliName << " " << name << " " << header;
            EXPECT_TRUE(into.bytes.empty());
            if (expected.status == DecodeStatus::Ok) {
              ASSERT_EQ(decoded.bytes, expected.bytes) << row.cliName << " " << name << " " << header;
              if (given == &payload) {
                ASSERT_EQ(decoded.bytes, input) << row.cliName << " " << name;
              }
            }
          }
        }
      }
    }
  }
  SetCpuPathMode(before);
  EXPECT_EQ(rows, 3 * 12);  // 60 to 66, Shuffle, ZLib, 70 to 72
}

// A step made in place, its input standing where a chain's earlier step left
// it, gives the tagged result EncodeStep gives, for every path the processor
// has, at orders, distances (also past a block's length) and copied headers.
TEST(AllMethods, StepsMadeInPlaceGiveTheStepsResult) {
  const auto inputs = Inputs();
  const CpuPathMode before = CurrentCpuPathMode();
  int rows = 0;
  std::vector<std::string> recipes;
  for (const char* width : {"1", "2", "4", "8"})
    for (const char* more : {"", ":dist=3", ":dist=70000", ":head=7", ":order=2", ":order=4:dist=5:be"})
      for (const char* method : {"delta", "xor"}) {
        const std::string extra = more;
        if (std::string(method) == "xor" && extra.find("order") != std::string::npos) continue;
        if (std::string(width) == "1" && extra.find("be") != std::string::npos) continue;
        recipes.push_back(std::string(method) + ":" + width + extra);
      }
  recipes.push_back("branch-x86");
  Bytes large(200'000);
  std::mt19937 rng(3);
  for (auto& b : large) b = static_cast<std::uint8_t>(rng() % 7 == 0 ? 0xE8 : rng() % 40);
  for (const CpuPathMode mode : {CpuPathMode::Portable, CpuPathMode::Vector, CpuPathMode::Every}) {
    SetCpuPathMode(mode);
    for (const std::string& recipe : recipes) {
      std::string error;
      const auto steps = ParseSteps(recipe, &error);
      ASSERT_TRUE(steps && steps->size() == 1) << recipe << ": " << error;
      const MethodStep& step = steps->front();
      ASSERT_NE(step.row->encodeInPlace, nullptr) << recipe;
      ++rows;
      std::vector<const Bytes*> given{&large};
      for (const auto& [name, input] : inputs) given.push_back(&input);
      for (const Bytes* input : given) {
        const StepResult expected = EncodeStep(step, *input);
        ASSERT_TRUE(expected.Ok()) << recipe;
        zelvo::testing::DirtySink buffer;
        const std::size_t at = kTagRoom + step.row->inPlaceHead;
        std::copy(input->begin(), input->end(), buffer.Resize(at + input->size()) + at);
        const StepResult made = EncodeStepInPlace(step, buffer);
        ASSERT_TRUE(made.Ok()) << recipe;
        ASSERT_EQ(buffer.bytes, expected.bytes) << recipe << " over " << input->size() << " bytes";
        EXPECT_EQ(made.payload, expected.payload);
      }
    }
  }
  SetCpuPathMode(before);
  EXPECT_EQ(rows, 3 * 40);
  // A buffer without an input is refused before any work, and left as it was.
  zelvo::testing::DirtySink empty;
  empty.Resize(kTagRoom + kTransformHeaderLength);
  const auto delta = ParseSteps("delta:2", nullptr);
  EXPECT_EQ(EncodeStepInPlace(delta->front(), empty).outcome, Outcome::SourceRefused);
  EXPECT_EQ(empty.bytes, Bytes(kTagRoom + kTransformHeaderLength, 0xA5));
}

TEST(AllMethods, RoundTripThroughBothPipelines) {
  const auto inputs = Inputs();
  for (const auto& row : MethodTable()) {
    if (!Codable(row)) continue;
    int accepted = 0;
    for (const auto& [name, input] : inputs) {
      WorkbenchState state;
      state.Source.SetContent(input);
      RecordingPort port;
      if (!EncodeSource(state, port, row)) {
        ASSERT_NE(row.checks, EncodeCheck::None) << row.cliName << " refused " << name;
        continue;
      }
      ++accepted;
      state.Source = state.Target;
      ASSERT_TRUE(DecodeSource(state, port, row)) << row.cliName << " " << name;
      ASSERT_EQ(state.Target.Content(), input) << row.cliName << " " << name;
      ASSERT_TRUE(port.messages.empty()) << row.cliName << " " << name << ": " << port.messages[0].text;
    }
    EXPECT_GT(accepted, 0) << row.cliName;
  }
}

TEST(AllMethods, AutoDecodeUndoesEveryMethod) {
  std::string text;
  while (text.size() < 20'000) text += "stacked and peeled off again, 0123456789\n";
  const Bytes input(text.begin(), text.end());
  for (const auto& row : MethodTable()) {
    if (!Codable(row) || !row.autoDecodable) continue;
    WorkbenchState state;
    state.Source.SetContent(input);
    RecordingPort port;
    if (!EncodeSource(state, port, row)) continue;
    state.Source = state.Target;
    port.answers = {MessageAnswer::Yes};
    const auto outcome = CommandAutoDecode(state, port);
    EXPECT_EQ(outcome.goodSteps, 1) << row.cliName;
    EXPECT_EQ(state.Target.Content(), input) << row.cliName;
  }
}

// Valid encoder output with random stretches overwritten: every decoder must give
// a result or refuse the payload (Target then unchanged), and never crash.
TEST(AllMethods, NoisyPayloadsAreDecodedOrRefused) {
  const unsigned seed = 20261222;
  std::mt19937 rng(seed);
  const auto inputs = Inputs();
  for (const auto& row : MethodTable()) {
    if (row.encode == nullptr || row.decode == nullptr) continue;
    for (std::size_t i = 0; i < inputs.size(); i += 7) {
      const Bytes payload = row.encode(inputs[i].second, row.Tag());
      for (int trial = 0; trial < 20; ++trial) {
        Bytes noisy = payload;
        if (!noisy.empty()) {
          const std::size_t at = rng() % noisy.size();
          const std::size_t len = 1 + rng() % std::min<std::size_t>(16, noisy.size() - at);
          for (std::size_t k = 0; k < len; ++k) noisy[at + k] = static_cast<std::uint8_t>(rng());
        }
        if (trial % 5 == 4 && !noisy.empty()) noisy.resize(rng() % noisy.size());  // and cut short
        Bytes source{0, 0x5A, 0x4C, 0x56};
        source[0] = row.typeByte;
        source.insert(source.end(), noisy.begin(), noisy.end());
        WorkbenchState state;
        state.Source.SetContent(source);
        state.Target.SetContent(Bytes{1, 2, 3});
        RecordingPort port;
        const bool failed = !DecodeByTag(state, port, row, true);
        if (failed) {
          ASSERT_EQ(state.Target.Content(), (Bytes{1, 2, 3})) << row.cliName << " seed " << seed;
          ASSERT_FALSE(port.messages.empty()) << row.cliName;
        }
        ASSERT_EQ(port.busyDepth, 0);
      }
    }
  }
}

}  // namespace
