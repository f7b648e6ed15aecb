// zelvo-roundtrip FILE: encodes FILE with three methods, one after the other
// and then stacked, decodes each result again and checks that the bytes come
// back. Exits 0 when every round trip gives the file back.
#include <zelvo/zelvo.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zelvo-roundtrip FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "zelvo-roundtrip: can not read " << argv[1] << '\n';
    return 1;
  }
  const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::cout << "libzelvo " << zelvo::Version() << ", " << data.size() << " bytes\n";
  int failures = 0;
  std::vector<std::uint8_t> stacked = data;
  for (const char* method : {"rle", "shuffle", "zlib"}) {
    const zelvo::Result encoded = zelvo::Encode(method, data);
    if (!encoded) {
      std::cout << method << ": refused: " << encoded.error->Line() << '\n';
      ++failures;
      continue;
    }
    const zelvo::Result decoded = zelvo::Decode(method, encoded.bytes);
    const bool same = decoded && decoded.bytes == data;
    std::cout << method << ": " << data.size() << " -> " << encoded.bytes.size() << " bytes, "
              << (same ? "round trip ok" : "round trip FAILED") << '\n';
    failures += same ? 0 : 1;
    if (const zelvo::Result next = zelvo::Encode(method, stacked)) stacked = next.bytes;
  }
  const zelvo::AutoDecodeResult peeled = zelvo::AutoDecode(stacked);
  const bool same = peeled && peeled.bytes == data;
  std::cout << "stack of " << peeled.layers.size() << ": " << stacked.size() << " bytes, "
            << (same ? "auto decode ok" : "auto decode FAILED") << '\n';
  failures += same ? 0 : 1;
  return failures == 0 ? 0 : 1;
}
