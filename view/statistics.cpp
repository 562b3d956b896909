/*
 * Reduces per-channel counts of 16-bit values to histograms, region statistics and percentile
 * levels, then formats them. The work is done on counts, so its cost after counting depends on the
 * number of possible values rather than on the region's size. Measured statistics stay on the
 * 16-bit scale and merely carry the units wanted; InUnits converts them, and FormatStatisticsText
 * calls it itself, so it must be given unconverted figures.
 */
#include "view/statistics.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "view/capture.h"

namespace mirelva {
namespace {

std::string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string RegionText(const Region& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
         std::to_string(r.height);
}

}  // namespace

// Sixteen bins to each power of two, with bin 0 for zero, which has no highest bit. For 1000 the
// highest bit is 9 and the next four bits give 15, so the bin is 1 + 144 + 15 = 160. The last
// value, 65535, falls in bin 256.
std::size_t LogBin(std::uint16_t value) {
  if (value == 0) return 0;
  const unsigned top = 15 - std::countl_zero(value);
  return 1 + 16 * top + (((std::uint32_t{value} << 4) >> top) & 15);
}

// The inverse of LogBin: bin 160 gives (31 << 9) / 16 = 992. Low bins can share a start: bin 18
// would begin at 2.125 and gives 3, yet the value 3 itself is counted in bin 25.
std::uint32_t LogBinStart(std::size_t bin) {
  if (bin == 0) return 0;
  const unsigned top = static_cast<unsigned>((bin - 1) / 16);
  const std::uint32_t fraction = (bin - 1) % 16;
  // Below 16 the fraction has fewer bits than the bin number, so the start
  // rounds up to the first whole value.
  return ((16 + fraction) << top) / 16 + (((16 + fraction) << top) % 16 != 0);
}

std::array<ChannelHistogram, 4> MakeHistograms(const ValueCounts& byChannel, unsigned bits) {
  std::array<ChannelHistogram, 4> histograms;
  for (unsigned c = 0; c < 4; ++c) {
    ChannelHistogram& h = histograms[c];
    const auto counts = byChannel[c];
    for (std::size_t v = 0; v < kValues; ++v) {
      const std::uint64_t n = counts[v];
      if (n == 0) continue;
      h.linear[v >> 8] += n;
      h.log[LogBin(static_cast<std::uint16_t>(v))] += n;
      h.count += n;
    }
    h.zeros = counts[0];
    h.clipped = byChannel.clipped[c];
    // The level is held on the 16-bit scale; the shift brings it to the sample's depth, so 65520
    // at 12 bits becomes 4095.
    h.clipLevel = byChannel.clipLevel >> (16 - bits);
    h.bits = bits;
  }
  return histograms;
}

RegionStatistics MakeStatistics(const ValueCounts& byChannel, unsigned bits, const Region& region) {
  RegionStatistics stats;
  stats.region = region;
  stats.bits = bits;
  stats.clipLevel = byChannel.clipLevel >> (16 - bits);
  for (unsigned c = 0; c < 4; ++c) {
    ChannelStatistics& s = stats.channels[c];
    const auto counts = byChannel[c];
    std::uint64_t sum = 0;
    bool seen = false;
    for (std::size_t v = 0; v < kValues; ++v) {
      if (counts[v] == 0) continue;
      // Values are visited in rising order, so the first one counted is the minimum and the last
      // one the maximum.
      if (!seen) s.min = static_cast<std::uint16_t>(v);
      seen = true;
      s.max = static_cast<std::uint16_t>(v);
      s.count += counts[v];
      sum += v * counts[v];
    }
    // An empty channel keeps its defaults, which also avoids dividing by zero.
    if (s.count == 0) continue;
    s.mean = static_cast<double>(sum) / static_cast<double>(s.count);
    // Second pass about the mean: no cancellation between two large sums.
    double squares = 0;
    // Values outside min to max have no counts, so they are skipped. The wide counter can step
    // past 65535 and end the loop.
    for (std::int64_t v = s.min; v <= s.max; ++v) {
      const double d = static_cast<double>(v) - s.mean;
      squares += d * d * counts[static_cast<std::size_t>(v)];
    }
    s.deviation = std::sqrt(squares / static_cast<double>(s.count));
    s.clippedPercent =
        100.0 * static_cast<double>(byChannel.clipped[c]) / static_cast<double>(s.count);
  }
  if (stats.channels[kGb].mean > 0)
    stats.greenRatio = stats.channels[kGr].mean / stats.channels[kGb].mean;
  return stats;
}

// Walks up the merged counts of the channels in `mask` until enough samples are seen. For 0.001 of
// 2500 samples, 2.5 rounds up to 3, so the third smallest is returned. At least one sample is
// required, so a fraction of 0 gives the smallest value present. With no samples the result is 0.
std::uint16_t ValueAtFraction(const ValueCounts& byChannel, unsigned mask, double fraction) {
  std::uint64_t total = 0;
  for (unsigned c = 0; c < 4; ++c)
    if (mask & (1u << c))
      for (const std::uint32_t n : byChannel[c])
        total += n;
  if (total == 0) return 0;
  const double wanted = std::max(1.0, std::ceil(fraction * static_cast<double>(total)));
  std::uint64_t seen = 0;
  for (std::size_t v = 0; v < kValues; ++v) {
    for (unsigned c = 0; c < 4; ++c)
      if (mask & (1u << c)) seen += byChannel[c][v];
    if (static_cast<double>(seen) >= wanted) return static_cast<std::uint16_t>(v);
  }
  return 0xFFFF;
}

Result<RegionStatistics> MeasureRegion(const Capture& capture, const Region& region) {
  Region used;
  Result<ValueCounts> counts = capture.RegionCounts(region, &used);
  if (!counts) return counts.error();
  RegionStatistics stats = MakeStatistics(counts.value(), capture.depthBits(), used);
  // Only marks the units for display; the figures themselves remain 16-bit values.
  stats.units.inputDepth = true;
  return stats;
}

RegionStatistics InUnits(const RegionStatistics& stats) {
  const unsigned shift = stats.units.inputDepth ? 16 - stats.bits : 0;
  // The black level is given at the sample's depth, so it is scaled up only for 16-bit output. At
  // 12 bits with black 64, a mean of 16000 becomes 1000 - 64 = 936 in DN, or 16000 - 1024 = 14976.
  // The units are kept in the result, so converting twice would scale and subtract twice.
  const auto black = static_cast<std::int64_t>(stats.units.black)
                     << (stats.units.inputDepth ? 0 : 16 - stats.bits);
  RegionStatistics shown = stats;
  for (ChannelStatistics& s : shown.channels) {
    if (s.count == 0) continue;
    s.mean = std::ldexp(s.mean, -static_cast<int>(shift)) - static_cast<double>(black);
    // Subtracting a constant does not change the spread, so the deviation is scaled but black is
    // not taken off.
    s.deviation = std::ldexp(s.deviation, -static_cast<int>(shift));
    s.min = static_cast<std::int32_t>((s.min >> shift) - black);
    s.max = static_cast<std::int32_t>((s.max >> shift) - black);
  }
  // A scale by a power of two leaves the ratio as it was; a black level does not.
  if (black > 0) {
    // The old ratio is dropped first, so none remains when the green-blue mean is no longer above
    // zero.
    shown.greenRatio.reset();
    if (shown.channels[kGb].mean > 0)
      shown.greenRatio = shown.channels[kGr].mean / shown.channels[kGb].mean;
  }
  return shown;
}

std::string UnitsText(const RegionStatistics& stats) {
  std::string text =
      stats.units.inputDepth ? "DN at " + std::to_string(stats.bits) + " bits" : "16-bit values";
  if (stats.units.black > 0) text += ", black " + std::to_string(stats.units.black) + " subtracted";
  return text;
}

std::string ClipLevelText(unsigned bits, std::uint32_t clipLevel) {
  const std::uint32_t largest = (1u << bits) - 1;
  // At 12 bits a level of 4095 reads "raw at 4095", as no larger sample exists, while 4000 reads
  // "raw >= 4000".
  return (clipLevel >= largest ? "raw at " : "raw >= ") + std::to_string(clipLevel);
}

std::string FormatStatisticsText(const std::string& path, const RegionStatistics& measured) {
  const RegionStatistics stats = InUnits(measured);
  std::string text =
      path + "  region " + RegionText(stats.region) + "  (" + UnitsText(stats) + ")\n";
  text += "channel  count  mean  stddev  min  max  clipped%";
  if (stats.clipLevel) text += " (" + ClipLevelText(stats.bits, *stats.clipLevel) + ")";
  text += "\n";
  for (unsigned c = 0; c < 4; ++c) {
    const ChannelStatistics& s = stats.channels[c];
    text += std::string(kChannelNames[c]) + "  " + std::to_string(s.count) + "  " +
            Number("%.3f", s.mean) + "  " + Number("%.3f", s.deviation) + "  " +
            std::to_string(s.min) + "  " + std::to_string(s.max) + "  " +
            Number("%.4f", s.clippedPercent) + "\n";
  }
  text +=
      "Gr/Gb mean ratio  " + (stats.greenRatio ? Number("%.6f", *stats.greenRatio) : "-") + "\n";
  return text;
}

}  // namespace mirelva
