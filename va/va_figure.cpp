/*
 * Computes the sharpness figure on 2x2 Bayer cells by summing thresholded green differences across
 * each inner cell of the selected windows.
 */
#include "va/va_figure.h"

#include <cstdlib>

namespace mirelva {
namespace {

std::uint32_t Term(std::uint16_t a, std::uint16_t b, std::uint32_t threshold) {
  // Widening to 32 bits before subtracting keeps the sign for abs; a difference under 256 shifts
  // to 0.
  const std::uint32_t term = static_cast<std::uint32_t>(std::abs(std::int32_t{a} - b)) >> 8;
  return term < threshold ? 0 : term;
}

}  // namespace

WindowSelection AllWindows(int gridSize) {
  // Entries beyond gridSize stay 0; gridSize must not exceed kMaxGrid.
  WindowSelection all{};
  for (int gx = 0; gx < gridSize; ++gx)
    for (int gy = 0; gy < gridSize; ++gy)
      all[gx][gy] = 1;
  return all;
}

std::int64_t ComputeVaFigure(const CellImage& image, int gridSize, const WindowSelection& selected,
                             std::uint32_t threshold) {
  std::int64_t sumH = 0;
  std::int64_t sumV = 0;
  ForEachInnerCell(image, gridSize, selected, [&](const auto& cells, std::size_t x, std::size_t y) {
    // The visitor skips border cells, so these four neighbours exist and share the window.
    const BayerCell& left = cells(y, x - 1);
    const BayerCell& right = cells(y, x + 1);
    const BayerCell& above = cells(y - 1, x);
    const BayerCell& below = cells(y + 1, x);
    sumH += Term(left.Gb, right.Gb, threshold) + Term(left.Gr, right.Gr, threshold);
    sumV += Term(above.Gb, below.Gb, threshold) + Term(above.Gr, below.Gr, threshold);
  });
  return sumH + sumV;
}

}  // namespace mirelva
