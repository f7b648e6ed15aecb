// Automatic decoding: peels the format tags off the Source one after the other
// until the data no longer begins with a decodable tag.
#pragma once

#include <functional>
#include <string>

#include "workbench/UiPort.h"
#include "workbench/Workbench.h"
#include "core/CodecTypes.h"

namespace zelvo {

// One peeled layer, as `zelvo auto-decode --verbose` lists it.
struct DecodeStep {
  std::uint8_t typeByte = 0;
  std::int32_t sizeBefore = 0;
  std::int32_t sizeAfter = 0;
  double seconds = 0;
  bool failed = false;
};

// How a chain ended, for callers that need more than the messages.
struct AutoDecodeOutcome {
  bool decoded = false;          // at least one step was started
  bool stepFailed = false;       // a step refused its payload; the chain stopped there
  bool boundReached = false;     // the chain was stopped by its step or size bound
  bool cancelled = false;        // the user stopped the chain; both buffers are as they were
  int goodSteps = 0;
  std::vector<DecodeStep> steps;
};

// Bounds of one chain: at most this many steps.
inline constexpr int kAutoDecodeMaxSteps = 1000;

bool IsDecodableTag(FormatType tag);

// The loop: decodes while the Source begins with a decodable tag. Returns the
// decoded flag (true once a step was started).
AutoDecodeOutcome DecodeRepeatedly(WorkbenchState& state, UiPort& port, FormatType tag);

// The menu command "Auto &Decode / DeCompress" with its questions and the CRC offer.
// Cancelled between or inside steps, it gives back both buffers as they were.
AutoDecodeOutcome CommandAutoDecode(WorkbenchState& state, UiPort& port);

}  // namespace zelvo
