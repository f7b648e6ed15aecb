// The format tags a buffer begins with, read without decoding the whole chain:
// the outer tag names its method; a layer whose method can decode a prefix (ZLib)
// is decoded only as far as the next tag; a checksum word in front is recognised
// by its checksum of 0.
#pragma once

#include <string>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

struct TagChain {
  bool checksumWord = false;        // a checksum word stands in front of the first tag
  std::vector<std::string> methods;  // method names, outermost first
  bool mayGoOn = false;              // a layer that cannot be peeked into ends the list
};

// At most `maxLayers` layers are looked at.
TagChain PeekTagChain(ByteSpan buffer, int maxLayers = 8);

// "CRC ▸ ZLib ▸ RLE ▸ …", "CRC ▸ no format tag", or "no format tag".
std::string DescribeTagChain(const TagChain& chain);

}  // namespace zelvo
