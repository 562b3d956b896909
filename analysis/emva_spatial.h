// The spatial figures of a stack's mean image, one channel at a time: the
// variance split into rows, columns and photosites, the spectrograms, the
// histogram of deviations.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/emva_results.h"
#include "core/pattern.h"

namespace mirelva::emva {

// The photosites of one tile position, as an image of their own.
struct Grid {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<double> values;  // row-major

  double At(std::uint32_t row, std::uint32_t column) const {
    return values[std::size_t{row} * width + column];
  }
};

// The photosites of `image` (width x height) at tile position `position`
// of `pattern`, less those of `minus` when it is not empty.
Grid GridOf(const std::vector<float>& image, const std::vector<float>& minus, std::uint32_t width,
            std::uint32_t height, const Pattern& pattern, std::size_t position);

// Spatial variances in DN^2, with what the image's residual temporal noise
// adds to each taken out.
struct SpatialVariances {
  double mean = 0;  // DN
  double total = 0;
  double row = 0;
  double column = 0;
  double pixel = 0;
};

// A mean image of `grid` whose photosites still carry a temporal variance
// of `residual` each (the temporal variance over the images averaged).
//
// With rows r, columns c and photosites p independent, the variance of the
// column means is s2_c + (s2_p + residual) / M, that of the row means
// s2_r + (s2_p + residual) / N, and the total s2_r + s2_c + s2_p +
// residual, for M rows and N columns: three equations in the three parts.
SpatialVariances SplitVariance(const Grid& grid, double residual);

// The root mean power at each spatial frequency along the rows
// (horizontal) or down the columns (vertical), of the grid less its mean.
Spectrogram HorizontalSpectrogram(const Grid& grid);
Spectrogram VerticalSpectrogram(const Grid& grid);

// The deviations from the grid's mean times `scale`, in `bins` bins from
// the least to the greatest, with the normal distribution of deviation
// `sigma` (in the scaled unit) over the same bins.
Histogram DeviationHistogram(const Grid& grid, double scale, double sigma, unsigned bins);

}  // namespace mirelva::emva
