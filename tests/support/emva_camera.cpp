/*
 * Simulates a camera from its parameters and derives the figures that a measurement of its images
 * should find. Both the dataset and the truth start by realising the same fixed patterns from the
 * camera's seed, so the truth describes the very patterns present in the images. Temporal noise
 * comes from a second generator that runs on through all images of a dataset. The truth is worked
 * out per channel, on the grid of photosites that share one position in the filter tile.
 */
#include "tests/support/emva_camera.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>

namespace mirelva::testing {
namespace {

// The camera's fixed patterns, realised once from its seed.
struct FixedPatterns {
  std::vector<double> offset;      // e-, width x height
  std::vector<double> response;    // 1 + non-uniformity
  std::vector<double> extraNoise;  // e- of read noise beyond the camera's
};

// Seeds its own generator, so the patterns depend on the camera alone and not on how many images
// are taken. The order of the draws is part of the result: rows, then columns, then photosites.
// Changing it changes the patterns of every seed.
FixedPatterns Realise(const EmvaCamera& c) {
  std::mt19937_64 random(c.seed * 7919u + 11u);
  std::normal_distribution<double> normal(0, 1);
  const std::size_t area = std::size_t{c.width} * c.height;
  std::vector<double> rowOffset(c.height), rowResponse(c.height);
  std::vector<double> columnOffset(c.width), columnResponse(c.width);
  for (std::uint32_t y = 0; y < c.height; ++y) {
    rowOffset[y] = c.dsnuRow * normal(random);
    rowResponse[y] = c.prnuRow * normal(random);
  }
  for (std::uint32_t x = 0; x < c.width; ++x) {
    columnOffset[x] = c.dsnuColumn * normal(random);
    columnResponse[x] = c.prnuColumn * normal(random);
  }
  FixedPatterns f{std::vector<double>(area), std::vector<double>(area),
                  std::vector<double>(area, 0)};
  for (std::uint32_t y = 0; y < c.height; ++y)
    for (std::uint32_t x = 0; x < c.width; ++x) {
      const std::size_t at = std::size_t{y} * c.width + x;
      f.offset[at] = rowOffset[y] + columnOffset[x] + c.dsnuPixel * normal(random);
      f.response[at] = 1 + rowResponse[y] + columnResponse[x] + c.prnuPixel * normal(random);
    }
  // Defects go in last, on top of the patterns, so hot and dead ones also count in the spreads
  // that TruthOf reports. With the default gain of 0.2 a hot photosite gains 1000 e-, which is 200
  // DN. A noisy one changes only its read noise and leaves both patterns alone.
  for (const EmvaCamera::Planted& d : c.defects) {
    const std::size_t at = std::size_t{d.y} * c.width + d.x;
    if (d.kind == EmvaCamera::Planted::kHot) f.offset[at] += 800 / c.gain / 4;  // 200 DN
    if (d.kind == EmvaCamera::Planted::kDead) f.response[at] = 0.1;
    if (d.kind == EmvaCamera::Planted::kNoisy) f.extraNoise[at] = 12 * c.readNoise;
  }
  return f;
}

double DarkCurrentAt(const EmvaCamera& c) {
  // With the defaults, 200 e-/s at the reference becomes 400 at 7 kelvin above it.
  return c.darkCurrent * std::exp2(c.temperature / c.doublingKelvin);
}

// Sample standard deviation with n - 1 in the divisor, so it needs at least two values.
double Std(const std::vector<double>& v) {
  double mean = 0;
  for (double x : v)
    mean += x / static_cast<double>(v.size());
  double sum = 0;
  for (double x : v)
    sum += (x - mean) * (x - mean);
  return std::sqrt(sum / static_cast<double>(v.size() - 1));
}

// Row, column and photosite parts of `image` at one tile position, as the
// realised standard deviations of the row means, column means and the rest.
struct Parts {
  double total, row, column, pixel;
};
Parts PartsOf(const std::vector<double>& image, const EmvaCamera& c, std::size_t position) {
  // The position counts row by row through the tile: in a 2 x 2 tile, position 3 is column 1, row
  // 1.
  const std::uint32_t px = position % c.pattern.width, py = position / c.pattern.width;
  std::vector<std::vector<double>> grid;
  for (std::uint32_t y = py; y < c.height; y += c.pattern.height) {
    grid.emplace_back();
    for (std::uint32_t x = px; x < c.width; x += c.pattern.width)
      grid.back().push_back(image[std::size_t{y} * c.width + x]);
  }
  const std::size_t m = grid.size(), n = grid[0].size();
  std::vector<double> rows(m, 0), columns(n, 0), rest;
  double mean = 0;
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t k = 0; k < n; ++k) {
      rows[r] += grid[r][k] / static_cast<double>(n);
      columns[k] += grid[r][k] / static_cast<double>(m);
      mean += grid[r][k] / static_cast<double>(m * n);
    }
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t k = 0; k < n; ++k)
      rest.push_back(grid[r][k] - rows[r] - columns[k] + mean);
  // The row and column means carry 1/n and 1/m of the photosite part, and
  // the rest loses (1 - 1/m)(1 - 1/n) of it: the parts of the realised
  // pattern itself, without any temporal noise.
  const double fm = static_cast<double>(m), fn = static_cast<double>(n);
  // For a 128 x 96 frame with a 2 x 2 tile, m is 48 and n is 64, so the rest keeps 47/48 * 63/64,
  // about 96%, of the photosite variance and is scaled back up.
  const double pixel = Std(rest) * Std(rest) / ((1 - 1 / fm) * (1 - 1 / fn));
  // With little row structure the subtraction can fall below zero by chance; the floor keeps the
  // square root valid.
  const double row = std::max(Std(rows) * Std(rows) - pixel / fn, 0.0);
  const double column = std::max(Std(columns) * Std(columns) - pixel / fm, 0.0);
  return {std::sqrt(row + column + pixel), std::sqrt(row), std::sqrt(column), std::sqrt(pixel)};
}

}  // namespace

void TakeDataset(const EmvaCamera& c, const std::vector<EmvaSeries>& series,
                 const std::filesystem::path& descriptor, const ImageWriter& write) {
  // Realised once for the whole dataset: images share these patterns and differ only in their
  // temporal noise.
  const FixedPatterns f = Realise(c);
  std::mt19937_64 random(c.seed);
  std::normal_distribution<double> normal(0, 1);
  const double white = std::exp2(c.bits) - 1;
  const double current = DarkCurrentAt(c);
  std::ofstream text(descriptor);
  text << "# simulated camera, seed " << c.seed << "\nv 4.0\nn " << c.bits << " " << c.width << " "
       << c.height << "\n";
  // One buffer serves all images and is overwritten by the next, so the writer must finish with
  // the samples before it returns.
  std::vector<std::uint16_t> dn(std::size_t{c.width} * c.height);
  for (std::size_t s = 0; s < series.size(); ++s) {
    const EmvaSeries& e = series[s];
    if (e.bright)
      text << "b " << e.exposureNs << " " << e.photons << "\n";
    else
      text << "d " << e.exposureNs << "\n";
    const double darkElectrons = current * e.exposureNs * 1e-9;
    for (unsigned i = 0; i < e.images; ++i) {
      for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x) {
          const std::size_t at = std::size_t{y} * c.width + x;
          // Dark images skip the light term and collect dark current alone. For bright ones each
          // filter letter of the pattern needs an entry in the efficiency map, as at() throws
          // otherwise.
          const double expected =
              (e.bright ? e.photons * c.qe.at(c.pattern.Over(x, y)) * f.response[at] : 0) +
              darkElectrons;
          // The Poisson distribution requires a mean above zero, which a dark image without dark
          // current would not give.
          double electrons =
              expected > 0 ? static_cast<double>(std::poisson_distribution<long>(expected)(random))
                           : 0;
          // The well clips before read noise and offset are added. By default it fills at 100 +
          // 0.2 * 16000 = 3300 DN, below the 12-bit limit of 4095.
          electrons = std::min(electrons, c.fullWell);
          const double noise =
              std::hypot(c.readNoise, f.extraNoise[at]) * normal(random) + f.offset[at];
          const double value = std::round(c.blackLevel + c.gain * (electrons + noise));
          dn[at] = static_cast<std::uint16_t>(std::clamp(value, 0.0, white));
        }
      text << "i " << write(s, i, dn) << "\n";
    }
  }
}

std::map<std::string, EmvaTruth> TruthOf(const EmvaCamera& c) {
  const FixedPatterns f = Realise(c);
  std::map<std::string, EmvaTruth> truth;
  const bool mono = IsMonochrome(c.pattern);
  for (const PatternChannel& channel : ChannelsOf(c.pattern)) {
    EmvaTruth t;
    // A channel with several places in the tile is represented by the grid of its first one.
    const std::size_t position = channel.positions.front();
    t.gain = c.gain;
    t.qe = c.qe.at(channel.letter);
    // Rounding to whole DN adds a variance of 1/12. The defaults give sqrt(0.04 * 64 + 1/12),
    // about 1.63 DN.
    t.sigmaYDark = std::sqrt(c.gain * c.gain * c.readNoise * c.readNoise + 1.0 / 12);
    t.darkCurrent = DarkCurrentAt(c);
    const Parts dark = PartsOf(f.offset, c, position);
    t.dsnu = dark.total;
    t.dsnuRow = dark.row;
    t.dsnuColumn = dark.column;
    t.dsnuPixel = dark.pixel;
    const Parts lit = PartsOf(f.response, c, position);
    // The response is centred near 1, so its deviation is already a share and only needs scaling
    // to percent.
    t.prnu = 100 * lit.total;
    t.prnuRow = 100 * lit.row;
    t.prnuColumn = 100 * lit.column;
    t.prnuPixel = 100 * lit.pixel;
    t.rows = (c.height + c.pattern.height - 1) / c.pattern.height;
    t.columns = (c.width + c.pattern.width - 1) / c.pattern.width;
    t.photosites = std::size_t{t.rows} * t.columns;
    truth[mono ? "mono" : channel.name] = t;
  }
  return truth;
}

double PhotonsForShare(const EmvaCamera& c, double share) {
  double least = 1;
  for (const auto& [letter, qe] : c.qe)
    least = std::min(least, qe);
  // Half of a 16000 e- well at a lowest efficiency of 0.4 takes 20000 photons. Channels of higher
  // efficiency fill further with the same light, and dark current is not counted.
  return share * c.fullWell / least;
}

}  // namespace mirelva::testing
