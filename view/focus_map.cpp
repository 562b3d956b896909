#include "view/focus_map.h"

#include <algorithm>
#include <cassert>

#include "va/noise_threshold.h"
#include "va/va_figure.h"
#include "view/parallel.h"

namespace mirelva {

double FocusMap::Shade(int gx, int gy) const {
  const std::int64_t largest = *std::max_element(figures.begin(), figures.end());
  return largest > 0 ? static_cast<double>(At(gx, gy)) / static_cast<double>(largest) : 0;
}

FocusMap ComputeFocusMap(const CellImage& image, int gridSize, std::uint32_t threshold,
                         bool autoThreshold) {
  assert(gridSize == 8 || gridSize == 16);
  FocusMap map;
  map.gridSize = gridSize;
  map.windowWidth = image.cellWidth / gridSize;
  map.windowHeight = image.cellHeight / gridSize;
  map.figures.resize(static_cast<std::size_t>(gridSize) * gridSize);
  map.threshold = autoThreshold ? NoiseThreshold(image, gridSize) : threshold;
  // The report's own measure, asked about one window at a time; each window
  // is read by one call only, so the whole map costs one pass.
  ForEachStripe(map.figures.size(), 8, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t i = begin; i < end; ++i) {
      const int gx = static_cast<int>(i) % gridSize;
      const int gy = static_cast<int>(i) / gridSize;
      WindowSelection one{};
      one[gx][gy] = 1;
      map.figures[i] = ComputeVaFigure(image, gridSize, one, map.threshold);
    }
  });
  return map;
}

}  // namespace mirelva
