/*
 * Measures sharpness and noise on the green photosites of a pattern's mosaic. GreenCellOf reduces
 * the tile to its smallest repeating green layout, and ComputeVaFigure and NoiseThreshold then
 * read the plane through that cell. Both visit the inner cells of the grid windows and fetch
 * samples through Greens, keeping nothing between calls. The threshold NoiseThreshold returns is
 * in the units of Term, so it can go straight into ComputeVaFigure.
 */
#include "va/green_grid.h"

#include <algorithm>
#include <cstdlib>

#include "va/noise_threshold.h"

namespace mirelva {
namespace {

bool IsGreen(const Pattern& pattern, std::size_t row, std::size_t column) {
  // Indices wrap at the tile's edges, which lets GreensRepeat look one step past the tile.
  return IsMonochrome(pattern) || pattern.At(row % pattern.height, column % pattern.width) == 'G';
}

// Whether the greens of `pattern` repeat every `width` x `height` photosites.
bool GreensRepeat(const Pattern& pattern, std::size_t width, std::size_t height) {
  for (std::size_t y = 0; y < pattern.height; ++y)
    for (std::size_t x = 0; x < pattern.width; ++x)
      if (IsGreen(pattern, y, x) != IsGreen(pattern, y + height, x) ||
          IsGreen(pattern, y, x) != IsGreen(pattern, y, x + width))
        return false;
  return true;
}

std::uint32_t Term(std::uint16_t a, std::uint16_t b, std::uint32_t threshold) {
  const std::uint32_t term = static_cast<std::uint32_t>(std::abs(std::int32_t{a} - b)) >> 8;
  // For a = 1000 and b = 3000 the term is 2000 >> 8 = 7, kept at threshold 7 and 0 at threshold 8.
  return term < threshold ? 0 : term;
}

// The sample of green `g` of cell (cx, cy).
struct Greens {
  Array2DRef<const std::uint16_t> plane;
  // Held by reference: the cell must outlive this reader.
  const GreenCell& cell;
  std::uint16_t operator()(std::size_t cx, std::size_t cy, std::uint8_t g) const {
    // On a 4x4 cell, g = 6 is row 1, column 2, so cell (3, 2) reads plane row 9, column 14.
    return plane(cy * cell.height + g / cell.width, cx * cell.width + g % cell.width);
  }
};

// Calls visit(x, y) for every inner cell of every selected window, as
// ForEachInnerCell does on 2x2 cells.
template <typename Visit>
void ForEachInnerGreenCell(Array2DRef<const std::uint16_t> plane, const GreenCell& cell,
                           int gridSize, const WindowSelection& selected, Visit&& visit) {
  const std::size_t wx = plane.width / cell.width / gridSize;
  const std::size_t wy = plane.height / cell.height / gridSize;
  for (int gx = 0; gx < gridSize; ++gx)
    for (int gy = 0; gy < gridSize; ++gy) {
      if (selected[gx][gy] != 1) continue;
      // With windows 10 cells wide, gx = 1 visits x = 11 to 18. A window under three cells wide or
      // high is never visited.
      for (std::size_t y = gy * wy + 1; y + 1 < (gy + 1) * wy; ++y)
        for (std::size_t x = gx * wx + 1; x + 1 < (gx + 1) * wx; ++x)
          visit(x, y);
    }
}

}  // namespace

Result<GreenCell> GreenCellOf(const Pattern& pattern) {
  if (!IsMonochrome(pattern) && TypedForm(pattern).find('G') == std::string::npos)
    return Error{"the pattern " + PatternName(pattern) + " has no green photosites to measure"};
  // The whole tile stands unless a smaller area repeats: the 4x4 RGB-IR tile BGRG/GIGI/RGBG/GIGI
  // shrinks to 2x2 with greens {1, 2}.
  GreenCell cell{pattern.width, pattern.height, {}};
  for (std::size_t h = 1; h <= pattern.height; ++h)
    for (std::size_t w = 1; w <= pattern.width; ++w)
      if (pattern.width % w == 0 && pattern.height % h == 0 && w * h < cell.width * cell.height &&
          GreensRepeat(pattern, w, h))
        cell.width = w, cell.height = h;
  for (std::size_t y = 0; y < cell.height; ++y)
    for (std::size_t x = 0; x < cell.width; ++x)
      if (IsGreen(pattern, y, x))
        cell.greens.push_back(static_cast<std::uint8_t>(y * cell.width + x));
  return cell;
}

std::int64_t ComputeVaFigure(Array2DRef<const std::uint16_t> plane, const GreenCell& cell,
                             int gridSize, const WindowSelection& selected,
                             std::uint32_t threshold) {
  const Greens green{plane, cell};
  std::int64_t sum = 0;
  ForEachInnerGreenCell(plane, cell, gridSize, selected, [&](std::size_t x, std::size_t y) {
    for (std::uint8_t g : cell.greens)
      sum += Term(green(x - 1, y, g), green(x + 1, y, g), threshold) +
             Term(green(x, y - 1, g), green(x, y + 1, g), threshold);
  });
  return sum;
}

std::uint32_t NoiseThreshold(Array2DRef<const std::uint16_t> plane, const GreenCell& cell,
                             int gridSize) {
  GreenCell split = cell;
  if (split.greens.size() < 2) {
    // One green a cell: the cell doubled each way holds it four times.
    split = {2 * cell.width, 2 * cell.height, {}};
    // Each position folds back onto the original cell. Monochrome's greens {0} become {0, 1, 2,
    // 3}, and the split then reads 0 and 1.
    for (std::size_t y = 0; y < split.height; ++y)
      for (std::size_t x = 0; x < split.width; ++x)
        if (std::find(cell.greens.begin(), cell.greens.end(),
                      (y % cell.height) * cell.width + x % cell.width) != cell.greens.end())
          split.greens.push_back(static_cast<std::uint8_t>(y * split.width + x));
  }
  const Greens green{plane, split};
  const auto Split = [&](std::size_t x, std::size_t y) {
    return int{green(x, y, split.greens[0])} - int{green(x, y, split.greens[1])};
  };
  SplitHistogram histogram;
  const auto count = [&](int difference) {
    // Two splits can differ by up to 131070, past the table's last index.
    ++histogram.counts[std::min(std::abs(difference), 65535)];
    ++histogram.total;
  };
  ForEachInnerGreenCell(plane, split, gridSize, AllWindows(gridSize),
                        [&](std::size_t x, std::size_t y) {
                          const int here = Split(x, y);
                          // Looking only right and below counts each pair of neighbours once.
                          count(here - Split(x + 1, y));
                          count(here - Split(x, y + 1));
                        });
  // A median of 300 gives a sigma of about 222 and a limit of about 1258; divided by 256 and
  // rounded up, the threshold is 5.
  return ThresholdForNoise(GreenNoiseSigma(MedianSize(histogram)));
}

}  // namespace mirelva
