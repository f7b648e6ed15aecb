#include "workbench/Pipelines.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/ByteIO.h"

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

Message DecodeFailureMessage(const MethodRow& row, const DecodeResult& result) {
  if (row.checks == EncodeCheck::CompressorStatus) return Plain("DeCompress ZLib Error", "");
  std::string text = result.status == DecodeStatus::TooLarge
                         ? "Source can not be decoded: the decoded data would be larger than 2,147,483,647 bytes"
                         : "Source can not be decoded: its payload is damaged or was not made by this method";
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
  // Where the row can, the encoder leaves room for the tag in front of its payload,
  // so that the tagged result is the encoder's own buffer.
  // A codec that can measure itself is fed in chunks, so that it reports its
  // progress and stops when the command is cancelled.
  Bytes result = row->encodeInChunks != nullptr  ? row->encodeInChunks(state.Source.View(), tag, ProgressOf(port))
                 : row->encodeAfterRoom != nullptr ? row->encodeAfterRoom(state.Source.View(), tag, kTagRoom)
                                                   : row->encode(state.Source.View(), tag);
  if (port.CancelRequested()) return false;  // cancelled: the result is dropped, Target was never touched
  const bool roomInFront = row->encodeInChunks == nullptr && row->encodeAfterRoom != nullptr && !result.empty();
  const ByteSpan payload = roomInFront ? ByteSpan(result).subspan(kTagRoom) : ByteSpan(result);

  if (const auto refusal = PayloadRefusal(*row, static_cast<std::size_t>(state.Source.Length()), payload)) {
    port.ShowMessage(Plain(*refusal, title));
    return false;  // Target was never touched
  }
  if (payload.size() + 4 > kMaxBufferLength) {
    port.ShowMessage(Info(kResultTooLarge, title));
    return false;
  }
  state.Target = ByteString();  // the old Target is no longer needed: free it before the tagged copy
  if (roomInFront) {
    WriteLE32(result.data(), tag);
    state.Target.SetContent(std::move(result));
  } else {
    state.Target.SetContent(Tagged(tag, std::move(result)));
  }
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

bool DecodeByTag(WorkbenchState& state, UiPort& port, FormatType tag, bool refresh) {
  const MethodRow* row = FindMethod(tag);
  if (row == nullptr || state.Source.Length() < 4) return true;
  BusyPointer busy(port);
  bool failed = false;
  if (row->decode == nullptr) {
    port.ShowMessage(Info(std::string(row->methodName) + " can not be decoded in this version", row->decodeTitle));
    failed = true;
  } else {
    if (row->eventsBeforeDecode) port.ProcessPendingEvents();
    const ByteSpan payload = state.Source.View().subspan(4);
    DecodeResult result = row->decodeInChunks != nullptr ? row->decodeInChunks(payload, tag, ProgressOf(port))
                                                         : row->decode(payload, tag);
    // Cancelled: the result is dropped without a message and Target keeps its content.
    if (port.CancelRequested()) return true;
    if (result.streamExhausted) port.ShowMessage(kStreamExhaustedMessage);
    if (result.status != DecodeStatus::Ok) {
      port.ShowMessage(DecodeFailureMessage(*row, result));
      failed = true;
    } else {
      state.Target.SetContent(std::move(result.bytes));
    }
  }
  if (refresh) port.RefreshPane(1);
  return failed;
}

}  // namespace zelvo
