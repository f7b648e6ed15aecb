#include "workbench/Steps.h"

#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/ByteIO.h"
#include "core/SizeLimit.h"
#include "workbench/DigitGrouping.h"

namespace zelvo {

namespace {

constexpr const char* kTooLong = "Target length is greater than source length";
constexpr const char* kEmptySource = "Source is empty !";

StepResult Ended(Outcome outcome, std::string text = {}) {
  StepResult r;
  r.outcome = outcome;
  r.text = std::move(text);
  return r;
}

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

bool Cancelled(const StepOptions& options) { return options.cancelled && options.cancelled(); }

std::optional<std::string> SourceRefusal(const MethodRow& row, std::size_t length) {
  if (row.maxSourceLength != 0 && length > row.maxSourceLength)
    return "Source is too large for this method, it takes at most " + std::to_string(row.maxSourceLength) + " bytes";
  return std::nullopt;
}

// The row's size rule over a payload made from `sourceLength` bytes.
std::optional<std::string> PayloadRefusal(const MethodRow& row, std::size_t sourceLength, ByteSpan payload) {
  switch (row.checks) {
    case EncodeCheck::None:
      return std::nullopt;
    case EncodeCheck::CompressorStatus:
      if (payload.empty()) return kTooLong;
      return std::nullopt;
    case EncodeCheck::EmptyResultAndSize:
      if (payload.empty()) return kTooLong;
      // Accepted only when the tagged result is strictly shorter than the Source.
      if (payload.size() + 4 >= sourceLength) return std::string(kTooLong) + " " + std::to_string(payload.size());
      return std::nullopt;
  }
  return std::nullopt;
}

// Within automatic decoding's room, the bytes of a step's input held beside its output.
std::size_t HeldBeside() { return DecodeRoomInForce() ? SizeLimit() - DecodeLimit() : 0; }

StepResult EncodeWithinMemory(const MethodRow& row, const StepParams* params, ByteSpan input,
                              const StepOptions& options) {
  // Where the row can, the encoder leaves room for the tag in front of its
  // payload, so that the tagged result is the encoder's own buffer. A method
  // with parameters runs its encoder with the step's own. A codec that can
  // measure itself is fed in chunks when the caller follows its progress.
  const bool withParams = params != nullptr && row.encodeWithParams != nullptr;
  const bool chunked = !withParams && options.progress && row.encodeInChunks != nullptr;
  const bool roomy =
      !chunked && (withParams ? row.encodeWithParamsAfterRoom != nullptr : row.encodeAfterRoom != nullptr);
  Bytes result = withParams ? (roomy ? row.encodeWithParamsAfterRoom(input, *params, kTagRoom)
                                     : row.encodeWithParams(input, *params))
                 : chunked  ? row.encodeInChunks(input, row.Tag(), options.progress)
                 : roomy    ? row.encodeAfterRoom(input, row.Tag(), kTagRoom)
                            : row.encode(input, row.Tag());
  if (Cancelled(options)) return Ended(Outcome::Cancelled);
  const bool roomInFront = roomy && !result.empty();
  const ByteSpan payload = roomInFront ? ByteSpan(result).subspan(kTagRoom) : ByteSpan(result);
  if (auto refusal = PayloadRefusal(row, input.size(), payload)) return Ended(Outcome::PayloadRefused, *refusal);
  if (!TaggedWithinLimit(payload.size())) return Ended(Outcome::TooLarge);
  StepResult r;
  r.payload = payload.size();
  if (roomInFront) {
    WriteLE32(result.data(), row.Tag());
    r.bytes = std::move(result);
  } else {
    r.bytes = Tagged(row.Tag(), std::move(result));
  }
  return r;
}

StepResult DecodeWithinMemory(const MethodRow& row, ByteSpan tagged, const StepOptions& options) {
  const ByteSpan payload = tagged.subspan(4);
  // While the input is held beside the output, a decoder without a stated size
  // (whose output is at most as long as its payload) is not started when the
  // payload alone would not fit the room; those with a stated size check it.
  if (DecodeRoomInForce() && !row.checksStatedSize && payload.size() > DecodeLimit()) {
    StepResult r =
        Ended(Outcome::TooLarge, "it may be as long as its payload, " + GroupDigits(payload.size()) + " bytes");
    r.heldBeside = HeldBeside();
    return r;
  }
  const bool chunked = options.progress && row.decodeInChunks != nullptr;
  DecodeResult decoded =
      chunked ? row.decodeInChunks(payload, row.Tag(), options.progress) : row.decode(payload, row.Tag());
  if (Cancelled(options)) return Ended(Outcome::Cancelled);
  StepResult r;
  r.streamExhausted = decoded.streamExhausted;
  r.text = std::move(decoded.detail);
  // A decoder without a stated size may still make more than the limit allows.
  if (decoded.status == DecodeStatus::Ok && decoded.bytes.size() > DecodeLimit()) {
    decoded.status = DecodeStatus::TooLarge;
    r.text = "the decoded data is " + std::to_string(decoded.bytes.size()) + " bytes long";
  }
  switch (decoded.status) {
    case DecodeStatus::Ok:
      r.bytes = std::move(decoded.bytes);
      return r;
    case DecodeStatus::BadPayload:
      r.outcome = Outcome::BadPayload;
      return r;
    case DecodeStatus::TooLarge:
      r.outcome = Outcome::TooLarge;
      r.heldBeside = HeldBeside();
      return r;
  }
  return r;
}

// Runs a step's work; memory it cannot have (std::bad_alloc, or
// std::length_error for a size past what a buffer can hold) ends it as OutOfMemory.
template <class Work>
StepResult WithinMemory(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  return Ended(Outcome::OutOfMemory);
}

}  // namespace

StepResult EncodeStep(const MethodRow& row, ByteSpan input, const StepOptions& options) {
  return EncodeStep(StepOf(row), input, options);
}

StepResult EncodeStep(const MethodStep& step, ByteSpan input, const StepOptions& options) {
  const MethodRow& row = *step.row;
  if (input.empty()) return Ended(Outcome::SourceRefused, kEmptySource);
  if (row.encode == nullptr)
    return Ended(Outcome::Unavailable, std::string(row.methodName) + " is not available in this version");
  if (auto refusal = SourceRefusal(row, input.size())) return Ended(Outcome::SourceRefused, *refusal);
  // Parameters made by code are checked as the recipe parser checks them, so
  // that an encoder never meets a value outside its ranges.
  std::optional<MethodStep> complete;
  if (row.encodeWithParams != nullptr) {
    std::string why;
    complete = BindStep(row, step.params, &why);
    if (!complete) return Ended(Outcome::SourceRefused, why);
  }
  Call(options.started);
  if (row.eventsBeforeEncode) Call(options.processEvents);
  return WithinMemory([&] { return EncodeWithinMemory(row, complete ? &complete->params : nullptr, input, options); });
}

StepResult DecodeStep(const MethodRow& row, ByteSpan tagged, const StepOptions& options) {
  if (tagged.empty()) return Ended(Outcome::SourceRefused, kEmptySource);
  if (tagged.size() < 4 || ReadLE32(tagged, 0) != row.Tag())
    return Ended(Outcome::SourceRefused, "Format Type is different");
  Call(options.started);
  if (row.decode == nullptr)
    return Ended(Outcome::Unavailable, std::string(row.methodName) + " can not be decoded in this version");
  if (row.eventsBeforeDecode) Call(options.processEvents);
  return WithinMemory([&] { return DecodeWithinMemory(row, tagged, options); });
}

Bytes Tagged(FormatType tag, Bytes&& payload) {
  std::uint8_t head[4];
  WriteLE32(head, tag);
  if (payload.capacity() - payload.size() >= 4) {
    payload.insert(payload.begin(), head, head + 4);
    return std::move(payload);
  }
  // A new buffer of exactly the tagged length, not one grown to twice the payload.
  Bytes tagged;
  tagged.reserve(payload.size() + 4);
  tagged.insert(tagged.end(), head, head + 4);
  tagged.insert(tagged.end(), payload.begin(), payload.end());
  return tagged;
}

bool TaggedWithinLimit(std::size_t payloadLength) {
  return payloadLength <= SizeLimit() && SizeLimit() - payloadLength >= 4;
}

std::string LimitText() {
  std::string text = "the limit of " + GroupDigits(SizeLimit()) + " bytes";
  if (SizeLimit() < kLargestSizeLimit) text += "; raise it with --max-size";
  return text;
}

}  // namespace zelvo
