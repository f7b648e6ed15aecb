#include "workbench/PlainWords.h"

#include <cstdio>
#include <optional>

#include "core/Allocation.h"
#include "core/SizeLimit.h"
#include "workbench/DigitGrouping.h"
#include "workbench/MethodTable.h"
#include "workbench/Pipelines.h"

namespace zelvo {

namespace {

// The text of a box on one line: its line breaks, and the blank lines between
// its sentences, become "; ", a detail in parentheses stays after a blank.
std::string OneLine(std::string_view text) {
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i++];
      continue;
    }
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
    if (line.empty() || i == text.size()) continue;
    line += text[i] == '(' ? " " : "; ";
  }
  return line;
}

// A detail the window puts on a line of its own, after the sentence.
std::string Detail(std::string_view rest) { return rest.empty() ? std::string() : " " + OneLine(rest); }

std::string LowerFirst(std::string text) {
  // A word in capitals throughout (CRC, RLE) keeps them.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string Hex2(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// The method whose encode or decode box has this title.
const MethodRow* RowTitled(std::string_view title) {
  if (title.empty()) return nullptr;
  for (const MethodRow& row : MethodTable())
    if (row.encodeTitle == title || row.decodeTitle == title) return &row;
  return nullptr;
}

constexpr std::string_view kAutoErrorTitle = "Auto Decode / DeCompress Error ";
constexpr std::string_view kTooShortText = "Source is too short to carry a CRC: it needs at least 4 bytes";

using Plain = std::string (*)(std::string_view rest, ByteSpan head);

// One box: its title ("" for any), its text (whole, or the start of it when
// `prefix`), and its plain form from the rest of the text.
struct Rule {
  std::string_view title;
  std::string_view text;
  bool prefix;
  Plain plain;
};

const Rule kRules[] = {
    {"Open File", "File is not exist", false, [](std::string_view, ByteSpan) { return std::string("no such file"); }},
    {"Open File Error", "Sorry, this version do not allow file size over than 16MBytes", false,
     [](std::string_view, ByteSpan) {
       return "larger than " + GroupDigits(kMaxOpenFileLength) + " bytes, the most a file to encode may have";
     }},
    {"Open File Error", "Source is larger than ", true,
     [](std::string_view rest, ByteSpan) { return "larger than " + std::string(rest); }},
    {"Save error", "Closed file size is incorrect", false,
     [](std::string_view, ByteSpan) { return std::string("the file written does not have the size of the data; nothing was published"); }},
    {"CRC already existed", "CRC value is ", true,
     [](std::string_view rest, ByteSpan) { return std::string(kAlreadyHasWordWords) + " (" + std::string(rest) + ")"; }},
    {"Source CRC Valid / Correct", "CRC = ", true,
     [](std::string_view rest, ByteSpan) { return "checksum word " + std::string(rest) + " is correct"; }},
    {"", kTooShortText, false, [](std::string_view, ByteSpan) { return std::string(kTooShortForWordWords); }},
    {"Source CRC Invalid / Incorrect", "Source has an incorrect CRC\r\n\r\nOr\r\n\r\nCRC code is not exist", false,
     [](std::string_view, ByteSpan) { return std::string(kNotItsWordWords); }},
    {"Get Source CRC", "Current Source CRC is = ", true,
     [](std::string_view rest, ByteSpan) { return "checksum " + std::string(rest); }},
    {"CRC Remove Error", "CRC can not be removed\r\n", true,
     [](std::string_view rest, ByteSpan) {
       return "no checksum word to remove: " +
              std::string(rest == kTooShortText ? kTooShortForWordWords : kNotItsWordWords);
     }},
    {"Auto Decode / DeCompress Warning", "This operation will take a while", true,
     [](std::string_view, ByteSpan) { return std::string("this may take a while; go on?"); }},
    {kAutoErrorTitle, "Unknow Format Type", true, [](std::string_view, ByteSpan head) { return NotAZelvoFile(head); }},
    {kAutoErrorTitle, "CRC is not exist", false,
     [](std::string_view, ByteSpan head) {
       return NotAZelvoFile(head) + ", and it does not begin with a checksum word";
     }},
    {kAutoErrorTitle, "CRC is valid, but Format Type is still unknown", false,
     [](std::string_view, ByteSpan head) { return NotAZelvoFile(head, 4) + " after its checksum word"; }},
    {"BitIO Fatal Error", "ContentBytes is empty", false,
     [](std::string_view, ByteSpan) { return std::string("the bit stream ended early and was completed with zeros"); }},
    {"", "Source is empty", true, [](std::string_view, ByteSpan) { return std::string("the data is empty"); }},
    {"", "The result would be larger than ", true,
     [](std::string_view rest, ByteSpan) { return "the result would be larger than " + std::string(rest); }},
    {"", "Format Type is different", false,
     [](std::string_view, ByteSpan) { return std::string("it does not begin with this method's format tag"); }},
    {"", "Target length is greater than source length", true,
     [](std::string_view, ByteSpan) { return std::string("the result would not be smaller than the input"); }},
    {"", "Source can not be decoded: its payload is damaged or was not made by this method", true,
     [](std::string_view rest, ByteSpan) { return std::string(kDamagedPayloadWords) + Detail(rest); }},
    {"", "Source can not be decoded: the decoded data would be larger than ", true,
     [](std::string_view rest, ByteSpan) { return "the decoded data would be larger than " + OneLine(rest); }},
    {"", "Source is too large for this method, it takes at most ", true,
     [](std::string_view rest, ByteSpan) { return "too large for this method: it takes at most " + std::string(rest); }},
    {"", "Not enough memory", true, [](std::string_view rest, ByteSpan) { return "not enough memory" + std::string(rest); }},
};

}  // namespace

std::string LimitWords(bool decoding) {
  return "the limit of " + GroupDigits(decoding ? DecodeLimit() : SizeLimit()) + " bytes";
}

std::string MemoryWords() {
  const std::size_t asked = FailedAllocationSize();
  return asked != 0 ? "not enough memory for " + GroupDigits(asked) + " bytes" : "not enough memory";
}

std::string StepWords(const StepResult& result, bool decoding) {
  const auto withDetail = [&result](std::string text) {
    if (!result.text.empty()) text += " (" + result.text + ")";
    return text;
  };
  switch (result.outcome) {
    case Outcome::Ok: return {};
    case Outcome::SourceRefused:
    case Outcome::Unavailable:
    case Outcome::PayloadRefused: return result.text;
    case Outcome::BadPayload: return withDetail(std::string(kDamagedPayloadWords));
    case Outcome::TooLarge:
      return withDetail(std::string(decoding ? "the decoded data" : "the result") + " would be larger than " +
                        LimitWords(decoding));
    case Outcome::OutOfMemory: return MemoryWords();
    case Outcome::Cancelled: return "cancelled";
  }
  return result.text;
}

std::string NotAZelvoFile(ByteSpan head, std::size_t at) {
  if (head.size() <= at) return "not a Zelvo file (too short for a format tag)";
  const bool tagged = head.size() >= at + 4 && head[at + 1] == 0x5A && head[at + 2] == 0x4C && head[at + 3] == 0x56;
  if (!tagged) return "not a Zelvo file (no format tag)";
  return "not a Zelvo file (unknown format type " + Hex2(head[at]) + ")";
}

namespace {

std::string PlainWordsOf(const Message& message, ByteSpan head, bool named) {
  const std::string_view text = message.text;
  const MethodRow* titled = named ? RowTitled(message.title) : nullptr;
  // zlib's own refusal of a payload is its decode title alone.
  if (titled == nullptr && message.title.empty()) {
    if (const MethodRow* row = RowTitled(text); row != nullptr && row->decodeTitle == text)
      return named ? std::string(row->cliName) + ": " + std::string(kDamagedPayloadWords)
                   : std::string(kDamagedPayloadWords);
  }
  std::optional<std::string> plain;
  for (const Rule& rule : kRules) {
    if (!rule.title.empty() && rule.title != message.title) continue;
    if (rule.prefix ? !text.starts_with(rule.text) : text != rule.text) continue;
    plain = rule.plain(text.substr(rule.text.size()), head);
    break;
  }
  if (!plain) plain = LowerFirst(OneLine(text));
  return titled != nullptr ? std::string(titled->cliName) + ": " + *plain : *plain;
}

}  // namespace

std::string PlainText(const Message& message, ByteSpan head) { return PlainWordsOf(message, head, true); }

std::string PlainStepText(const MethodRow& row, const StepResult& result, bool decoding) {
  const auto box = decoding ? DecodeMessage(row, result) : EncodeMessage(row, result);
  return box ? PlainWordsOf(*box, {}, false) : StepWords(result, decoding);
}

}  // namespace zelvo
