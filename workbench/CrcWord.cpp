#include "workbench/CrcWord.h"

#include <cstdio>
#include <cstring>

#include "workbench/Pipelines.h"
#include "workbench/Steps.h"
#include "core/ByteIO.h"

namespace zelvo {

namespace {

Message Box(std::string text, std::string title, MessageIcon icon) {
  return {std::move(text), std::move(title), icon, MessageButtons::Ok};
}

bool SourceIsEmpty(const WorkbenchState& state, UiPort& port, const char* title) {
  if (state.Source.Length() != 0) return false;
  port.ShowMessage(Box("Source is empty !", title, MessageIcon::Information));
  return true;
}

// The first four bytes as a little-endian value; a shorter buffer is completed
// with zero bytes, so nothing outside it is read.
std::uint32_t HeadWord(ByteSpan bytes) {
  std::uint8_t word[4] = {0, 0, 0, 0};
  std::memcpy(word, bytes.data(), bytes.size() < 4 ? bytes.size() : 4);
  return ReadLE32(word, 0);
}

constexpr const char* kTooShort = "Source is too short to carry a CRC: it needs at least 4 bytes";

}  // namespace

std::uint32_t GetCRC(ByteSpan bytes) {
  // Byte j of the checksum is the exclusive or of every byte at an offset i with
  // i mod 4 = j; eight lanes at a time keep the loop on whole words.
  std::uint64_t lanes = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    lanes ^= word;
  }
  std::uint8_t tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // The zero padding leaves the lanes of absent bytes as they were, so one more XOR takes in the 0
  // to 7 bytes left over.
  if (bytes.size() > i) std::memcpy(tail, bytes.data() + i, bytes.size() - i);
  std::uint64_t last;
  std::memcpy(&last, tail, 8);
  lanes ^= last;
  std::uint8_t folded[8];
  std::memcpy(folded, &lanes, 8);
  const std::uint32_t low = ReadLE32(folded, 0);
  const std::uint32_t high = ReadLE32(folded, 4);
  // Offsets i and i + 4 share the same i mod 4, so the two halves fold together: 01 02 03 04 05
  // gives 04030201 ^ 00000005 = 04030204.
  return low ^ high;
}

Bytes AddCRC(ByteSpan bytes) {
  const std::uint32_t crc = GetCRC(bytes);
  // A single byte marks refusal. It cannot be mistaken for a result, since a nonzero checksum
  // needs at least one input byte and the output then has five or more. An empty buffer is refused
  // too.
  if (crc == 0) return Bytes{0x00};
  Bytes out(bytes.size() + 4);
  WriteLE32(out.data(), crc);  // CRC word
  if (!bytes.empty()) std::memcpy(out.data() + 4, bytes.data(), bytes.size());
  return out;
}

bool CheckCRC(ByteSpan bytes) {
  if (bytes.size() < 4) return false;
  // The word fills exactly one group of four, so the bytes behind it keep their lanes and a match
  // means the whole buffer's checksum is 0. Four bytes alone match only when all are zero.
  return ReadLE32(bytes, 0) == GetCRC(bytes.subspan(4));
}

std::string CRCHex(std::uint32_t value) {
  char text[16];
  // No leading zeros are printed: 0000000A becomes "A".
  std::snprintf(text, sizeof text, "%X", value);
  return text;
}

bool CommandCRCAdd(WorkbenchState& state, UiPort& port) {
  if (SourceIsEmpty(state, port, "Add CRC Error")) return false;
  // The word makes the data four bytes longer; past the limit it could not be read back.
  if (!TaggedWithinLimit(state.Source.View().size())) {
    port.ShowMessage(Box("The result would be larger than " + LimitText(), "Add CRC Error", MessageIcon::Information));
    return false;
  }
  Bytes result;
  Stopwatch watch;
  double seconds = 0;
  {
    BusyPointer busy(port);
    if (!WithMemory(port, "Add CRC Error", [&] { result = AddCRC(state.Source.View()); })) return false;
    seconds = watch.Seconds();
  }
  if (result.size() != 1) {
    state.Target.SetContent(std::move(result));
    port.ShowElapsed(FormatSeconds(seconds));
    port.RefreshPane(1);
    return true;
  }
  // Refused: the Source already carries a word (its checksum is 0). Target keeps
  // its previous content, which the window's figures still describe.
  port.ShowMessage(Box("CRC value is " + CRCHex(HeadWord(state.Source.View())), "CRC already existed",
                       MessageIcon::Information));
  return false;
}

bool CommandCRCCheck(WorkbenchState& state, UiPort& port) {
  if (SourceIsEmpty(state, port, "Check CRC Error")) return false;
  bool correct = false;
  {
    BusyPointer busy(port);
    Stopwatch watch;
    correct = CheckCRC(state.Source.View());
    port.ShowElapsed(FormatSeconds(watch.Seconds()));
  }
  if (correct) {
    port.ShowMessage(Box("CRC = " + CRCHex(HeadWord(state.Source.View())), "Source CRC Valid / Correct",
                         MessageIcon::Information));
    return true;
  }
  if (state.Source.Length() < 4) {
    port.ShowMessage(Box(kTooShort, "Source CRC Invalid / Incorrect", MessageIcon::Critical));
    return false;
  }
  port.ShowMessage(Box("Source has an incorrect CRC\r\n\r\nOr\r\n\r\nCRC code is not exist",
                       "Source CRC Invalid / Incorrect", MessageIcon::Critical));
  return false;
}

bool CommandCRCGet(WorkbenchState& state, UiPort& port) {
  if (SourceIsEmpty(state, port, "Get CRC Error")) return false;
  std::uint32_t crc = 0;
  {
    BusyPointer busy(port);
    crc = GetCRC(state.Source.View());
  }
  port.ShowMessage(Box("Current Source CRC is = " + CRCHex(crc), "Get Source CRC", MessageIcon::None));
  return true;
}

bool CommandCRCRemove(WorkbenchState& state, UiPort& port) {
  if (SourceIsEmpty(state, port, "Remove CRC Error")) return false;
  bool correct = false;
  Stopwatch watch;
  {
    BusyPointer busy(port);
    correct = CheckCRC(state.Source.View());
  }
  if (!correct) {
    const std::string why = state.Source.Length() < 4 ? kTooShort : "Either it is invalid or not exist";
    port.ShowMessage(Box("CRC can not be removed\r\n" + why, "CRC Remove Error", MessageIcon::Critical));
    return false;
  }
  port.ShowElapsed(FormatSeconds(watch.Seconds()));
  ByteString removed;
  // CheckCRC has ensured at least four bytes, so the subspan is in range. Building into a separate
  // ByteString keeps Target's old content if this step fails.
  if (!WithMemory(port, "CRC Remove Error", [&] { removed.SetContent(state.Source.View().subspan(4)); })) return false;
  state.Target = std::move(removed);
  port.RefreshPane(1);
  return true;
}

}  // namespace zelvo
