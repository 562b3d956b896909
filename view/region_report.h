// The viewer's region panel: the statistics of a region by channel, then by
// position of the colour filter tile, whose means show an unknown pattern
// (an RGB-IR tile's infrared positions stand apart from the greens beside
// them).
#pragma once

#include <string>

#include "core/region.h"
#include "core/result.h"
#include "view/capture.h"
#include "view/pattern_statistics.h"

namespace mirelva {

// The processed photosites of `region` of the capture, cut to its stored
// columns, by channel and tile position, in DN at the capture's depth.
Result<PatternStatistics> MeasureRegionPattern(const Capture& capture, const Region& region);

// One row per group under a header, the columns aligned for a fixed font:
// "position  count  mean  stddev  min  max".
std::string FormatGroupTable(const std::string& heading,
                             const std::vector<GroupStatistics>& groups);

struct RegionReport {
  Region region;  // the part measured
  std::string text;
};

// The panel's text for `region`, the file named `name`: a Bayer order's
// channel statistics with their clipping and green ratio (its positions are
// its channels); any other pattern's by its own channels, then by position.
Result<RegionReport> ReportRegion(const Capture& capture, const Region& region,
                                  const std::string& name);

}  // namespace mirelva
