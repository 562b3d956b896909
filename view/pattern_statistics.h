// Statistics of a region of a capture in any colour filter pattern, by
// channel and by position of the tile: the table that shows an unknown
// pattern, as each position's mean follows the colour over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/array2d.h"
#include "core/pattern.h"
#include "core/region.h"
#include "view/statistics.h"

namespace mirelva {

struct GroupStatistics {
  std::string name;  // a channel ("Gr"), or a position "ROW,COLUMN LETTER" ("1,0 I")
  std::uint64_t count = 0;
  double mean = 0;
  double deviation = 0;  // of the samples themselves
  std::int64_t min = 0;
  std::int64_t max = 0;
};

struct PatternStatistics {
  Region region;  // the part measured
  std::string units;
  std::vector<GroupStatistics> channels;
  std::vector<GroupStatistics> positions;  // row-major; empty unless asked for
};

// The statistics of `region` of a processed plane, cut to `width` x `height`
// stored photosites, in `units` for samples of `bits` bits.
PatternStatistics MeasurePattern(Array2DRef<const std::uint16_t> plane, std::size_t width,
                                 std::size_t height, const Pattern& pattern, Region region,
                                 unsigned bits, const StatisticsUnits& units, bool positions);

// A few lines: the region and units, then one line per channel and, when
// measured, one per position.
std::string FormatPatternText(const std::string& path, const PatternStatistics& stats);

}  // namespace mirelva
