// A rectangle of photosites, and its spelling on the command line.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/result.h"

namespace mirelva {

// x and y from the top-left corner.
struct Region {
  std::size_t x = 0;
  std::size_t y = 0;
  std::size_t width = 0;
  std::size_t height = 0;
};

// "X,Y,W,H" in photosites: four whole numbers, width and height above 0.
Result<Region> ParseRegion(std::string_view text);

}  // namespace mirelva
