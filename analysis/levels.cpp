#include "analysis/levels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/decoded_rows.h"

namespace mirelva::analysis {
namespace {

// Rows read for the histogram: enough samples for a pile of a thousandth of
// them to count in hundreds.
constexpr std::uint32_t kRowsRead = 48;
// The black pile is among the darkest twentieth of the samples, and stands
// this many times above the density four to eight noise widths above it:
// a pedestal, not the picture's own darkest part.
constexpr double kFloorShare = 0.05;
constexpr double kPeakContrast = 3.0;
constexpr double kBeyondFrom = 4.0;
constexpr double kBeyondTo = 8.0;
// Below the pile lie at most this share of the samples beyond four noise
// widths: dead photosites, no more.
constexpr double kBelowFloorShare = 0.001;
constexpr double kBelowFloorWidths = 4.0;
// The pile holds at least this share of the samples within two widths.
constexpr double kFloorPileShare = 0.002;
// A clip level holds at least this share of the samples, and is this many
// times denser than the values just below it.
constexpr double kClipShare = 0.0005;
constexpr double kClipContrast = 4.0;
// A Gaussian's half width at half height, in standard deviations.
constexpr double kHalfWidth = 1.1774;

}  // namespace

Levels LevelsOf(std::span<const std::uint16_t> samples, unsigned depth) {
  Levels levels;
  if (samples.empty()) return levels;
  const std::size_t values = std::size_t{1} << depth;
  // Values are counted in bins a thousandth of the scale wide, so that a
  // pile spread by noise over a few values of a deep sample stays a pile.
  const unsigned shift = depth > 10 ? depth - 10 : 0;
  std::vector<std::uint32_t> bins((values >> shift) + 1, 0);
  for (std::uint16_t s : samples)
    ++bins[std::min<std::size_t>(s, values - 1) >> shift];
  const double n = static_cast<double>(samples.size());
  const auto valueAt = [&](double share) {
    double seen = 0;
    for (std::size_t b = 0; b < bins.size(); ++b) {
      seen += bins[b];
      if (seen >= share * n) return b;
    }
    return bins.size() - 1;
  };

  // The black pile: the densest bin below the darkest twentieth.
  const std::size_t floorEnd = valueAt(kFloorShare);
  const std::size_t mode = static_cast<std::size_t>(
      std::max_element(bins.begin(), bins.begin() + static_cast<std::ptrdiff_t>(floorEnd) + 1) -
      bins.begin());
  std::size_t half = mode;
  while (half > 0 && bins[half] * 2 > bins[mode])
    --half;
  // A pile at 0 is noise clipped at the floor: its width is that of its
  // upper side.
  if (bins[half] * 2 > bins[mode]) {
    half = mode;
    while (half + 1 < bins.size() && bins[half] * 2 > bins[mode])
      ++half;
    half = mode - std::min(mode, half - mode);
  }
  const double width = std::max(1.0, static_cast<double>(mode - half) / kHalfWidth);
  // Unlit photosites make a peak over what the scene's darkest parts add
  // beyond it, and only dead ones lie below it.
  double below = 0, pile = 0, beyond = 0, beyondBins = 0;
  for (std::size_t b = 0; b < bins.size(); ++b) {
    const double distance = (static_cast<double>(b) - static_cast<double>(mode)) / width;
    if (distance < -kBelowFloorWidths) below += bins[b];
    if (std::abs(distance) <= 2) pile += bins[b];
    if (distance >= kBeyondFrom && distance < kBeyondTo) {
      beyond += bins[b];
      ++beyondBins;
    }
  }
  const double beyondDensity = beyondBins > 0 ? beyond / beyondBins : 0;
  if (below <= kBelowFloorShare * n && pile >= kFloorPileShare * n &&
      bins[mode] >= kPeakContrast * beyondDensity) {
    levels.black = static_cast<std::uint32_t>(mode << shift);
  }

  // The white pile: the top value's bin against the bins below it.
  std::size_t top = bins.size() - 1;
  while (top > 0 && bins[top] == 0)
    --top;
  double neighbours = 0;
  const std::size_t from = top >= 9 ? top - 9 : 0;
  for (std::size_t b = from; b + 1 < top; ++b)
    neighbours += bins[b];
  const double perBin = top - from > 1 ? neighbours / static_cast<double>(top - from - 1) : 0;
  const double atTop = bins[top] + (top > 0 ? bins[top - 1] : 0);
  if (atTop >= kClipShare * n && atTop >= kClipContrast * 2 * perBin) {
    std::uint32_t highest = 0;
    for (std::uint16_t s : samples)
      highest = std::max<std::uint32_t>(highest, s);
    levels.white = std::min<std::uint32_t>(highest, static_cast<std::uint32_t>(values - 1));
  }
  return levels;
}

Result<Levels> FindLevels(const FileReader& reader, const RawLayout& layout, std::uint32_t width,
                          std::uint32_t height) {
  std::vector<std::uint16_t> samples;
  std::vector<std::uint16_t> row(std::size_t{width} + 8);
  const std::uint64_t bits = RowBytes(layout, width) * 8;
  const std::uint32_t rows = std::min(height, kRowsRead);
  samples.reserve(std::size_t{width} * rows);
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::uint32_t r =
        static_cast<std::uint32_t>(std::uint64_t{height} * (2 * i + 1) / (2 * std::uint64_t{rows}));
    const std::uint64_t bit = RowStartBit(layout, width, r);
    if (bit / 8 >= reader.size()) break;
    Result<Bytes> bytes = reader.Read(bit / 8, (bit % 8 + bits + 7) / 8);
    if (!bytes) return bytes.error();
    const RowBlock block{bit / 8, std::move(bytes.value())};
    if (!DecodeFromBlock(layout, block, bit, width, bits, row.data())) continue;
    samples.insert(samples.end(), row.begin(), row.begin() + width);
  }
  return LevelsOf(samples, layout.depth);
}

}  // namespace mirelva::analysis
