/*
 * Measures how the photosites of one tile position differ from each other in an image. GridOf
 * gathers them into a dense row-major grid, less a second image where one is given, and the other
 * public functions take such a grid. SplitVariance divides its variance into row, column and
 * single-photosite parts, the spectrograms spread the deviation over spatial frequency, and
 * DeviationHistogram sets its distribution beside a normal one. FFTW plans are made and destroyed
 * under one shared mutex.
 */
#include "analysis/emva_spatial.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>

namespace mirelva::emva {
namespace {

double Mean(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values)
    sum += v;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

// The mean is passed in so that row and column means can be held against the whole grid's mean.
// Fewer than two values give 0, as the divisor is one less than their count.
double Variance(const std::vector<double>& values, double mean) {
  double sum = 0;
  for (double v : values)
    sum += (v - mean) * (v - mean);
  return values.size() < 2 ? 0 : sum / static_cast<double>(values.size() - 1);
}

// FFTW's planner keeps global state; its plans run on any thread once made.
std::mutex planning;

// Memory from FFTW's own allocators has to go back through fftw_free, not delete[].
struct FftwFree {
  void operator()(void* p) const { fftw_free(p); }
};

// Lines are transformed this many at a time, through buffers of that many
// lines: a transform of the whole grid at once would take two grids' worth
// of fresh memory, which costs more here than the transform.
constexpr std::size_t kBatchLines = 16;

// The root mean power of `lines` lines of `length` points each, point i of
// line j at values[j * lineStep + i * pointStep]: batches of real
// transforms, whose half spectrum holds every frequency up to Nyquist.
Spectrogram RootMeanPower(const Grid& grid, std::size_t lines, std::size_t length,
                          std::size_t lineStep, std::size_t pointStep) {
  Spectrogram s;
  if (length < 2 || lines == 0) return s;
  const double mean = Mean(grid.values);
  // Ten points give 6 bins, 0 to 0.5; five give 3, ending at 0.4.
  const std::size_t half = length / 2;
  const std::size_t batch = std::min(lines, kBatchLines);
  const std::unique_ptr<double[], FftwFree> in(fftw_alloc_real(batch * length));
  const std::unique_ptr<fftw_complex[], FftwFree> out(fftw_alloc_complex(batch * (half + 1)));
  const int n = static_cast<int>(length);
  fftw_plan plan;
  {
    const std::lock_guard<std::mutex> lock(planning);
    // The plan is tied to these buffers and to `batch` lines, so one plan serves every round, and
    // a short last round still transforms the full number.
    plan = fftw_plan_many_dft_r2c(1, &n, static_cast<int>(batch), in.get(), nullptr, 1, n,
                                  out.get(), nullptr, 1, static_cast<int>(half + 1), FFTW_ESTIMATE);
  }
  std::vector<double> power(half + 1, 0);
  for (std::size_t first = 0; first < lines; first += batch) {
    // The last batch's lines past the grid are zeros, and not counted.
    const std::size_t count = std::min(batch, lines - first);
    // Clears what the round before left: 40 lines go as 16, 16 and 8, with 8 empty places in the
    // last.
    if (count < batch) std::fill(in.get(), in.get() + batch * length, 0.0);
    // The whole grid's mean comes off, not each line's own, so bin 0 keeps how far the line levels
    // lie from it.
    for (std::size_t i = 0; i < length; ++i)
      for (std::size_t j = 0; j < count; ++j)
        in[j * length + i] = grid.values[(first + j) * lineStep + i * pointStep] - mean;
    fftw_execute(plan);
    for (std::size_t j = 0; j < count; ++j)
      for (std::size_t k = 0; k <= half; ++k) {
        const fftw_complex& z = out[j * (half + 1) + k];
        power[k] += z[0] * z[0] + z[1] * z[1];
      }
  }
  {
    // Destroying a plan also touches the planner's state; only fftw_execute may run outside the
    // lock.
    const std::lock_guard<std::mutex> lock(planning);
    fftw_destroy_plan(plan);
  }
  for (std::size_t k = 0; k <= half; ++k) {
    s.frequency.push_back(static_cast<double>(k) / static_cast<double>(length));
    // FFTW leaves its output unscaled: white noise of variance s^2 has a mean power near length *
    // s^2 in each bin above 0, so dividing by the length makes the curve read s.
    s.deviation.push_back(
        std::sqrt(power[k] / static_cast<double>(lines) / static_cast<double>(length)));
  }
  return s;
}

}  // namespace

Grid GridOf(const std::vector<float>& image, const std::vector<float>& minus, std::uint32_t width,
            std::uint32_t height, const Pattern& pattern, std::size_t position) {
  // Positions run row by row through the tile: 3 in a 2 x 2 tile is column 1, row 1. An image 5
  // wide then gives (5 - 1 + 1) / 2 = 2 columns, x = 1 and 3.
  const std::uint32_t px = static_cast<std::uint32_t>(position % pattern.width);
  const std::uint32_t py = static_cast<std::uint32_t>(position / pattern.width);
  Grid grid;
  grid.width = width > px ? (width - px + pattern.width - 1) / pattern.width : 0;
  grid.height = height > py ? (height - py + pattern.height - 1) / pattern.height : 0;
  grid.values.reserve(std::size_t{grid.width} * grid.height);
  for (std::uint32_t y = py; y < height; y += pattern.height)
    for (std::uint32_t x = px; x < width; x += pattern.width) {
      const std::size_t at = std::size_t{y} * width + x;
      grid.values.push_back(image[at] - (minus.empty() ? 0.0 : minus[at]));
    }
  return grid;
}

SpatialVariances SplitVariance(const Grid& grid, double residual) {
  SpatialVariances v;
  const double m = grid.height, n = grid.width;
  v.mean = Mean(grid.values);
  if (grid.width < 2 || grid.height < 2) return v;
  std::vector<double> rows(grid.height, 0), columns(grid.width, 0);
  for (std::uint32_t r = 0; r < grid.height; ++r)
    for (std::uint32_t c = 0; c < grid.width; ++c) {
      rows[r] += grid.At(r, c) / n;
      columns[c] += grid.At(r, c) / m;
    }
  const double total = Variance(grid.values, v.mean);
  const double row = Variance(rows, v.mean);
  const double column = Variance(columns, v.mean);
  // Row means vary by the row part plus scatter / n, column means by theirs plus scatter / m,
  // which leaves scatter * (1 - 1/m - 1/n). In a 4 x 4 grid with total 7, row 2 and column 3 that
  // is 2 / 0.5 = 4.
  const double scattered = (total - row - column) / (1 - 1 / m - 1 / n);
  v.pixel = std::max(scattered - residual, 0.0);
  // The row means carry the scatter before `residual` is taken off, so `scattered` is used here,
  // not v.pixel: 2 - 4 / 4 = 1 in that grid. Estimates found by subtraction can dip below zero,
  // hence the clamps.
  v.row = std::max(row - scattered / n, 0.0);
  v.column = std::max(column - scattered / m, 0.0);
  v.total = v.row + v.column + v.pixel;
  return v;
}

Spectrogram HorizontalSpectrogram(const Grid& grid) {
  return RootMeanPower(grid, grid.height, grid.width, grid.width, 1);
}

Spectrogram VerticalSpectrogram(const Grid& grid) {
  return RootMeanPower(grid, grid.width, grid.height, 1, grid.width);
}

Histogram DeviationHistogram(const Grid& grid, double scale, double sigma, unsigned bins) {
  Histogram h;
  if (grid.values.empty() || bins == 0) return h;
  const double mean = Mean(grid.values);
  const auto [low, high] = std::minmax_element(grid.values.begin(), grid.values.end());
  const double from = (*low - mean) * scale;
  const double to = (*high - mean) * scale;
  // Equal values leave no range to divide; a step of 1 puts them all in the first bin.
  const double step = to > from ? (to - from) / bins : 1;
  h.count.assign(bins, 0);
  for (double v : grid.values) {
    const double at = ((v - mean) * scale - from) / step;
    // The largest value falls on the upper edge and is drawn back into the last bin: deviations
    // from -2 to 6 in 4 bins have step 2, and 6 gives index 4, held to 3.
    h.count[std::min<std::size_t>(static_cast<std::size_t>(std::max(at, 0.0)), bins - 1)] += 1;
  }
  const double photosites = static_cast<double>(grid.values.size());
  for (unsigned b = 0; b < bins; ++b) {
    const double centre = from + (b + 0.5) * step;
    h.centre.push_back(centre);
    // The normal density at the bin's centre times photosites * step, so that it reads as a count.
    // sigma must be in the scaled units of `centre`.
    if (sigma > 0)
      h.model.push_back(photosites * step / (sigma * std::sqrt(2 * std::numbers::pi)) *
                        std::exp(-centre * centre / (2 * sigma * sigma)));
  }
  return h;
}

}  // namespace mirelva::emva
