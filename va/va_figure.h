// The VA sharpness figure: a thresholded sum of green gradients inside the
// grid windows the user selected.
#pragma once

#include <array>
#include <cstdint>

#include "core/cells.h"

namespace mirelva {

inline constexpr int kMaxGrid = 16;

// [column][row]; a window counts when its entry is 1.
using WindowSelection = std::array<std::array<std::int32_t, kMaxGrid>, kMaxGrid>;

// Sums, over the inner cells of every selected window (the window less a
// one-cell border), the four green differences between opposite neighbours,
// each divided by 256 and dropped when below `threshold`. Red and blue play
// no part. The sum is kept in 64 bits, so it never wraps however large the
// image.
std::int64_t ComputeVaFigure(const CellImage& image, int gridSize, const WindowSelection& selected,
                             std::uint32_t threshold);

}  // namespace mirelva
