/*
 * Measures the samples of a region by their place in a repeating filter pattern and writes the
 * figures as text. MeasurePattern reads the region once into one Sums per tile position, then
 * builds each channel by merging the positions that belong to it, so channels and positions come
 * from the same pass. FormatPatternText prints the channels, then the positions if there are some.
 */
#include "view/pattern_statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace mirelva {
namespace {

struct Sums {
  std::uint64_t count = 0;
  double sum = 0;
  double squares = 0;
  std::int64_t min = std::numeric_limits<std::int64_t>::max();
  std::int64_t max = std::numeric_limits<std::int64_t>::min();

  void Add(std::int64_t v) {
    ++count;
    sum += static_cast<double>(v);
    squares += static_cast<double>(v) * static_cast<double>(v);
    min = std::min(min, v);
    max = std::max(max, v);
  }
  // Merging an empty Sums changes nothing, since its reversed extremes lose every comparison.
  void Add(const Sums& other) {
    count += other.count;
    sum += other.sum;
    squares += other.squares;
    min = std::min(min, other.min);
    max = std::max(max, other.max);
  }
  GroupStatistics Named(std::string name) const {
    GroupStatistics s{std::move(name)};
    s.count = count;
    // Returning here avoids a division by zero and keeps the reversed starting extremes out of the
    // result.
    if (count == 0) return s;
    s.mean = sum / static_cast<double>(count);
    s.deviation = std::sqrt(std::max(0.0, squares / static_cast<double>(count) - s.mean * s.mean));
    s.min = min;
    s.max = max;
    return s;
  }
};

std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Line(const GroupStatistics& s) {
  return s.name + "  " + std::to_string(s.count) + "  " + Number("%.3f", s.mean) + "  " +
         Number("%.3f", s.deviation) + "  " + std::to_string(s.min) + "  " + std::to_string(s.max) +
         "\n";
}

}  // namespace

PatternStatistics MeasurePattern(Array2DRef<const std::uint16_t> plane, std::size_t width,
                                 std::size_t height, const Pattern& pattern, Region region,
                                 unsigned bits, const StatisticsUnits& units, bool positions) {
  // The origin is cut first so the unsigned subtractions below cannot wrap. A region outside the
  // image becomes empty, and its groups come back with a count of 0, not an error.
  region.x = std::min(region.x, width);
  region.y = std::min(region.y, height);
  region.width = std::min(region.width, width - region.x);
  region.height = std::min(region.height, height - region.y);
  // Each sample as the units give it: DN at the input's depth or the 16-bit
  // value, less the black level in the same units.
  const unsigned shift = units.inputDepth ? 16 - bits : 0;
  // The black level is given at the input's depth, so it is scaled up only when samples stay
  // 16-bit. At 12 bits with black 256, a stored 4112 gives 257 - 256 = 1 in DN, or 4112 - 4096 =
  // 16 in 16-bit values. Signed arithmetic lets samples below black come out negative.
  const auto black = static_cast<std::int64_t>(units.black) << (units.inputDepth ? 0 : 16 - bits);
  std::vector<Sums> byPosition(pattern.size());
  for (std::size_t y = region.y; y < region.y + region.height; ++y) {
    const std::uint16_t* row = plane.Row(y);
    for (std::size_t x = region.x; x < region.x + region.width; ++x)
      byPosition[pattern.PositionOf(x, y)].Add((std::int64_t{row[x]} >> shift) - black);
  }
  PatternStatistics stats;
  stats.region = region;
  // UnitsText takes a RegionStatistics, so one is filled with just the depth and units to get the
  // wording.
  RegionStatistics forUnits;
  forUnits.bits = bits;
  forUnits.units = units;
  stats.units = UnitsText(forUnits);
  for (const PatternChannel& channel : ChannelsOf(pattern)) {
    Sums sums;
    for (std::uint8_t p : channel.positions)
      sums.Add(byPosition[p]);
    stats.channels.push_back(sums.Named(channel.name));
  }
  // The tile is stored row by row: in a tile 2 wide, position 3 is labelled "1,1" and its letter.
  if (positions)
    for (std::size_t p = 0; p < pattern.size(); ++p)
      stats.positions.push_back(byPosition[p].Named(std::to_string(p / pattern.width) + "," +
                                                    std::to_string(p % pattern.width) + " " +
                                                    pattern.letters[p]));
  return stats;
}

std::string FormatPatternText(const std::string& path, const PatternStatistics& stats) {
  const Region& r = stats.region;
  std::string text = path + "  region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                     std::to_string(r.width) + "," + std::to_string(r.height) + "  (" +
                     stats.units + ")\n";
  text += "channel  count  mean  stddev  min  max\n";
  for (const GroupStatistics& s : stats.channels)
    text += Line(s);
  if (!stats.positions.empty()) {
    text += "position (row,column letter)  count  mean  stddev  min  max\n";
    for (const GroupStatistics& s : stats.positions)
      text += Line(s);
  }
  return text;
}

}  // namespace mirelva
