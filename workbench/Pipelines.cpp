#include "workbench/Pipelines.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "core/Allocation.h"
#include "core/ByteIO.h"
#include "core/SizeLimit.h"

namespace zelvo {

namespace {

constexpr const char* kTooLong = "Target length is greater than source length";

Message Info(std::string text, std::string_view title) {
  return {std::move(text), std::string(title), MessageIcon::Information, MessageButtons::Ok};
}

Message Plain(std::string text, std::string_view title) {
  return {std::move(text), std::string(title), MessageIcon::None, MessageButtons::Ok};
}

bool SourceHasTag(const WorkbenchState& state, FormatType tag) {
  const ByteSpan source = state.Source.View();
  return source.size() >= 4 && ReadLE32(source, 0) == tag;
}

}  // namespace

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

std::string FormatSeconds(double seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

std::string ResultTooLargeText() { return "The result would be larger than " + LimitText(); }

std::string LimitText() {
  std::string text = "the limit of " + GroupedNumber(SizeLimit()) + " bytes";
  if (SizeLimit() < kLargestSizeLimit) text += "; raise it with --max-size";
  return text;
}

Message OutOfMemoryMessage(std::string_view title) {
  const std::size_t asked = FailedAllocationSize();
  std::string text = asked != 0 ? "Not enough memory for " + GroupedNumber(asked) + " bytes"
                                : "Not enough memory for this command";
  return {text, std::string(title), MessageIcon::Critical, MessageButtons::Ok};
}

Message DecodeFailureMessage(const MethodRow& row, const DecodeResult& result) {
  if (result.status == DecodeStatus::TooLarge) {
    std::string text = "Source can not be decoded: the decoded data would be larger than " + LimitText();
    std::string detail = result.detail;
    // Within automatic decoding the step's input is held beside its output.
    if (DecodeRoomInForce()) {
      if (!detail.empty()) detail += "; ";
      detail += "automatic decoding holds the " + GroupedNumber(SizeLimit() - DecodeLimit()) +
                " bytes it is decoded from beside it";
    }
    if (!detail.empty()) text += "\r\n(" + detail + ")";
    return {text, std::string(row.decodeTitle), MessageIcon::Critical, MessageButtons::Ok};
  }
  if (row.checks == EncodeCheck::CompressorStatus) return Plain("DeCompress ZLib Error", "");
  std::string text = "Source can not be decoded: its payload is damaged or was not made by this method";
  if (!result.detail.empty()) text += "\r\n(" + result.detail + ")";
  return {text, std::string(row.decodeTitle), MessageIcon::Critical, MessageButtons::Ok};
}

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

std::optional<std::string> SourceRefusal(const MethodRow& row, std::size_t sourceLength) {
  if (sourceLength == 0) return "Source is empty !";
  if (row.encode == nullptr) return std::string(row.methodName) + " is not available in this version";
  if (row.maxSourceLength != 0 && sourceLength > row.maxSourceLength)
    return "Source is too large for this method, it takes at most " + std::to_string(row.maxSourceLength) + " bytes";
  return std::nullopt;
}

bool EncodeSource(WorkbenchState& state, UiPort& port, FormatType tag) {
  const MethodRow* row = FindMethod(tag);
  if (row == nullptr) return false;
  const std::string_view title = row->encodeTitle;
  if (const auto refusal = SourceRefusal(*row, static_cast<std::size_t>(state.Source.Length()))) {
    port.ShowMessage(Info(*refusal, title));
    return false;
  }
  BusyPointer busy(port);
  Stopwatch watch;
  if (row->eventsBeforeEncode) port.ProcessPendingEvents();
  Bytes tagged;
  try {
    // Where the row can, the encoder leaves room for the tag in front of its
    // payload, so that the tagged result is the encoder's own buffer. A codec
    // that can measure itself is fed in chunks, so that it reports its progress
    // and stops when the command is cancelled.
    Bytes result = row->encodeInChunks != nullptr    ? row->encodeInChunks(state.Source.View(), tag, ProgressOf(port))
                   : row->encodeAfterRoom != nullptr ? row->encodeAfterRoom(state.Source.View(), tag, kTagRoom)
                                                     : row->encode(state.Source.View(), tag);
    if (port.CancelRequested()) return false;  // cancelled: the result is dropped, Target was never touched
    const bool roomInFront = row->encodeInChunks == nullptr && row->encodeAfterRoom != nullptr && !result.empty();
    const ByteSpan payload = roomInFront ? ByteSpan(result).subspan(kTagRoom) : ByteSpan(result);
    if (const auto refusal = PayloadRefusal(*row, static_cast<std::size_t>(state.Source.Length()), payload)) {
      port.ShowMessage(Plain(*refusal, title));
      return false;  // Target was never touched
    }
    if (payload.size() > SizeLimit() || SizeLimit() - payload.size() < 4) {
      port.ShowMessage(Info(ResultTooLargeText(), title));
      return false;
    }
    if (roomInFront) {
      WriteLE32(result.data(), tag);
      tagged = std::move(result);
    } else {
      tagged = Tagged(tag, std::move(result));
    }
  } catch (const std::bad_alloc&) {
    port.ShowMessage(OutOfMemoryMessage(title));
    return false;
  } catch (const std::length_error&) {
    port.ShowMessage(OutOfMemoryMessage(title));
    return false;
  }
  // Target changes only now, by a move: a refusal above leaves it as it was.
  state.Target.SetContent(std::move(tagged));
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  port.RefreshPane(1);
  return true;
}

bool DecodeSource(WorkbenchState& state, UiPort& port, FormatType tag) {
  const MethodRow* row = FindMethod(tag);
  if (row == nullptr) return false;
  const std::string_view title = row->decodeTitle;
  if (state.Source.Length() == 0) {
    port.ShowMessage(Info("Source is empty !", title));
    return false;
  }
  if (!SourceHasTag(state, tag)) {
    port.ShowMessage(Info("Format Type is different", title));
    return false;
  }
  Stopwatch watch;
  const bool failed = DecodeByTag(state, port, tag, true);
  if (port.CancelRequested()) return false;
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  return !failed;
}

bool DecodeTagged(UiPort& port, const MethodRow& row, ByteSpan tagged, Bytes& out) {
  BusyPointer busy(port);
  if (row.decode == nullptr) {
    port.ShowMessage(Info(std::string(row.methodName) + " can not be decoded in this version", row.decodeTitle));
    return true;
  }
  if (row.eventsBeforeDecode) port.ProcessPendingEvents();
  try {
    const ByteSpan payload = tagged.subspan(4);
    // While the input is held beside the output, a decoder without a stated size
    // (whose output is at most as long as its payload) is not started when the
    // payload alone would not fit the room; those with a stated size check it.
    if (DecodeRoomInForce() && !row.checksStatedSize && payload.size() > DecodeLimit()) {
      DecodeResult tooLarge =
          DecodeResult::TooLarge("it may be as long as its payload, " + GroupedNumber(payload.size()) + " bytes");
      port.ShowMessage(DecodeFailureMessage(row, tooLarge));
      return true;
    }
    DecodeResult result = row.decodeInChunks != nullptr ? row.decodeInChunks(payload, row.Tag(), ProgressOf(port))
                                                        : row.decode(payload, row.Tag());
    // Cancelled: the result is dropped without a message.
    if (port.CancelRequested()) return true;
    if (result.streamExhausted) port.ShowMessage(kStreamExhaustedMessage);
    // A decoder without a stated size may still make more than the limit allows.
    if (result.status == DecodeStatus::Ok && result.bytes.size() > DecodeLimit()) {
      result.status = DecodeStatus::TooLarge;
      result.detail = "the decoded data is " + std::to_string(result.bytes.size()) + " bytes long";
    }
    if (result.status != DecodeStatus::Ok) {
      port.ShowMessage(DecodeFailureMessage(row, result));
      return true;
    }
    out = std::move(result.bytes);
    return false;
  } catch (const std::bad_alloc&) {
    port.ShowMessage(OutOfMemoryMessage(row.decodeTitle));
  } catch (const std::length_error&) {
    port.ShowMessage(OutOfMemoryMessage(row.decodeTitle));
  }
  return true;
}

bool DecodeByTag(WorkbenchState& state, UiPort& port, FormatType tag, bool refresh) {
  const MethodRow* row = FindMethod(tag);
  if (row == nullptr || state.Source.Length() < 4) return true;
  Bytes decoded;
  const bool failed = DecodeTagged(port, *row, state.Source.View(), decoded);
  if (failed && port.CancelRequested()) return true;  // cancelled: no message, no refresh, Target as it was
  if (!failed) state.Target.SetContent(std::move(decoded));
  if (refresh) port.RefreshPane(1);
  return failed;
}

}  // namespace zelvo
