// The sharpness figure and its noise threshold on the green photosites of
// any colour filter pattern.
//
// On a 2x2 Bayer order the figure compares each green of a cell with the
// green of the same kind (Gr with Gr, Gb with Gb) in the cells left and
// right, above and below: greens two photosites apart on a regular grid. Any
// pattern is read the same way through its green cell: the smallest
// rectangle of whole divisors of the tile's sides in which the greens lie
// the same way in every copy. Each green of the cell is one kind, compared
// with the same green of the neighbouring cells, and windows tile the grid
// of cells as they tile the 2x2 cells. A 2x2 Bayer order's green cell is its
// 2x2 cell, so this figure is the Bayer one. Further:
// - RGB-IR (BGRG/GIGI/RGBG/GIGI): its greens lie as a Bayer order's do, a
//   checkerboard, so its green cell is 2x2 with two greens, and the figure
//   is measured as on a Bayer order, infrared photosites in the place of red
//   and blue;
// - Quad Bayer: the greens are two 2x2 blocks of the 4x4 tile that repeat
//   only with it, so the green cell is the tile, with eight greens, each
//   compared with the same photosite of the tiles four photosites away;
// - monochrome: every photosite is green, the cell is one photosite and each
//   is compared with its neighbours one photosite away.
// A pattern without green has no figure.
//
// The noise threshold takes the split between the first two greens of the
// cell (row-major), the two greens of a Bayer cell; a cell of one green is
// doubled each way first, so that a monochrome sensor's split is between
// side-by-side photosites of a 2x2 cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/array2d.h"
#include "core/pattern.h"
#include "core/result.h"
#include "va/va_figure.h"

namespace mirelva {

struct GreenCell {
  std::size_t width = 1;
  std::size_t height = 1;
  std::vector<std::uint8_t> greens;  // positions in the cell, row-major, rising
};

// The green cell of `pattern`, or why the pattern has no figure.
Result<GreenCell> GreenCellOf(const Pattern& pattern);

// The figure of ComputeVaFigure (va/va_figure.h) over a plane of processed
// photosites.
std::int64_t ComputeVaFigure(Array2DRef<const std::uint16_t> plane, const GreenCell& cell,
                             int gridSize, const WindowSelection& selected,
                             std::uint32_t threshold);

// The threshold `--threshold auto` sets (va/noise_threshold.h) for the plane.
std::uint32_t NoiseThreshold(Array2DRef<const std::uint16_t> plane, const GreenCell& cell,
                             int gridSize);

}  // namespace mirelva
