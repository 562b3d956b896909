// Statistics of many frames of one capture taken together, photosite by
// photosite: how much each photosite varies from frame to frame (temporal
// noise) and how much the photosites' means differ from one another
// (spatial noise, the fixed pattern), with the part of it that whole rows
// and whole columns share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/gamma_table.h"
#include "core/region.h"
#include "core/result.h"
#include "core/settings.h"
#include "view/statistics.h"

namespace mirelva {

struct TemporalChannel {
  std::string name;         // as the pattern's channels are named: "R", "Gr", ...
  std::uint64_t count = 0;  // photosites
  double mean = 0;          // of every sample of every frame
  // The root of the mean over the photosites of each one's variance over
  // the frames (N - 1).
  double temporal = 0;
  // The deviation over the photosites of their means over the frames, and
  // the deviations of that mean frame's row means and column means.
  double spatial = 0;
  double rows = 0;
  double columns = 0;
};

struct TemporalStatistics {
  Region region;  // the part measured
  std::uint64_t frames = 0;
  std::string units;
  std::vector<TemporalChannel> channels;
};

// The temporal statistics of `region` of frames [first, end) of the file
// at `settings.path` (two at least), each read with `settings` and
// processed as `stats` processes a frame: masters, then offset, gains and
// curve. The values are in `units`, exact rather than rounded to whole DN;
// the black level is taken off the mean only. The frames' warnings, once
// each, go to `warnings`.
Result<TemporalStatistics> MeasureTemporal(const RawSettings& settings, const FrameRange& frames,
                                           const GammaTable& table, Region region,
                                           const StatisticsUnits& units,
                                           std::vector<std::string>* warnings);

// A few lines: the region, frames and units, then one line per channel.
std::string FormatTemporalText(const std::string& path, const TemporalStatistics& stats);

}  // namespace mirelva
