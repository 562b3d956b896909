// The temporal measurement of one series of images, per colour channel:
// the mean and the temporal variance, and for a stack of more than two
// images the mean image and each photosite's temporal variance.
//
// A pair gives the variance from the difference of its two images, which
// the fixed pattern cancels out of:
//   sigma2 = 1/(2N) sum (a - b)^2 - 1/2 (mean(a) - mean(b))^2
// A stack gives the mean over its photosites of each one's variance over
// the images (over L - 1). Images are added one at a time; a pair holds one
// image, a stack its per-photosite sums.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/pattern.h"

namespace mirelva::emva {

// Which channel each photosite belongs to.
struct ChannelMap {
  Pattern pattern;
  std::vector<std::string> names;        // "R", "Gr", ..., or "mono"
  std::vector<std::uint8_t> ofPosition;  // channel of each tile position
  // The tile position whose photosites make the channel's grid for the
  // spatial figures: a channel of one position per tile (the Bayer orders,
  // a monochrome sensor) is that whole grid.
  std::vector<std::uint8_t> gridPosition;
  std::vector<bool> wholeGrid;  // the grid is every photosite of the channel
};
ChannelMap MapChannels(const Pattern& pattern);

struct ChannelMoments {
  double mean = 0;       // DN
  double variance = 0;   // temporal, DN^2
  double saturated = 0;  // share of samples at the depth's largest value
};

class SeriesAccumulator {
 public:
  SeriesAccumulator(const ChannelMap& map, std::uint32_t width, std::uint32_t height, unsigned bits,
                    std::size_t images);

  // Starts a series of `images` images over, keeping the memory of the
  // last: a fresh image's worth costs more than the sums over it.
  void Restart(std::size_t images);

  // The next image, width x height DN, row-major.
  void Add(const std::uint16_t* dn);

  std::vector<ChannelMoments> Moments() const;

  // Stacks only, once every image is added: the mean of each photosite and
  // its temporal variance (over L - 1), width x height.
  std::vector<float> MeanImage() const;
  std::vector<float> VarianceImage() const;
  std::size_t images() const { return images_; }

 private:
  template <unsigned kLanes>
  void AddRows(const std::uint16_t* dn);

  const ChannelMap& map_;
  std::uint32_t width_, height_;
  std::uint16_t white_;
  std::size_t images_;
  std::size_t added_ = 0;
  std::vector<std::uint16_t> first_;  // a pair's first image
  std::vector<std::uint32_t> sum_;    // a stack's sums
  std::vector<std::uint64_t> squares_;
  // Per channel: the pair's sums of each image and of the difference and its
  // square, and the samples at the largest value.
  std::vector<double> sumA_, sumB_, sumD_, sumD2_;
  std::vector<std::uint64_t> count_, saturated_;
  // The channel of each lane of a row, for each tile row; the samples of a
  // row each lane takes.
  std::vector<std::uint8_t> laneChannel_;
  std::vector<std::uint32_t> laneCount_;
};

}  // namespace mirelva::emva
