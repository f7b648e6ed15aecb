// The words of the front ends without a window (zelvo, the library): plain
// English of their own for what the window says in its message boxes. The
// window's titles and texts stay the window's; these read them, so that every
// box and every step outcome has its plain form in this one place.
#pragma once

#include <string>
#include <string_view>

#include "core/CodecTypes.h"
#include "workbench/Steps.h"
#include "workbench/UiPort.h"

namespace zelvo {

inline constexpr std::string_view kDamagedPayloadWords = "the payload is damaged or was not made by this method";
inline constexpr std::string_view kAlreadyHasWordWords = "the bytes already begin with their checksum word";
inline constexpr std::string_view kTooShortForWordWords = "the bytes are too short to begin with a checksum word";
inline constexpr std::string_view kNotItsWordWords = "the first four bytes are not the checksum word of the rest";

// "the limit of 268,435,456 bytes": the limit in force for the step, no option named.
std::string LimitWords(bool decoding);
// "not enough memory for N bytes", N the request that failed when it is known.
std::string MemoryWords();
// Why a step did not end Ok: the refusal's own text for a refused input, plain
// words for the rest (with the decoder's detail in parentheses).
std::string StepWords(const StepResult& result, bool decoding);

// "not a Zelvo file (unknown format type 0x9A)": what bytes without a method's
// tag at `at` are, by what they hold there.
std::string NotAZelvoFile(ByteSpan head, std::size_t at = 0);

// A message box of the workbench in plain words, on one line: lower case, no
// title; a step's box names its method ("zlib: the result would not be smaller
// than the input"). `head` is the start of the data the message is about, for
// the boxes that name its format type (at least 8 bytes of it, when there are).
std::string PlainText(const Message& message, ByteSpan head = {});

// The plain words of the box a step's outcome shows, without the method's name
// (the caller names the step itself): "the result would not be smaller than
// the input".
std::string PlainStepText(const MethodRow& row, const StepResult& result, bool decoding);

}  // namespace zelvo
