// The VA sharpness figure: a thresholded sum of green gradients inside the
// grid windows the user selected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cells.h"

namespace mirelva {

inline constexpr int kMaxGrid = 16;

// [column][row]; a window counts when its entry is 1.
using WindowSelection = std::array<std::array<std::int32_t, kMaxGrid>, kMaxGrid>;

// Calls visit(cells, x, y) for every inner cell of every selected window:
// the window less a one-cell border, so that every neighbour of a visited
// cell lies inside the same window. Windows tile the top-left gridSize x
// gridSize windows' worth of cells; the cells left over belong to none.
template <typename Visit>
void ForEachInnerCell(const CellImage& image, int gridSize, const WindowSelection& selected,
                      Visit&& visit) {
  const auto cells = image.View();
  const std::size_t wx = cells.width / gridSize;
  const std::size_t wy = cells.height / gridSize;
  for (int gx = 0; gx < gridSize; ++gx) {
    for (int gy = 0; gy < gridSize; ++gy) {
      if (selected[gx][gy] != 1) continue;
      for (std::size_t y = gy * wy + 1; y + 1 < (gy + 1) * wy; ++y)
        for (std::size_t x = gx * wx + 1; x + 1 < (gx + 1) * wx; ++x)
          visit(cells, x, y);
    }
  }
}

// Every window of a grid selected.
WindowSelection AllWindows(int gridSize);

// Sums, over the inner cells of every selected window (the window less a
// one-cell border), the four green differences between opposite neighbours,
// each divided by 256 and dropped when below `threshold`. Red and blue play
// no part. The sum is kept in 64 bits, so it never wraps however large the
// image.
std::int64_t ComputeVaFigure(const CellImage& image, int gridSize, const WindowSelection& selected,
                             std::uint32_t threshold);

}  // namespace mirelva
