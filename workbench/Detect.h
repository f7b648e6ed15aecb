// Layout detection: guesses of how a file's bytes are arranged (element width,
// byte order, channels, rows, header length), for the transforms that take
// those as parameters, ranked by how much each one measurably helps.
//
// Two sources of guesses:
//  - the header of a common format, read directly: .npy, WAV, PGM/PPM (P5/P6),
//    BMP, uncompressed TIFF, FITS. Headers are untrusted bytes: every read is
//    bounds-checked, and a damaged or unsupported header gives no guess;
//  - measurement on a sample of the bytes after that header (or of the whole
//    file): the order-0 size of the residual of a delta of distance D (1..16)
//    elements, width 1, 2, 4 or 8, both byte orders, estimated by its bytes
//    and by its elements as numbers, against the entropy of the raw bytes;
//    rows of a grid where the element L places back (16..65536) predicts
//    better than its neighbours.
//
// Every guess, also one from a header, carries a score measured the same way;
// the report is ordered by it, except that a header's layouts stay ahead of
// measured guesses that do not clearly beat them. Only a sample is read (a
// few windows of the file), so the time does not grow with the file's length
// past the sample.
// Thread safety: DetectLayout touches no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/CodecTypes.h"
#include "workbench/Recipe.h"

namespace zelvo {

struct LayoutGuess {
  std::uint8_t width = 1;  // bytes per element: 1, 2, 4 or 8
  bool bigEndian = false;  // meaningful from width 2
  // Elements from one element to the one it is best predicted from (the
  // number of channels, or a record's length); 0: no prediction, the bytes are
  // only grouped by their position in an element.
  std::uint32_t distance = 1;
  std::uint32_t rowLength = 0;  // elements per row of a grid; 0: not a grid
  std::uint8_t predictor = 4;   // a grid's predictor (as StepParams::predictor)
  std::uint32_t headerLength = 0;
  // The share of the raw bytes' order-0 size that the guess's residual saves
  // on the sample, 0..1.
  double score = 0;
  bool fromHeader = false;
  // One line, e.g. "2-byte little-endian samples, rows of 403 (from the PGM header)".
  std::string reason;

  // The recipe step that applies the layout: grid for rows, delta for a
  // distance, transpose for grouping alone.
  RecipeStep Step() const;
  // The bytes of one record of the layout, counted from the header's end: a
  // grid's row, else an element times its distance (one element for a
  // distance of 0).
  std::size_t RecordBytes() const;
};

struct DetectReport {
  // The header's layouts first, each by score, unless a measured guess
  // passes them by kHeaderMargin; then the measured guesses, best score
  // first. Empty when nothing helps.
  std::vector<LayoutGuess> guesses;
};

// At most kMaxGuesses guesses, each from a header or with a score of at least
// kMinScore: below it a layout saves too little to be worth a step (a
// back-end's own modelling finds as much), and a sample's own noise, or the
// few regular fields of an executable, give such scores.
inline constexpr std::size_t kMaxGuesses = 8;
inline constexpr double kMinScore = 0.05;
// How far a measured guess's score must pass the header's best layout to be
// ranked ahead of it.
inline constexpr double kHeaderMargin = 0.05;

// An executable (IsExecutable) gets no guess at all: its code, tables of
// addresses and stubs give delta scores as high as a signal's (0.55 on a GL
// dispatch library), where a delta of the whole file makes it compress larger
// (60 to 130 % with xz); the branch converters are its transforms.
DetectReport DetectLayout(ByteSpan data);

// Whether `data` begins as an executable or object file does: ELF (7F 'E' 'L'
// 'F'), PE ('MZ' whose 32-bit offset at 3C points, within the data, to 'P' 'E'
// 0 0) or Mach-O (FEEDFACE or FEEDFACF, either byte order).
bool IsExecutable(ByteSpan data);

// The score of `guess` (its header length, width, byte order, distance or
// rows and predictor) on `data`, measured as DetectLayout measures a header's
// layout.
double MeasureLayout(ByteSpan data, const LayoutGuess& guess);

// The layout a format's header states (with the format's name in the reason),
// or nothing when the bytes begin with no header this unit reads or with a
// damaged one. The score is not set.
std::optional<LayoutGuess> ReadHeaderLayout(ByteSpan data);

}  // namespace zelvo
