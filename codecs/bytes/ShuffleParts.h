// What Shuffle.cpp shares with its x86 loop (x86/ShuffleX86.cpp). Internal to
// codecs/bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/X86Intrinsics.h"

namespace zelvo::shuffle {

#if ZELVO_X86_INTRINSICS
// Decodes the first 16 * floor(length / 16) payload bytes at `p`, after the
// decoded byte `previous`, to `to` (which may be `p`), as the plain loop does;
// returns how many it did (0 where the processor or the mode rules it out).
std::size_t X86DecodeRun(const std::uint8_t* p, std::size_t length, std::uint8_t previous, std::uint8_t* to);
#endif

}  // namespace zelvo::shuffle
