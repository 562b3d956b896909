/*
 * Measures the processed samples of a region and lays the results out as text. ReportRegion
 * chooses the path: a Bayer capture goes through MeasureRegion and FormatStatisticsText, any other
 * through MeasureRegionPattern and two calls of FormatGroupTable. Both paths report the region as
 * it was cut, not as it was asked for, and pass a failed measurement's error on to the caller.
 */
#include "view/region_report.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "view/statistics.h"

namespace mirelva {
namespace {

std::string Fixed(double value, int decimals) {
  char text[64];
  // Text past 63 characters would be cut, but snprintf still ends it with a null.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

Result<PatternStatistics> MeasureRegionPattern(const Capture& capture, const Region& region) {
  Result<Region> found = capture.CutRegion(region);
  if (!found) return found.error();
  const Region& cut = found.value();
  // The processed samples of the region alone, from a corner on a tile's
  // corner so that each keeps its position in the tile.
  const Pattern& pattern = capture.pattern();
  // Rounds the corner down to a tile boundary. With a tile 4 wide, x 10 gives left 8; a region 5
  // wide then needs a buffer 7 wide and begins at column 2 of it.
  const std::size_t left = cut.x - cut.x % pattern.width;
  const std::size_t top = cut.y - cut.y % pattern.height;
  const std::size_t width = cut.x + cut.width - left;
  const std::size_t height = cut.y + cut.height - top;
  // Columns left of the region stay zero. They are there to keep the tile's phase, and the region
  // handed to MeasurePattern leaves them out.
  std::vector<std::uint16_t> processed(width * height);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = cut.x - left; x < width; ++x)
      processed[y * width + x] = capture.ProcessedAt(left + x, top + y);
  StatisticsUnits units;
  units.inputDepth = true;
  PatternStatistics stats = MeasurePattern(
      {processed.data(), width, height}, width, height, pattern,
      {cut.x - left, cut.y - top, cut.width, cut.height}, capture.depthBits(), units, true);
  // The measurement was given buffer coordinates, so the capture's own are put back for the
  // caller.
  stats.region = cut;
  return stats;
}

std::string FormatGroupTable(const std::string& heading,
                             const std::vector<GroupStatistics>& groups) {
  std::vector<std::array<std::string, 6>> rows = {
      {heading, "count", "mean", "stddev", "min", "max"}};
  for (const GroupStatistics& g : groups)
    rows.push_back({g.name, std::to_string(g.count), Fixed(g.mean, 2), Fixed(g.deviation, 2),
                    std::to_string(g.min), std::to_string(g.max)});
  // Each width becomes the longest text in its column, heading included, so the unsigned padding
  // lengths below cannot wrap below zero.
  std::array<std::size_t, 6> widths{};
  for (const auto& row : rows)
    for (std::size_t c = 0; c < 6; ++c)
      widths[c] = std::max(widths[c], row[c].size());
  std::string text;
  for (const auto& row : rows) {
    // The name to the left, the figures to the right of their columns.
    std::string line = row[0] + std::string(widths[0] - row[0].size(), ' ');
    for (std::size_t c = 1; c < 6; ++c)
      line += "  " + std::string(widths[c] - row[c].size(), ' ') + row[c];
    text += line + "\n";
  }
  return text;
}

Result<RegionReport> ReportRegion(const Capture& capture, const Region& region,
                                  const std::string& name) {
  RegionReport report;
  if (capture.isBayer()) {
    // A Bayer order's positions are its four channels.
    Result<RegionStatistics> stats = MeasureRegion(capture, region);
    if (!stats) return stats.error();
    report.region = stats.value().region;
    report.text = FormatStatisticsText(name, stats.value());
    return report;
  }
  Result<PatternStatistics> measured = MeasureRegionPattern(capture, region);
  if (!measured) return measured.error();
  const PatternStatistics& stats = measured.value();
  const Region& r = stats.region;
  report.region = r;
  report.text = name + "  region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                std::to_string(r.width) + "," + std::to_string(r.height) + "  (" + stats.units +
                ", " + PatternName(capture.pattern()) + ")\n" +
                FormatGroupTable("channel", stats.channels) +
                FormatGroupTable("position", stats.positions);
  return report;
}

}  // namespace mirelva
