#include "va/noise_threshold.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "va/va_figure.h"

namespace mirelva {
namespace {

// A normal variable's median absolute value is 0.6745 of its standard
// deviation; noise summed from many photoelectrons and read-out is close to
// normal.
constexpr double kMedianToSigma = 1.4826;
// The split's difference adds four independent green samples (Gr, Gb and
// the neighbour's two), so its noise is twice one sample's.
constexpr double kSplitSamples = 4;
// The figure's difference subtracts two green samples: sqrt(2) of one.
constexpr double kFigureSamples = 2;
// A normal difference lies beyond 4 standard deviations once in 16,000
// times: summed over every cell, noise keeps under 0.1% of what it adds to
// an unthresholded figure (3 would keep about 1%), while an edge in focus
// rises far above it.
constexpr double kNoiseSigmas = 4;
// A term of the figure is a difference divided by 256.
constexpr double kTermUnit = 256;

int Split(const BayerCell& cell) {
  return int{cell.Gr} - int{cell.Gb};
}

}  // namespace

SplitHistogram GreenSplitHistogram(const CellImage& image, int gridSize) {
  SplitHistogram histogram;
  const auto count = [&](int difference) {
    ++histogram.counts[std::min(std::abs(difference), 65535)];
    ++histogram.total;
  };
  ForEachInnerCell(image, gridSize, AllWindows(gridSize),
                   [&](const auto& cells, std::size_t x, std::size_t y) {
                     const int here = Split(cells(y, x));
                     count(here - Split(cells(y, x + 1)));
                     count(here - Split(cells(y + 1, x)));
                   });
  return histogram;
}

std::uint32_t MedianSize(const SplitHistogram& histogram) {
  if (histogram.total == 0) return 0;
  const std::uint64_t rank = (histogram.total - 1) / 2;
  std::uint64_t below = 0;
  for (std::uint32_t size = 0;; ++size) {
    below += histogram.counts[size];
    if (below > rank) return size;
  }
}

double GreenNoiseSigma(std::uint32_t medianSize) {
  return kMedianToSigma * medianSize / std::sqrt(kSplitSamples);
}

std::uint32_t ThresholdForNoise(double greenSigma) {
  // A term is kept when its difference is at least 256 times the threshold.
  const double limit = kNoiseSigmas * std::sqrt(kFigureSamples) * greenSigma;
  return static_cast<std::uint32_t>(std::ceil(limit / kTermUnit));
}

std::uint32_t NoiseThreshold(const CellImage& image, int gridSize) {
  return ThresholdForNoise(GreenNoiseSigma(MedianSize(GreenSplitHistogram(image, gridSize))));
}

}  // namespace mirelva
