// Histograms and per-channel statistics of processed samples, and their text
// for the viewer's copy and the command line's report.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

#include "view/value_counts.h"

namespace mirelva {

// Bin 0 holds the zeros; a value v > 0 with its top bit at bit e falls in
// bin 1 + 16e + the next four bits below the top one, 16 bins an octave.
inline constexpr std::size_t kLogBins = 1 + 16 * 16;
inline constexpr std::size_t kLinearBins = 256;  // value >> 8

std::size_t LogBin(std::uint16_t value);
// The smallest value that falls in log bin `bin` (0 for bin 0).
std::uint32_t LogBinStart(std::size_t bin);

struct ChannelHistogram {
  std::array<std::uint64_t, kLinearBins> linear{};
  std::array<std::uint64_t, kLogBins> log{};
  std::uint64_t count = 0;
  std::uint64_t zeros = 0;
  std::uint64_t clipped = 0;    // raw samples at or above clipLevel
  std::uint32_t clipLevel = 0;  // raw, in DN at `bits`
  unsigned bits = 16;           // the capture's depth
};

// R, Gr, Gb, B; clipped as `byChannel` counted it.
std::array<ChannelHistogram, 4> MakeHistograms(const ValueCounts& byChannel, unsigned bits);

struct ChannelStatistics {
  std::uint64_t count = 0;
  double mean = 0;
  double deviation = 0;  // standard deviation of the samples themselves
  std::int32_t min = 0;  // less a black level, below 0
  std::int32_t max = 0;
  double clippedPercent = 0;  // of the raw samples, at or above the clip level
};

// The channels' names in the order of their codes.
inline constexpr std::array<const char*, 4> kChannelNames = {"R", "Gr", "Gb", "B"};

// How the text and JSON give the values.
struct StatisticsUnits {
  // DN at the input's depth: a 10-bit sample of 64 is 64. Otherwise the
  // processed 16-bit values, where it is 4096.
  bool inputDepth = false;
  std::uint32_t black = 0;  // subtracted, in DN at the input's depth
};

struct RegionStatistics {
  Region region;
  unsigned bits = 16;
  std::array<ChannelStatistics, 4> channels;  // R, Gr, Gb, B: processed 16-bit values
  std::optional<double> greenRatio;           // Gr mean / Gb mean; none when Gb's is 0
  StatisticsUnits units;
  // The raw level, in DN at `bits`, at or above which a photosite counts as
  // clipped; none for statistics that were not measured.
  std::optional<std::uint32_t> clipLevel;
};

// `stats` with its values in its units: means and deviations exact, the
// minimum and maximum rounded down to whole units, the green ratio that of
// the means given.
RegionStatistics InUnits(const RegionStatistics& stats);
// "DN at 10 bits", "16-bit values", with ", black 64 subtracted" when it is.
std::string UnitsText(const RegionStatistics& stats);

RegionStatistics MakeStatistics(const ValueCounts& byChannel, unsigned bits, const Region& region);

// The smallest value at or below which at least `fraction` of the samples of
// the channels in `mask` (bit c for channel c) lie; 0 when there are none.
std::uint16_t ValueAtFraction(const ValueCounts& byChannel, unsigned mask, double fraction);

class Capture;

// The statistics of `region` of the capture, cut to its stored columns; the
// region in the result is the part measured. Its text is in DN at the
// capture's depth.
Result<RegionStatistics> MeasureRegion(const Capture& capture, const Region& region);

// "raw at 4095" for the depth's largest sample, "raw >= 4000" below it: the
// samples the clipped figures count.
std::string ClipLevelText(unsigned bits, std::uint32_t clipLevel);

// A few lines: the region, one line per channel, the green ratio.
std::string FormatStatisticsText(const std::string& path, const RegionStatistics& stats);

}  // namespace mirelva
