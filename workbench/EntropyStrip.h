// The order-0 entropy of a buffer window by window, for the strip that shows
// where in a file its structure is: window k holds bytes [k * window,
// (k + 1) * window), the last one what is left (3,907 windows of 4 KiB for
// 16,000,000 bytes). Each value is the entropy of that window's byte counts in
// bits per byte, 0 to 8, as the statistics compute it for a whole buffer.
// The windows are counted in parts on threads (core/Parallel); the call
// touches no shared state.
#pragma once

#include <cstddef>
#include <vector>

#include "core/CodecTypes.h"

namespace zelvo {

inline constexpr std::size_t kEntropyWindow = 4096;

// One value per window; empty for an empty buffer or a window of 0.
std::vector<float> WindowEntropies(ByteSpan bytes, std::size_t window = kEntropyWindow);

// The window that holds `offset` and the offset where window `index` starts.
inline std::size_t WindowOf(std::size_t offset, std::size_t window = kEntropyWindow) { return offset / window; }
inline std::size_t WindowStart(std::size_t index, std::size_t window = kEntropyWindow) { return index * window; }

// Where a transform helped: each Target window beside the Source bytes at the
// same relative position. Target window k, bytes [a, b) of a Target of Lt
// bytes, stands for Source bytes [a * Ls / Lt, b * Ls / Lt) of a Source of Ls
// bytes (at least one byte), so that a Target as long as its Source is compared
// window by window and a shorter or longer one by its share of the Source.
struct WindowChange {
  std::size_t sourceFrom = 0;  // the Source bytes [sourceFrom, sourceTo) the window stands for
  std::size_t sourceTo = 0;
  // Their entropy in bits per byte: the Source windows' values, each weighted
  // by the bytes it has in the range.
  double source = 0;
  double target = 0;  // the Target window's entropy in bits per byte
  // The order-0 bits per Source byte the window saves: source - target *
  // (b - a) / (sourceTo - sourceFrom). Above 0 where the transform helped, below
  // where it made the bytes dearer; for a Target as long as its Source, the
  // drop in entropy.
  double saved = 0;
};

// One change per Target window, from both buffers' window values (as
// WindowEntropies gives them, for buffers of the lengths given). Empty when
// either buffer is empty, the window is 0, or a list of values does not have
// one value per window of its length.
std::vector<WindowChange> WindowChanges(const std::vector<float>& sourceValues, std::size_t sourceLength,
                                        const std::vector<float>& targetValues, std::size_t targetLength,
                                        std::size_t window = kEntropyWindow);

}  // namespace zelvo
