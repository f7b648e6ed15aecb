// The Flatter and Eliminator methods as one table, for tests that run over all of them.
#pragma once

#include <string>
#include <vector>

#include "codecs/flatter/Flatter64Fix.h"
#include "codecs/flatter/Eliminator128FixHigh.h"
#include "codecs/flatter/Eliminator128FixLow.h"
#include "codecs/flatter/Eliminator128X.h"
#include "codecs/flatter/FlatLessThanX.h"
#include "codecs/flatter/Flatter100Var.h"
#include "codecs/flatter/FlatterX.h"
#include "tests/support/HexBytes.h"

namespace zelvo::testing {

// Puts the codecs' functions behind one pair of signatures, so that a test can loop over the table
// and call each row the same way. Functions that take no FormatType are wrapped in lambdas that
// drop it. Three pairs of rows share their functions, for example 0x0C and 0x0D, and there the
// format argument is all that tells them apart, so pass the one that belongs to the row.
struct FlatterMethod {
  std::string name;
  std::uint8_t typeByte;
  // These are plain function pointers, so a lambda in the table must not capture anything.
  Bytes (*encode)(ByteSpan, FormatType);
  DecodeResult (*decode)(ByteSpan, FormatType);
};

inline const std::vector<FlatterMethod>& FlatterMethods() {
  static const std::vector<FlatterMethod> methods = {
      {"Flatter64Fix", 0x08, EncodeFlatter64Fix, DecodeFlatter64Fix},
      {"Flatter100Var", 0x0A, [](ByteSpan s, FormatType) { return EncodeFlatter100Var(s); },
       [](ByteSpan p, FormatType) { return DecodeFlatter100Var(p); }},
      {"Flatter128Fix", 0x0B, EncodeFlatLessThanX, DecodeFlatLessThanX},
      {"Flatter128Var", 0x0C, EncodeFlatterX, DecodeFlatterX},
      {"Flatter200Var", 0x0D, EncodeFlatterX, DecodeFlatterX},
      {"Eliminator64Fix", 0x10, EncodeFlatter64Fix, DecodeFlatter64Fix},
      {"Eliminator128FixLow", 0x11, [](ByteSpan s, FormatType) { return EncodeEliminator128FixLow(s); },
       [](ByteSpan p, FormatType) { return DecodeEliminator128FixLow(p); }},
      {"Eliminator128FixHigh", 0x12, [](ByteSpan s, FormatType) { return EncodeEliminator128FixHigh(s); },
       [](ByteSpan p, FormatType) { return DecodeEliminator128FixHigh(p); }},
      {"Eliminator128X", 0x13, [](ByteSpan s, FormatType) { return EncodeEliminator128X(s); },
       [](ByteSpan p, FormatType) { return DecodeEliminator128X(p); }},
      {"Eliminator200Fix", 0x14, EncodeFlatLessThanX, DecodeFlatLessThanX},
  };
  return methods;
}

}  // namespace zelvo::testing
