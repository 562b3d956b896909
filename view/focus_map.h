// The sharpness measure window by window: the figure each grid window alone
// would give in the sharpness report.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cells.h"
#include "view/value_counts.h"

namespace mirelva {

struct FocusMap {
  int gridSize = 8;
  std::size_t windowWidth = 0;        // cells
  std::size_t windowHeight = 0;       // cells
  std::uint32_t threshold = 0;        // the one the figures were measured with
  std::vector<std::int64_t> figures;  // row-major: figures[gy * gridSize + gx]

  std::int64_t At(int gx, int gy) const { return figures[gy * gridSize + gx]; }
  // A window's figure as a fraction of the largest, for its shading.
  double Shade(int gx, int gy) const;
  // The photosites a window covers.
  Region WindowRegion(int gx, int gy) const {
    return {2 * gx * windowWidth, 2 * gy * windowHeight, 2 * windowWidth, 2 * windowHeight};
  }
};

// `gridSize` 8 or 16; windows as the sharpness report cuts them, measured
// with `threshold`, or with `autoThreshold` with the one the capture's own
// noise sets, which the report would use for any of them.
FocusMap ComputeFocusMap(const CellImage& image, int gridSize, std::uint32_t threshold,
                         bool autoThreshold = false);

}  // namespace mirelva
