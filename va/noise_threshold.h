// The threshold `--threshold auto` sets: the capture's own noise, measured
// on the green samples the sharpness figure reads, so that a field of pure
// noise scores about 0 however noisy the sensor, while the edges of a scene
// still count.
//
// The two greens of a cell see nearly one point of the scene (they are
// diagonal neighbours), so their difference is noise plus the sensor's fixed
// Gr/Gb imbalance. Taking that difference again between neighbouring cells
// cancels the imbalance and the scene's local slope; what is left is the
// noise of four samples, except along edges. The median of its size passes
// over the edges as long as they are less than half of what is measured.
//
// In stages, each testable on its own: the histogram of the split's
// differences, their median, the noise of one green sample, the threshold.
#pragma once

#include <cstdint>
#include <vector>

#include "core/cells.h"

namespace mirelva {

// counts[v]: how many of the measured differences have size v, sizes above
// 65535 counted at 65535 (only edges reach them, and the median is unmoved).
struct SplitHistogram {
  std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(65536);
  std::uint64_t total = 0;
};

// The sizes |(Gr - Gb)(x, y) - (Gr - Gb)(x + 1, y)| and the same with the
// cell below, over the inner cells of every window of the grid: the cells
// the figure reads whichever windows are selected.
SplitHistogram GreenSplitHistogram(const CellImage& image, int gridSize);

// The lower median of the sizes counted; 0 when none are.
std::uint32_t MedianSize(const SplitHistogram& histogram);

// The standard deviation of one green sample's noise, in 16-bit units, from
// the median size of the split's differences.
double GreenNoiseSigma(std::uint32_t medianSize);

// The smallest threshold that drops every term of the figure whose
// difference lies within kNoiseSigmas standard deviations of its noise.
std::uint32_t ThresholdForNoise(double greenSigma);

// The stages in turn: the threshold the capture's noise sets for `gridSize`.
std::uint32_t NoiseThreshold(const CellImage& image, int gridSize);

}  // namespace mirelva
