#include "workbench/Detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "workbench/DetectHeaders.h"

namespace zelvo {
namespace {

// The sample: a few windows spread over the bytes. Screening measures every
// candidate on the small one, the best few and the grids on the large one.
constexpr std::size_t kScreenWindows = 4, kScreenWindowBytes = 16 * 1024;
constexpr std::size_t kRefineWindows = 8, kRefineWindowBytes = 32 * 1024;
constexpr std::uint32_t kMaxDistance = 16;
constexpr std::uint32_t kMinRow = 16, kMaxRow = 65536;
constexpr std::size_t kRefined = 6;

// What one layout's residual counts on the sample: its bytes by their
// position in an element, and its elements as numbers (how many have each bit
// length, and the sum of those lengths).
struct Tally {
  std::array<std::array<std::uint32_t, 256>, 8> lanes{};
  std::array<std::uint32_t, 65> lengths{};
  std::uint64_t lengthSum = 0;
};

// Windows of `size` bytes spread evenly over `body`, each starting at a
// multiple of 8 bytes into it, or the whole body when it is not much longer.
std::vector<ByteSpan> Windows(ByteSpan body, std::size_t count, std::size_t size) {
  if (body.size() <= count * size) return {body};
  std::vector<ByteSpan> windows;
  const std::size_t step = (body.size() - size) / (count - 1);
  for (std::size_t i = 0; i < count; ++i)
    windows.push_back(body.subspan(std::min(i * step, body.size() - size) & ~std::size_t{7}, size));
  return windows;
}

template <int W, bool BE>
std::uint64_t Load(const std::uint8_t* p) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, W);
  if constexpr (BE) v = __builtin_bswap64(v) >> (64 - 8 * W);
  return v;
}

// A residual of W bytes is counted as bytes and, for a prediction, as a
// signed number: its bit length is that of its zigzag form (0, -1, 1, -2, ...
// give 0, 1, 2, 2, ...).
template <int W, bool BE, bool Number = true>
void Count(Tally& t, std::uint64_t residual) {
  for (int k = 0; k < W; ++k) {
    const int shift = BE ? 8 * (W - 1 - k) : 8 * k;
    ++t.lanes[k][(residual >> shift) & 0xFF];
  }
  if constexpr (Number) {
    const auto s = static_cast<std::int64_t>(residual << (64 - 8 * W)) >> (64 - 8 * W);
    const std::uint64_t zigzag = (static_cast<std::uint64_t>(s) << 1) ^ static_cast<std::uint64_t>(s >> 63);
    const int length = zigzag == 0 ? 0 : 64 - __builtin_clzll(zigzag);
    ++t.lengths[length];
    t.lengthSum += static_cast<std::uint64_t>(length);
  }
}

constexpr std::uint64_t Mask(int w) { return w == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * w)) - 1; }

// The grid predictors, on element values modulo 2^(8W).
std::uint64_t Predict(std::uint8_t predictor, std::uint64_t left, std::uint64_t up, std::uint64_t upLeft,
                      std::uint64_t mask) {
  switch (predictor) {
    case 0:
      return left;
    case 1:
      return up;
    case 2:
      return (left + up) / 2;
    case 3: {
      const std::int64_t p = static_cast<std::int64_t>(left + up) - static_cast<std::int64_t>(upLeft);
      const std::int64_t pa = std::llabs(p - static_cast<std::int64_t>(left));
      const std::int64_t pb = std::llabs(p - static_cast<std::int64_t>(up));
      const std::int64_t pc = std::llabs(p - static_cast<std::int64_t>(upLeft));
      return pa <= pb && pa <= pc ? left : (pb <= pc ? up : upLeft);
    }
    default:
      return (left + up - upLeft) & mask;
  }
}

// The residual bytes of a layout over one window, counted by their position
// in an element. Delta of `distance` elements (0: the raw elements), or a grid.
template <int W, bool BE>
void CountResiduals(ByteSpan window, const LayoutGuess& g, Tally& t) {
  const std::size_t n = window.size() / W;
  const std::uint8_t* p = window.data();
  constexpr std::uint64_t mask = Mask(W);
  if (g.rowLength > 0) {
    const std::size_t row = g.rowLength;
    for (std::size_t i = row + 1; i < n; ++i) {
      const std::uint64_t x = Load<W, BE>(p + i * W);
      const std::uint64_t pred = Predict(g.predictor, Load<W, BE>(p + (i - 1) * W), Load<W, BE>(p + (i - row) * W),
                                         Load<W, BE>(p + (i - row - 1) * W), mask);
      Count<W, BE>(t, (x - pred) & mask);
    }
    return;
  }
  const std::size_t d = g.distance;
  if (d == 0) {
    for (std::size_t i = 0; i < n; ++i) Count<W, BE, false>(t, Load<W, BE>(p + i * W));
    return;
  }
  for (std::size_t i = d; i < n; ++i) Count<W, BE>(t, (Load<W, BE>(p + i * W) - Load<W, BE>(p + (i - d) * W)) & mask);
}

template <std::size_t N>
double Entropy(const std::array<std::uint32_t, N>& counts) {
  double total = 0, sum = 0;
  for (const std::uint32_t c : counts) {
    total += c;
    if (c > 0) sum += c * std::log2(static_cast<double>(c));
  }
  if (total == 0) return 0;
  // Miller and Madow's correction: a small sample's counts look less spread
  // than the source, which would favour wide elements (fewer bytes per lane).
  // Then the cost of the model, half the bits of a count for each symbol seen:
  // a few hundred bytes spread over eight lanes look ordered by their sparse
  // counts alone, and a coder would have to send those counts.
  const auto used =
      static_cast<double>(std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c > 0; }));
  return std::log2(total) - sum / total + (used - 1) / (2 * total * std::log(2.0)) +
         (used - 1) * std::log2(total) / (2 * total);
}

// Bits per byte of the layout's residual on the windows. Grouping bytes alone
// (distance 0) is measured by its bytes; a prediction by the mean of two
// estimates of its residual's order-0 size:
//  - bytes: the mean over the positions in an element of each position's
//    order-0 entropy. It cannot tell byte orders apart: under the wrong order
//    a smooth signal's residual has the same bytes, in swapped positions;
//  - numbers: each element coded as its bit length (order-0 entropy of the
//    lengths) and then the bits below its leading one. It sees the element as
//    a number: the residual of a smooth signal read in the wrong byte order,
//    or as one element of two samples, is a large number.
double Cost(const std::vector<ByteSpan>& windows, const LayoutGuess& g) {
  Tally t;
  for (const ByteSpan w : windows) {
    const bool be = g.bigEndian;
    switch (g.width) {
      case 1:
        CountResiduals<1, false>(w, g, t);
        break;
      case 2:
        be ? CountResiduals<2, true>(w, g, t) : CountResiduals<2, false>(w, g, t);
        break;
      case 4:
        be ? CountResiduals<4, true>(w, g, t) : CountResiduals<4, false>(w, g, t);
        break;
      default:
        be ? CountResiduals<8, true>(w, g, t) : CountResiduals<8, false>(w, g, t);
        break;
    }
  }
  double bytes = 0;
  for (int k = 0; k < g.width; ++k) bytes += Entropy(t.lanes[k]);
  bytes /= g.width;
  std::uint64_t elements = 0;
  for (const std::uint32_t c : t.lengths) elements += c;
  if (elements == 0) return bytes;
  const std::uint64_t belowLeadingOne = t.lengthSum - (elements - t.lengths[0]);
  const double numbers =
      (Entropy(t.lengths) + static_cast<double>(belowLeadingOne) / static_cast<double>(elements)) / g.width;
  return (bytes + numbers) / 2;
}

double Score(double baseline, double cost) {
  return baseline > 0 ? std::clamp((baseline - cost) / baseline, 0.0, 1.0) : 0;
}

// Element values of a stretch, as unsigned numbers of 8W bits.
std::vector<std::uint32_t> Elements(ByteSpan bytes, int width, bool bigEndian) {
  std::vector<std::uint32_t> values(bytes.size() / width);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t v = 0;
    for (int k = 0; k < width; ++k) {
      const int shift = bigEndian ? 8 * (width - 1 - k) : 8 * k;
      v |= static_cast<std::uint32_t>(bytes[i * width + k]) << shift;
    }
    values[i] = v;
  }
  return values;
}

// The row length whose vertical difference beats the horizontal one most
// clearly, or 0. Differences are taken modulo 2^(8W) as signed numbers and
// capped, so that a few wild values do not decide; the shortest of the lags
// close to the best is the row (its multiples predict as well).
std::uint32_t FindRow(ByteSpan body, int width, bool bigEndian, std::uint32_t distance) {
  constexpr std::size_t kPositions = 256, kStride = 61;
  const std::size_t elements = body.size() / width;
  if (elements < 4 * kMinRow) return 0;
  const std::size_t maxRow = std::min<std::size_t>(kMaxRow, elements / 3);
  if (maxRow <= kMinRow) return 0;
  const std::size_t span = std::min(elements, maxRow + kPositions * kStride);
  const std::size_t start = (elements - span) / 2 * width;
  const std::vector<std::uint32_t> x = Elements(body.subspan(start, span * width), width, bigEndian);
  const int shift = 32 - 8 * width;
  static constexpr std::uint32_t kCap = 1u << 16;
  auto difference = [shift](std::uint32_t a, std::uint32_t b) {
    const std::int32_t d = static_cast<std::int32_t>((a - b) << shift) >> shift;
    return std::min(static_cast<std::uint32_t>(d < 0 ? -static_cast<std::int64_t>(d) : d), kCap);
  };
  // byLag[m] is the sum for lag maxRow - m.
  std::vector<std::uint32_t> byLag(maxRow - kMinRow + 1, 0);
  std::uint64_t horizontal = 0;
  std::size_t positions = 0;
  for (std::size_t i = maxRow + 1; i < x.size(); i += kStride, ++positions) {
    const std::uint32_t xi = x[i];
    const std::uint32_t* back = x.data() + (i - maxRow);
    for (std::size_t m = 0; m < byLag.size(); ++m) byLag[m] += difference(xi, back[m]);
    horizontal += difference(xi, x[i - std::max<std::uint32_t>(distance, 1)]);
  }
  if (positions == 0) return 0;
  const auto best = std::min_element(byLag.begin(), byLag.end());
  if (static_cast<double>(*best) >= 0.8 * static_cast<double>(horizontal)) return 0;
  const double near = static_cast<double>(*best) * 1.15 + static_cast<double>(positions);
  for (std::size_t m = byLag.size(); m-- > 0;)
    if (static_cast<double>(byLag[m]) <= near) return static_cast<std::uint32_t>(maxRow - m);
  return 0;
}

bool SameLayout(const LayoutGuess& a, const LayoutGuess& b) {
  return a.width == b.width && a.bigEndian == b.bigEndian && a.rowLength == b.rowLength &&
         (a.rowLength > 0 ? a.predictor == b.predictor : a.distance == b.distance);
}

// The grid guess of a layout with rows, with the predictor that measures best.
LayoutGuess BestGrid(const std::vector<ByteSpan>& windows, LayoutGuess g, double baseline) {
  double bestCost = 1e9;
  std::uint8_t best = 4;
  for (std::uint8_t p : {std::uint8_t{4}, std::uint8_t{1}, std::uint8_t{3}, std::uint8_t{2}}) {
    g.predictor = p;
    const double c = Cost(windows, g);
    if (c < bestCost - 1e-9) {
      bestCost = c;
      best = p;
    }
  }
  g.predictor = best;
  g.score = Score(baseline, bestCost);
  return g;
}

// Best first; scores within a thousandth count as equal and keep their order,
// which puts the simpler layout (the smaller width and distance, the header's) first.
void SortByScore(std::vector<LayoutGuess>& guesses) {
  std::stable_sort(guesses.begin(), guesses.end(), [](const LayoutGuess& a, const LayoutGuess& b) {
    return std::lround(a.score * 1000) > std::lround(b.score * 1000);
  });
}

// A format's header is strong evidence: a measured guess goes ahead of the
// header's layouts only when it scores kHeaderMargin above the best of them,
// and its reason says by how much. In a WAV file rows are only a period of the sound: a
// measured grid is kept only when it beats every delta by the same margin.
// The guesses come sorted by score.
void RankAgainstHeader(std::vector<LayoutGuess>& guesses, const std::string& format) {
  double fromHeader = 0, noGrid = 0;
  for (const LayoutGuess& g : guesses) {
    if (g.fromHeader) fromHeader = std::max(fromHeader, g.score);
    if (g.rowLength == 0) noGrid = std::max(noGrid, g.score);
  }
  if (format == "WAV")
    std::erase_if(guesses, [&](const LayoutGuess& g) {
      return !g.fromHeader && g.rowLength > 0 && g.score < noGrid + kHeaderMargin;
    });
  // Ahead of the header's layouts or not, by score from the earlier sort.
  const auto ahead = [&](const LayoutGuess& g) { return !g.fromHeader && g.score >= fromHeader + kHeaderMargin; };
  for (LayoutGuess& g : guesses)
    if (ahead(g)) {
      char above[16];
      std::snprintf(above, sizeof above, "%.2f", g.score - fromHeader);
      g.reason = DescribeLayout(g, "measured, " + std::string(above) + " above the " + format + " header's layout");
    }
  const auto headerStart = std::stable_partition(guesses.begin(), guesses.end(), ahead);
  std::stable_partition(headerStart, guesses.end(), [](const LayoutGuess& g) { return g.fromHeader; });
}

}  // namespace

RecipeStep LayoutGuess::Step() const {
  RecipeStep step;
  StepParams& p = step.params;
  p.width = width;
  p.bigEndian = width > 1 && bigEndian ? 1 : 0;
  p.headerLength = headerLength;
  if (rowLength > 0 && width <= 4) {
    step.method = "grid";
    p.rowLength = rowLength;
    p.predictor = predictor;
  } else if (distance == 0) {
    step.method = "transpose";
    p.bigEndian = 0;
  } else {
    step.method = "delta";
    p.distance = distance;
  }
  return step;
}

std::size_t LayoutGuess::RecordBytes() const {
  const std::size_t elements = rowLength > 0 ? rowLength : std::max<std::uint32_t>(distance, 1);
  return elements * width;
}

double MeasureLayout(ByteSpan data, const LayoutGuess& guess) {
  const ByteSpan body = data.subspan(std::min<std::size_t>(guess.headerLength, data.size()));
  if (body.size() < 16) return 0;
  const std::vector<ByteSpan> refine = Windows(body, kRefineWindows, kRefineWindowBytes);
  LayoutGuess raw;
  raw.distance = 0;
  LayoutGuess g = guess;
  if (g.rowLength > 0 && g.width > 4) g.rowLength = 0;
  return Score(Cost(refine, raw), Cost(refine, g));
}

DetectReport DetectLayout(ByteSpan data) {
  DetectReport report;
  if (IsExecutable(data)) return report;
  const std::optional<HeaderLayout> header = ReadHeader(data);
  const std::uint32_t headerLength = header ? header->layout.headerLength : 0;
  const ByteSpan body = data.subspan(std::min<std::size_t>(headerLength, data.size()));
  if (body.size() < 16) {
    if (header) report.guesses.push_back(header->layout);
    return report;
  }
  const std::vector<ByteSpan> screen = Windows(body, kScreenWindows, kScreenWindowBytes);
  const std::vector<ByteSpan> refine = Windows(body, kRefineWindows, kRefineWindowBytes);
  LayoutGuess raw;
  raw.distance = 0;
  const double screenBaseline = Cost(screen, raw);
  const double baseline = Cost(refine, raw);

  std::vector<LayoutGuess> guesses;
  if (header) {
    LayoutGuess g = header->layout;
    const std::string source = "from the " + header->format + " header";
    if (g.rowLength > 0 && g.width <= 4) {
      LayoutGuess grid = BestGrid(refine, g, baseline);
      grid.reason = DescribeLayout(grid, source);
      guesses.push_back(grid);
      g.rowLength = 0;
    }
    g.score = Score(baseline, Cost(refine, g));
    g.reason = DescribeLayout(g, source);
    guesses.push_back(g);
  }

  // Every width, byte order and distance on the small sample; the best few again on the large one.
  std::vector<LayoutGuess> screened;
  for (const std::uint8_t width : {1, 2, 4, 8})
    for (const bool bigEndian : {false, true}) {
      if (width == 1 && bigEndian) continue;
      for (std::uint32_t d = width == 1 ? 1 : 0; d <= kMaxDistance; ++d) {
        if (d == 0 && bigEndian) continue;  // grouping bytes by position knows no byte order
        LayoutGuess g;
        g.width = width;
        g.bigEndian = bigEndian;
        g.distance = d;
        g.headerLength = headerLength;
        g.score = Score(screenBaseline, Cost(screen, g));
        if (g.score >= kMinScore) screened.push_back(g);
      }
    }
  // A multiple of a distance that scores about as well is that distance again.
  const auto multiple = [&](const LayoutGuess& g) {
    return std::any_of(screened.begin(), screened.end(), [&](const LayoutGuess& h) {
      return h.width == g.width && h.bigEndian == g.bigEndian && h.distance > 0 && h.distance < g.distance &&
             g.distance % h.distance == 0 && h.score >= g.score - 0.01;
    });
  };
  std::vector<LayoutGuess> kept;
  for (const LayoutGuess& g : screened)
    if (!multiple(g)) kept.push_back(g);
  SortByScore(kept);
  std::vector<LayoutGuess> measured;
  for (LayoutGuess& g : kept) {
    if (measured.size() == kRefined) break;
    g.score = Score(baseline, Cost(refine, g));
    g.reason = DescribeLayout(g, "measured");
    measured.push_back(g);
  }
  if (!measured.empty() && measured.front().width <= 4 && measured.front().distance > 0) {
    LayoutGuess g = measured.front();
    g.rowLength = FindRow(body, g.width, g.bigEndian, g.distance);
    if (g.rowLength > 0) {
      const std::vector<ByteSpan> rows = Windows(
          body, kScreenWindows, std::max<std::size_t>(kRefineWindowBytes, std::size_t{g.rowLength} * g.width * 4));
      LayoutGuess grid = BestGrid(rows, g, Cost(rows, raw));
      grid.reason = DescribeLayout(grid, "measured");
      measured.push_back(grid);
    }
  }
  for (const LayoutGuess& g : measured)
    if (g.score >= kMinScore &&
        std::none_of(guesses.begin(), guesses.end(), [&](const LayoutGuess& h) { return SameLayout(g, h); }))
      guesses.push_back(g);
  SortByScore(guesses);
  if (header) RankAgainstHeader(guesses, header->format);
  if (guesses.size() > kMaxGuesses) guesses.resize(kMaxGuesses);
  report.guesses = std::move(guesses);
  return report;
}

}  // namespace zelvo
