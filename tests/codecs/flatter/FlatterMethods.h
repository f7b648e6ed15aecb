// The Flatter and Eliminator methods as one table, for tests that run over all of them.
#pragma once

#include <string>
#include <vector>

#include "codecs/flatter/mod8To6_6To8.h"
#include "codecs/flatter/modEliminator128FixHigh.h"
#include "codecs/flatter/modEliminator128FixLow.h"
#include "codecs/flatter/modEliminator128X.h"
#include "codecs/flatter/modFlatLessThanX.h"
#include "codecs/flatter/modFlatter100Var.h"
#include "codecs/flatter/modFlatterX.h"

namespace zelvo::testing {

struct FlatterMethod {
  std::string name;
  std::uint8_t typeByte;
  Bytes (*encode)(ByteSpan, FormatType);
  DecodeResult (*decode)(ByteSpan, FormatType);
};

inline const std::vector<FlatterMethod>& FlatterMethods() {
  static const std::vector<FlatterMethod> methods = {
      {"Flatter64Fix", 0x08, Encode8To6, Decode6To8},
      {"Flatter100Var", 0x0A, [](ByteSpan s, FormatType) { return EncodeFlatter100Var(s); },
       [](ByteSpan p, FormatType) { return DecodeFlatter100Var(p); }},
      {"Flatter128Fix", 0x0B, EncodeFlatLessThanX, DecodeFlatLessThanX},
      {"Flatter128Var", 0x0C, EncodeFlatterX, DecodeFlatterX},
      {"Flatter200Var", 0x0D, EncodeFlatterX, DecodeFlatterX},
      {"Eliminator64Fix", 0x10, Encode8To6, Decode6To8},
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

inline Bytes Repeat(std::uint8_t value, std::size_t count) { return Bytes(count, value); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace zelvo::testing
