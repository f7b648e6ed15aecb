// Automatic decoding: peels the format tags off the Source one after the other
// until the data no longer begins with a decodable tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "workbench/MethodTable.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"
#include "workbench/Workbench.h"
#include "core/CodecTypes.h"

namespace zelvo {

// One peeled layer, as `zelvo auto-decode --verbose` lists it.
struct PeeledLayer {
  const MethodRow* method = nullptr;  // the row whose tag the layer began with
  std::size_t sizeBefore = 0;
  std::size_t sizeAfter = 0;  // sizeBefore when the layer failed
  double seconds = 0;
  bool failed = false;
  Outcome outcome = Outcome::Ok;  // the decode step's outcome (not Ok when `failed`)
};

// How a chain ended, for callers that need more than the messages.
struct AutoDecodeOutcome {
  bool decoded = false;       // at least one step was started
  bool stepFailed = false;    // a step refused its payload; the chain stopped there
  bool boundReached = false;  // the chain was stopped by its step bound
  bool totalReached = false;  // the chain was stopped by its total bound, after the step that passed it
  bool cycle = false;         // a step's result equalled an earlier one: the chain would not end
  bool cancelled = false;     // the user stopped the chain (Cancel, SIGINT); both buffers are as they were
  bool outOfMemory = false;   // the command could not have the memory it needed
  int goodSteps = 0;
  std::vector<PeeledLayer> steps;
  // CommandAutoDecode, cancelled after a step succeeded: that step's result,
  // which the Target no longer holds (it is given back), for a caller that keeps
  // a partial chain's last good step.
  Bytes partial;

  // The chain ended with data that no longer begins with a decodable tag.
  bool Complete() const { return decoded && !stepFailed && !boundReached && !totalReached && !cycle && !cancelled && !outOfMemory; }
};

// The bound of one chain: at most this many steps (a setting of both programs).
inline constexpr int kDefaultAutoDecodeMaxSteps = 100'000;
int AutoDecodeMaxSteps();
void SetAutoDecodeMaxSteps(int steps);

// The bound of one chain's work: the bytes all its steps have made together. A
// step stays within the two-buffer bound of the size limit, but a small file can
// hold a long chain of large steps; the total keeps its time and work in
// proportion to the limit. 0 sets it back to its default, 4 x SizeLimit().
inline constexpr std::size_t kAutoDecodeTotalFactor = 4;
std::size_t AutoDecodeMaxTotal();
void SetAutoDecodeMaxTotal(std::size_t bytes);

// The bounds of one chain, by default those the program has set. `cancelled`,
// when given, is asked before every step and after each, beside the port's own
// question; true ends the chain as a cancel.
struct ChainLimits {
  int maxSteps = AutoDecodeMaxSteps();
  std::size_t maxTotal = AutoDecodeMaxTotal();
  std::function<bool()> cancelled;
};

// The row that automatic decoding peels a tag with, or nullptr.
const MethodRow* DecodableMethod(FormatType tag);

// The loop: decodes while the data begins with a decodable tag, starting from
// the Source content after its first `skip` bytes (4 past a checksum word), whose
// tag is `tag`. At every step it holds only the step's input and its output. It
// stops at a refused step, at a result equal to an earlier one (a cycle), at the
// step bound, past the total bound and when the user cancels (no message then). On return the Target holds the
// result of the last step that succeeded (or what it held before, if none did);
// the Source is as it was.
AutoDecodeOutcome DecodeRepeatedly(WorkbenchState& state, UiPort& port, FormatType tag, std::size_t skip = 0,
                                   const ChainLimits& limits = {});

// The loop itself over any step, for DecodeRepeatedly and its tests: a step
// decodes `input` (tagged for `row`) into `output`, which it sets only when the
// outcome is Ok. `last` gets the result of the last step that succeeded.
using ChainStep = std::function<Outcome(const MethodRow& row, ByteSpan input, Bytes& output)>;
AutoDecodeOutcome RunChain(ByteSpan first, FormatType tag, UiPort& port, const ChainStep& step, Bytes& last,
                           const ChainLimits& limits = {});

// The menu command "Auto &Decode / DeCompress" with its questions and the CRC
// offer. The Source is given back as it was, whichever way the command ended;
// cancelled between or inside steps, or when memory runs out, the Target is too
// (cancelled, the last good step's result is moved to `partial`).
AutoDecodeOutcome CommandAutoDecode(WorkbenchState& state, UiPort& port, const ChainLimits& limits = {});

}  // namespace zelvo
