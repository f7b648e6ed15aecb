// zelvo detect: the layouts found in a file, best first, each as the recipe
// step that applies it.
#pragma once

#include <iosfwd>
#include <string>

namespace zelvo {

// One line per guess: "delta:2:dist=2 (score 0.83): 2-byte little-endian
// samples, 2 channels (from the WAV header)"; "no layout found" when there is none.
int RunDetect(const std::string& file, std::ostream& out, std::ostream& err);

}  // namespace zelvo
