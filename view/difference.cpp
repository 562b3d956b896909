/*
 * Subtracts one plane of 16-bit samples from another and draws or measures the signed result. For
 * drawing, RenderDifference maps screen pixels to photosites with MapAxis and looks each
 * difference up in the table that DifferenceColours fills beforehand from DivergingColour. For
 * measuring, MeasureDifference cuts the region, sums whole numbers by Bayer channel in each
 * stripe, merges the stripes and only then converts to DN for FormatDifferenceText to print.
 * Stripes write only to their own screen rows or their own sums, so neither loop needs a lock.
 */
#include "view/difference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "view/parallel.h"
#include "view/statistics.h"
#include "view/view_geometry.h"

namespace mirelva {
namespace {

// Anchors of the map, evenly spaced over [-1, 1]: a saturated blue, a pale
// one, the neutral grey, a pale red and a saturated red. The pale steps keep
// small differences of either sign apart from zero and from each other.
struct Anchor {
  double r, g, b;
};
constexpr Anchor kAnchors[] = {
    {59, 76, 192}, {141, 176, 254}, {221, 221, 221}, {244, 154, 123}, {180, 4, 38},
};
constexpr std::size_t kAnchorCount = std::size(kAnchors);

// d^2 of a difference of 16-bit samples, below 2^32: unsigned, where the
// signed product could overflow.
std::uint32_t Square(std::int32_t d) {
  // Conversion to unsigned wraps modulo 2^32 and so does the product, which leaves the true
  // square: -3 becomes 2^32 - 3, whose square wraps to 9. The largest, 65535 * 65535 = 4294836225,
  // still fits.
  const auto u = static_cast<std::uint32_t>(d);
  return u * u;
}

}  // namespace

std::uint32_t DivergingColour(double t) {
  // Position along the anchors, from 0 to 4: t = 0.25 gives 2.5, halfway between the neutral grey
  // and the pale red.
  const double at = (std::clamp(t, -1.0, 1.0) + 1) / 2 * (kAnchorCount - 1);
  // At t = 1 the position is 4, the last anchor; capping `low` at 3 makes f = 1 there and keeps
  // `low + 1` inside the array.
  const std::size_t low = std::min(static_cast<std::size_t>(at), kAnchorCount - 2);
  const double f = at - static_cast<double>(low);
  const Anchor& a = kAnchors[low];
  const Anchor& b = kAnchors[low + 1];
  const auto mix = [f](double x, double y) {
    return static_cast<std::uint32_t>(std::lround(x + (y - x) * f));
  };
  return 0xFF000000u | mix(a.r, b.r) << 16 | mix(a.g, b.g) << 8 | mix(a.b, b.b);
}

// perUnit_ turns a sample difference into table steps: amplification 1 gives 1/16 step per unit,
// so only the full scale reaches the end, while 16 gives a whole step per unit and reaches it at a
// difference of 4096.
DifferenceColours::DifferenceColours(double amplification)
    : amplification_(amplification), perUnit_(amplification * kHalf / 65536.0) {
  // Both ends are included, so zero has an entry of its own in the middle, at index kHalf.
  for (std::int32_t i = -kHalf; i <= kHalf; ++i)
    table_[static_cast<std::size_t>(i + kHalf)] = DivergingColour(static_cast<double>(i) / kHalf);
}

Status RenderDifference(Array2DRef<const std::uint16_t> shown,
                        Array2DRef<const std::uint16_t> reference, std::size_t width,
                        std::size_t height, const DifferenceColours& colours,
                        const ViewGeometry& view, Frame& frame) {
  // Written as a negation so that a NaN zoom, which compares false with everything, is refused
  // too.
  if (!(view.zoom > 0)) return Error{"zoom must be positive"};
  // Both planes are read below with the same row and column, so their sizes must agree.
  if (shown.width != reference.width || shown.height != reference.height)
    return Error{"the reference frame is " + std::to_string(reference.width) + "x" +
                 std::to_string(reference.height) + " samples, the frame shown " +
                 std::to_string(shown.width) + "x" + std::to_string(shown.height)};
  // The rows and columns mapped from these sizes are checked below only for being negative, so the
  // image must not be larger than the planes.
  width = std::min(width, shown.width);
  height = std::min(height, shown.height);
  frame.width = view.width;
  frame.height = view.height;
  frame.pixels.resize(view.width * view.height);
  if (frame.pixels.empty()) return Ok();
  std::vector<std::int64_t> columns, rows;
  MapAxis(columns, view.width, view.left, view.zoom, width);
  MapAxis(rows, view.height, view.top, view.zoom, height);
  ForEachStripe(view.height, 32, [&](std::size_t begin, std::size_t end, unsigned) {
    for (std::size_t sy = begin; sy < end; ++sy) {
      std::uint32_t* out = frame.pixels.data() + sy * view.width;
      const std::int64_t y = rows[sy];
      // Screen rows showing the same photosite row are the same pixels.
      if (sy > begin && y == rows[sy - 1]) {
        // The row above is copied only within a stripe: the one before `begin` belongs to another
        // stripe, which may not have written it yet. Runs of background rows are copied this way
        // too.
        std::copy_n(out - view.width, view.width, out);
        continue;
      }
      if (y < 0) {
        std::fill_n(out, view.width, kBackground);
        continue;
      }
      const std::uint16_t* a = shown.Row(static_cast<std::size_t>(y));
      const std::uint16_t* b = reference.Row(static_cast<std::size_t>(y));
      for (std::size_t s = 0; s < view.width; ++s) {
        const std::int64_t x = columns[s];
        out[s] = x < 0 ? kBackground : colours(std::int32_t{a[x]} - std::int32_t{b[x]});
      }
    }
  });
  return Ok();
}

Result<DifferenceStatistics> MeasureDifference(Array2DRef<const std::uint16_t> shown,
                                               Array2DRef<const std::uint16_t> reference,
                                               std::size_t width, std::size_t height,
                                               const CfaOrder& order, Region region,
                                               unsigned bits) {
  width = std::min({width, shown.width, reference.width});
  height = std::min({height, shown.height, reference.height});
  Region cut;
  // The origin is cut first so that the unsigned `width - cut.x` cannot wrap. In an image 100
  // wide, x = 90 with width 20 leaves 10 columns; x = 120 becomes 100 and leaves none, which ends
  // in the error below.
  cut.x = std::min(region.x, width);
  cut.y = std::min(region.y, height);
  cut.width = std::min(region.width, width - cut.x);
  cut.height = std::min(region.height, height - cut.y);
  if (cut.width == 0 || cut.height == 0)
    return Error{"region " + std::to_string(region.x) + "," + std::to_string(region.y) + "," +
                 std::to_string(region.width) + "," + std::to_string(region.height) +
                 " holds no photosite of the " + std::to_string(width) + "x" +
                 std::to_string(height) + " image"};
  // Whole sums of the 16-bit differences, exact for any image the planes
  // can hold: |d| < 2^16, d^2 < 2^32, at most 2^32 photosites.
  struct Sums {
    std::uint64_t count = 0;
    std::int64_t sum = 0;
    std::uint64_t squares = 0;
    // The extremes start reversed, so the first difference replaces both, and sums that saw no
    // sample change nothing when merged.
    std::int32_t min = std::numeric_limits<std::int32_t>::max();
    std::int32_t max = std::numeric_limits<std::int32_t>::min();
  };
  // Stripes of rows side by side, each with sums of its own; in a row, the
  // even and the odd columns are two positions of the Bayer block.
  std::vector<std::array<Sums, 4>> stripes(StripesFor(cut.height, 64));
  // Count and minimum must match those given to StripesFor above, which sized `stripes`; the
  // stripe index is used on it unchecked.
  ForEachStripe(cut.height, 64, [&](std::size_t begin, std::size_t end, unsigned stripe) {
    std::array<Sums, 4>& sums = stripes[stripe];
    for (std::size_t r = begin; r < end; ++r) {
      const std::size_t y = cut.y + r;
      const std::uint16_t* a = shown.Row(y);
      const std::uint16_t* b = reference.Row(y);
      // Pairs of columns, the two positions summed apart in plain locals
      // that the compiler keeps in vector registers.
      const std::size_t x0 = cut.x, stop = cut.x + cut.width;
      std::int64_t sum0 = 0, sum1 = 0;
      std::uint64_t squares0 = 0, squares1 = 0;
      std::int32_t low0 = std::numeric_limits<std::int32_t>::max(), low1 = low0;
      std::int32_t high0 = std::numeric_limits<std::int32_t>::min(), high1 = high0;
      std::size_t x = x0;
      for (; x + 1 < stop; x += 2) {
        const std::int32_t d0 = std::int32_t{a[x]} - std::int32_t{b[x]};
        const std::int32_t d1 = std::int32_t{a[x + 1]} - std::int32_t{b[x + 1]};
        sum0 += d0;
        sum1 += d1;
        squares0 += Square(d0);
        squares1 += Square(d1);
        low0 = std::min(low0, d0);
        low1 = std::min(low1, d1);
        high0 = std::max(high0, d0);
        high1 = std::max(high1, d1);
      }
      const std::size_t pairs = (x - x0) / 2;
      // An odd width leaves one column over. It lies an even number of columns from x0, so it
      // belongs to the first position: x0 = 5 and width 5 pair 5-6 and 7-8 and leave 9.
      if (x < stop) {
        const std::int32_t d0 = std::int32_t{a[x]} - std::int32_t{b[x]};
        sum0 += d0;
        squares0 += Square(d0);
        low0 = std::min(low0, d0);
        high0 = std::max(high0, d0);
      }
      // Even and odd count from the region's first column, not the image's. For y = 3 and x0 = 5,
      // `even` is position 3 of the block and `odd` is position 2.
      Sums& even = sums[order.at[(y & 1) * 2 + (x0 & 1)]];
      Sums& odd = sums[order.at[(y & 1) * 2 + ((x0 + 1) & 1)]];
      even.count += pairs + (x < stop ? 1 : 0);
      even.sum += sum0;
      even.squares += squares0;
      even.min = std::min(even.min, low0);
      even.max = std::max(even.max, high0);
      if (pairs > 0) {
        odd.count += pairs;
        odd.sum += sum1;
        odd.squares += squares1;
        odd.min = std::min(odd.min, low1);
        odd.max = std::max(odd.max, high1);
      }
    }
  });
  // StripesFor gives at least one stripe, so the first exists. The sums are integers, so the
  // result is the same however many stripes the rows were split into.
  std::array<Sums, 4> sums = stripes[0];
  for (std::size_t i = 1; i < stripes.size(); ++i)
    for (std::size_t c = 0; c < 4; ++c) {
      sums[c].count += stripes[i][c].count;
      sums[c].sum += stripes[i][c].sum;
      sums[c].squares += stripes[i][c].squares;
      sums[c].min = std::min(sums[c].min, stripes[i][c].min);
      sums[c].max = std::max(sums[c].max, stripes[i][c].max);
    }
  DifferenceStatistics stats;
  stats.region = cut;
  stats.bits = bits;
  // Left-justified samples carry 16 - bits extra low bits. At 12 bits the shift is 4, and a
  // difference of 40 units becomes 40 / 16 = 2.5 DN.
  const int shift = 16 - static_cast<int>(bits);
  for (std::size_t c = 0; c < 4; ++c) {
    const Sums& s = sums[c];
    DifferenceChannel& out = stats.channels[c];
    out.count = s.count;
    // A channel the region does not touch keeps its zeros; going on would divide by zero and
    // report the reversed extremes.
    if (s.count == 0) continue;
    const auto n = static_cast<double>(s.count);
    const double mean = static_cast<double>(s.sum) / n;
    // Mean of the squares less the square of the mean: differences 1 and 3 give 5 - 4 = 1.
    // Rounding can push a tiny variance below zero, which the square root would turn into NaN.
    const double variance = std::max(0.0, static_cast<double>(s.squares) / n - mean * mean);
    out.mean = std::ldexp(mean, -shift);
    out.deviation = std::ldexp(std::sqrt(variance), -shift);
    out.min = std::ldexp(static_cast<double>(s.min), -shift);
    out.max = std::ldexp(static_cast<double>(s.max), -shift);
  }
  return stats;
}

std::string FormatDifferenceText(const std::string& what, const DifferenceStatistics& stats) {
  const Region& r = stats.region;
  std::string text = "Difference: " + what + "\n";
  text += "region " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
          std::to_string(r.width) + "," + std::to_string(r.height) + ", DN at " +
          std::to_string(stats.bits) + " bits\n";
  text += "ch       count        mean       std         min         max\n";
  for (std::size_t c = 0; c < 4; ++c) {
    const DifferenceChannel& s = stats.channels[c];
    // Channels without samples get no line, as their zeros would read like a measurement.
    if (s.count == 0) continue;
    char line[160];
    std::snprintf(line, sizeof line, "%-3s %10llu  %10.3f  %8.3f  %10.3f  %10.3f\n",
                  kChannelNames[c], static_cast<unsigned long long>(s.count), s.mean, s.deviation,
                  s.min, s.max);
    text += line;
  }
  return text;
}

}  // namespace mirelva
