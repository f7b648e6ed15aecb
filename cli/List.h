// zelvo list: the layers of files of this format, from the outside in: each
// layer's recipe step, its size, the size it decodes to and the ratio of the
// two, then the whole file's; -v adds the layout detection's reading of the
// innermost data. Each layer is decoded within the size limit, one after the
// other as automatic decoding peels them, holding only one layer and the next.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zelvo {

struct ListOptions {
  std::vector<std::string> files;  // "-" is standard input
  bool verbose = false;
};

int RunList(const ListOptions& options, std::ostream& out, std::ostream& err);

}  // namespace zelvo
