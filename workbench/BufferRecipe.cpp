#include "workbench/BufferRecipe.h"

#include <algorithm>
#include <array>
#include <optional>

#include "codecs/transform/Transform.h"
#include "core/ByteIO.h"
#include "workbench/AutoDecode.h"
#include "workbench/MethodTable.h"
#include "workbench/Steps.h"

namespace zelvo {
namespace {

std::optional<FormatType> TagOf(ByteSpan bytes) {
  if (bytes.size() < 4) return std::nullopt;
  return ReadLE32(bytes, 0);
}

// The transforms whose payloads begin with a parameter header: their format
// type byte and the codec's own number for them, which ReadTransformHeader takes.
struct HeaderedTransform {
  std::uint8_t typeByte;
  std::uint8_t codec;
};
constexpr std::array<HeaderedTransform, 5> kHeadered{{
    {0x60, kTransposeType},
    {0x61, kDeltaType},
    {0x62, kXorType},
    {0x63, kBitPlanesType},
    {0x64, kGridType},
}};

// The step of one layer that begins with `row`'s tag, or nothing when the
// parameters its payload states cannot be read.
std::optional<RecipeStep> StepOfLayer(const MethodRow& row, ByteSpan payload) {
  RecipeStep step{std::string(row.cliName), DefaultParams(row.cliName)};
  StepParams& p = step.params;
  if (p.level) p.level.reset();  // a back-end's level is not in its payload
  const auto it = std::find_if(kHeadered.begin(), kHeadered.end(),
                               [&](const HeaderedTransform& t) { return t.typeByte == row.typeByte; });
  if (it == kHeadered.end()) return step;
  const auto header = ReadTransformHeader(it->codec, payload);
  if (!header) return std::nullopt;
  p.width = header->width;
  p.headerLength = header->headerLength;
  switch (it->codec) {
    case kDeltaType:
      p.order = header->order;
      p.distance = header->distance;
      p.bigEndian = header->bigEndian;
      break;
    case kXorType:
      p.distance = header->distance;
      break;
    case kGridType:
      p.predictor = header->order;
      p.rowLength = header->distance;
      p.bigEndian = header->bigEndian;
      break;
    default:
      break;
  }
  return step;
}

std::string DecodeFailure(const MethodRow& row, const StepResult& result) {
  std::string text = std::string(row.methodName) + " layer does not decode";
  switch (result.outcome) {
    case Outcome::TooLarge:
      text = std::string(row.methodName) + " layer would pass " + LimitText();
      break;
    case Outcome::OutOfMemory:
      text = std::string(row.methodName) + " layer: not enough memory";
      break;
    case Outcome::Unavailable:
      text = std::string(row.methodName) + " has no decoder in this build";
      break;
    default:
      break;
  }
  if (!result.text.empty() && result.outcome != Outcome::Unavailable) text += " (" + result.text + ")";
  return text;
}

}  // namespace

BufferRecipe RecipeOfTagged(ByteSpan tagged) {
  BufferRecipe out;
  const auto firstTag = TagOf(tagged);
  const MethodRow* row = firstTag ? FindMethod(*firstTag) : nullptr;
  if (row == nullptr) {
    out.why = "no format tag";
    return out;
  }
  Recipe outerFirst;
  Bytes held;  // the decoded layer that `layer` views, once there is one
  ByteSpan layer = tagged;
  const int maxSteps = AutoDecodeMaxSteps();
  out.complete = true;
  while (true) {
    const auto step = StepOfLayer(*row, layer.subspan(4));
    if (!step) {
      out.complete = false;
      out.why = std::string(row->methodName) + " layer has a damaged parameter header";
      break;
    }
    outerFirst.push_back(*step);
    if (row->decode == nullptr) {
      out.complete = false;
      out.why = std::string(row->methodName) + " has no decoder in this build";
      break;
    }
    if (row->decodePrefix != nullptr) {
      const Bytes prefix = row->decodePrefix(layer.subspan(4), 4);
      const auto next = TagOf(prefix);
      if (!next || DecodableMethod(*next) == nullptr) break;
    }
    if (static_cast<int>(outerFirst.size()) >= maxSteps) {
      out.complete = false;
      out.why = "stopped after " + std::to_string(maxSteps) + " layers, the step bound of automatic decoding";
      break;
    }
    StepResult decoded = DecodeStep(*row, layer);
    if (!decoded.Ok()) {
      out.complete = false;
      out.why = DecodeFailure(*row, decoded);
      break;
    }
    const auto next = TagOf(decoded.bytes);
    const MethodRow* inner = next ? DecodableMethod(*next) : nullptr;
    if (inner == nullptr) break;
    held = std::move(decoded.bytes);
    layer = held;
    row = inner;
  }
  out.recipe.assign(outerFirst.rbegin(), outerFirst.rend());
  return out;
}

std::string PrintBufferRecipe(const Recipe& recipe) {
  std::string text;
  for (const RecipeStep& step : recipe) {
    if (!text.empty()) text += ',';
    const bool levelUnset = !step.params.level && DefaultParams(step.method).level.has_value();
    text += levelUnset ? step.method : PrintStep(step);
  }
  return text;
}

}  // namespace zelvo
