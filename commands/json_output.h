// The JSON lines the commands print for scripts: one object per file on one
// line, keys in a fixed order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/layout_guess.h"
#include "view/pattern_statistics.h"
#include "view/statistics.h"
#include "view/temporal_statistics.h"

namespace mirelva::commands {

// {"file", "bytes", "candidates": [{"width", "height", "depth", "packing",
// "msb", "endian", "header", "stride", "cfa", "score", "options"}, ...]},
// without the newline. The score carries the three decimals the plain lines
// print.
std::string GuessJson(const std::string& path, std::uint64_t bytes,
                      const std::vector<analysis::LayoutCandidate>& candidates);

// {"file", "error"}, without the newline: the line of a file that could not
// be guessed, so that a script reading one line per file keeps every file.
std::string GuessErrorJson(const std::string& path, const std::string& error);

// A file of a pooled guess whose own likeliest layout is not the pooled
// best: `own` is that layout's options, or why the file gave none.
struct Disagreement {
  std::string path;
  std::string own;
};

// One line for files guessed as one sensor mode: {"files", "candidates",
// "disagreeing": [{"file", "own"}]}.
std::string PooledGuessJson(const std::vector<std::string>& paths,
                            const std::vector<analysis::LayoutCandidate>& candidates,
                            const std::vector<Disagreement>& disagreeing);

// {"file", "region": {"x", "y", "width", "height"}, "channels": {"R", "Gr",
// "Gb", "B"}, "gr_gb_ratio"}, without the newline; each channel is {"count",
// "mean", "stddev", "min", "max", "clipped_percent"}. Means, deviations and
// percentages carry six significant digits, the ratio nine; the ratio is null
// when the Gb mean is 0. Measured statistics add "clip_level", the raw
// sample in DN at the input's depth from which a photosite counts as clipped.
// Values in DN at the input depth, or less a black level, add "units" saying
// so; the widened 16-bit values add nothing.
std::string StatisticsJson(const std::string& path, const RegionStatistics& stats);
// The statistics of any pattern as one line: its channels and, when
// measured, its positions, each by name.
std::string PatternStatisticsJson(const std::string& path, const PatternStatistics& stats);

// One line: the file, region, frames, units and each channel's temporal
// figures.
std::string TemporalStatisticsJson(const std::string& path, const TemporalStatistics& stats);

}  // namespace mirelva::commands
