#include "workbench/TagChain.h"

#include "core/ByteIO.h"
#include "workbench/CrcWord.h"
#include "workbench/MethodTable.h"

namespace zelvo {

namespace {

const MethodRow* MethodAt(ByteSpan bytes, std::size_t offset) {
  if (bytes.size() < offset + 4) return nullptr;
  return FindMethod(ReadLE32(bytes, offset));
}

}  // namespace

TagChain PeekTagChain(ByteSpan buffer, int maxLayers) {
  TagChain chain;
  ByteSpan layer = buffer;
  Bytes inflated;  // the first bytes of a ZLib layer's content
  // A checksum word is named in front of untagged data too, as BufferHead names it.
  if (MethodAt(layer, 0) == nullptr && layer.size() >= 5 && GetCRC(layer) == 0) {
    chain.checksumWord = true;
    layer = layer.subspan(4);
  }
  for (int depth = 0; depth < maxLayers; ++depth) {
    const MethodRow* row = MethodAt(layer, 0);
    if (row == nullptr) return chain;
    chain.methods.emplace_back(row->methodName);
    if (row->decodePrefix == nullptr) {
      // What lies under this layer is known only after decoding all of it.
      chain.mayGoOn = true;
      return chain;
    }
    inflated = row->decodePrefix(layer.subspan(4), 4);
    layer = inflated;
  }
  chain.mayGoOn = MethodAt(layer, 0) != nullptr;
  return chain;
}

std::string DescribeTagChain(const TagChain& chain) {
  if (chain.methods.empty()) return chain.checksumWord ? "CRC \u25B8 no format tag" : "no format tag";
  std::string text = chain.checksumWord ? "CRC \u25B8 " : "";
  for (std::size_t i = 0; i < chain.methods.size(); ++i) {
    if (i > 0) text += " \u25B8 ";
    text += chain.methods[i];
  }
  if (chain.mayGoOn) text += " \u25B8 \u2026";
  return text;
}

}  // namespace zelvo
