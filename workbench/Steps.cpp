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

// The payload's size rule and the size limit over the tagged result in `out`
// (the tag's room, then `payload`), then the tag written into its room.
StepResult Judged(const MethodRow& row, std::size_t sourceLength, ByteSpan payload, ByteSink& out) {
  if (auto refusal = PayloadRefusal(row, sourceLength, payload)) return Ended(Outcome::PayloadRefused, *refusal);
  if (!TaggedWithinLimit(payload.size())) return Ended(Outcome::TooLarge);
  WriteLE32(out.Data(), row.Tag());
  StepResult r;
  r.payload = payload.size();
  return r;
}

StepResult EncodeWithinMemory(const MethodRow& row, const StepParams* params, ByteSpan input,
                              const StepOptions& options, ByteSink& out) {
  // Where the row can, the encoder writes its payload into `out` after room
  // for the tag, else it leaves room for the tag in front of its payload, so
  // that the tagged result is the encoder's own buffer. A method with
  // parameters runs its encoder with the step's own. A codec that can measure
  // itself hears the caller's progress: one that writes into `out` is handed
  // it, any other is fed in chunks when the caller follows its progress.
  const bool withParams = params != nullptr && row.encodeWithParams != nullptr;
  const bool chunked =
      !withParams && options.progress && row.encodeInto == nullptr && row.encodeInChunks != nullptr;
  if (row.encodeInto != nullptr) {
    static const StepParams kNoParams;
    row.encodeInto(input, params != nullptr ? *params : kNoParams, options.progress, kTagRoom, out);
    if (Cancelled(options)) return Ended(Outcome::Cancelled);
    const ByteSpan payload = out.Size() > kTagRoom ? ByteSpan(out.Data() + kTagRoom, out.Size() - kTagRoom) : ByteSpan();
    return Judged(row, input.size(), payload, out);
  }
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
  const std::size_t payloadLength = payload.size();
  out.Take(roomInFront ? std::move(result) : Tagged(row.Tag(), std::move(result)));
  WriteLE32(out.Data(), row.Tag());
  StepResult r;
  r.payload = payloadLength;
  return r;
}

StepResult DecodeWithinMemory(const MethodRow& row, ByteSpan tagged, const StepOptions& options, ByteSink& out) {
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
  const bool intoSink = row.decodeInto != nullptr;
  const bool chunked = !intoSink && options.progress && row.decodeInChunks != nullptr;
  DecodeResult decoded = intoSink  ? row.decodeInto(payload, row.Tag(), options.progress, out)
                         : chunked ? row.decodeInChunks(payload, row.Tag(), options.progress)
                                   : row.decode(payload, row.Tag());
  if (Cancelled(options)) return Ended(Outcome::Cancelled);
  if (decoded.status == DecodeStatus::Ok && !intoSink) out.Take(std::move(decoded.bytes));
  StepResult r;
  r.streamExhausted = decoded.streamExhausted;
  r.text = std::move(decoded.detail);
  // A decoder without a stated size may still make more than the limit allows.
  if (decoded.status == DecodeStatus::Ok && out.Size() > DecodeLimit()) {
    decoded.status = DecodeStatus::TooLarge;
    r.text = "the decoded data is " + std::to_string(out.Size()) + " bytes long";
  }
  switch (decoded.status) {
    case DecodeStatus::Ok:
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
  VectorSink out;
  StepResult r = EncodeStepInto(step, input, out, options);
  if (r.Ok()) r.bytes = out.Release();
  return r;
}

namespace {

// The encode rules judged before any work, over an input of `length` bytes;
// nothing when the step may start, with its parameters complete in `complete`.
std::optional<StepResult> RefusedBeforeWork(const MethodStep& step, std::size_t length,
                                            std::optional<MethodStep>& complete) {
  const MethodRow& row = *step.row;
  if (length == 0) return Ended(Outcome::SourceRefused, kEmptySource);
  if (row.encode == nullptr)
    return Ended(Outcome::Unavailable, std::string(row.methodName) + " is not available in this version");
  if (auto refusal = SourceRefusal(row, length)) return Ended(Outcome::SourceRefused, *refusal);
  // Parameters made by code are checked as the recipe parser checks them, so
  // that an encoder never meets a value outside its ranges.
  if (row.encodeWithParams != nullptr) {
    std::string why;
    complete = BindStep(row, step.params, &why);
    if (!complete) return Ended(Outcome::SourceRefused, why);
  }
  return std::nullopt;
}

}  // namespace

StepResult EncodeStepInto(const MethodStep& step, ByteSpan input, ByteSink& out, const StepOptions& options) {
  const MethodRow& row = *step.row;
  std::optional<MethodStep> complete;
  if (auto refused = RefusedBeforeWork(step, input.size(), complete)) return std::move(*refused);
  Call(options.started);
  if (row.eventsBeforeEncode) Call(options.processEvents);
  return WithinMemory(
      [&] { return EncodeWithinMemory(row, complete ? &complete->params : nullptr, input, options, out); });
}

StepResult EncodeStepInPlace(const MethodStep& step, ByteSink& buffer, const StepOptions& options) {
  const MethodRow& row = *step.row;
  if (row.encodeInPlace == nullptr) throw std::logic_error("EncodeStepInPlace: the row makes no payload in place");
  const std::size_t at = kTagRoom + row.inPlaceHead;
  const std::size_t length = buffer.Size() > at ? buffer.Size() - at : 0;
  std::optional<MethodStep> complete;
  if (auto refused = RefusedBeforeWork(step, length, complete)) return std::move(*refused);
  Call(options.started);
  if (row.eventsBeforeEncode) Call(options.processEvents);
  return WithinMemory([&] {
    static const StepParams kNoParams;
    const MutableByteSpan payload = buffer.Span().subspan(kTagRoom);
    row.encodeInPlace(payload, complete ? complete->params : kNoParams);
    if (Cancelled(options)) return Ended(Outcome::Cancelled);
    return Judged(row, length, payload, buffer);
  });
}

StepResult DecodeStep(const MethodRow& row, ByteSpan tagged, const StepOptions& options) {
  VectorSink out;
  StepResult r = DecodeStepInto(row, tagged, out, options);
  if (r.Ok()) r.bytes = out.Release();
  return r;
}

StepResult DecodeStepInto(const MethodRow& row, ByteSpan tagged, ByteSink& out, const StepOptions& options) {
  if (tagged.empty()) return Ended(Outcome::SourceRefused, kEmptySource);
  if (tagged.size() < 4 || ReadLE32(tagged, 0) != row.Tag())
    return Ended(Outcome::SourceRefused, "Format Type is different");
  Call(options.started);
  if (row.decode == nullptr)
    return Ended(Outcome::Unavailable, std::string(row.methodName) + " can not be decoded in this version");
  if (row.eventsBeforeDecode) Call(options.processEvents);
  return WithinMemory([&] { return DecodeWithinMemory(row, tagged, options, out); });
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
