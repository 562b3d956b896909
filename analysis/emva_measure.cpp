#include "analysis/emva_measure.h"

#include <cassert>

namespace mirelva::emva {

ChannelMap MapChannels(const Pattern& pattern) {
  ChannelMap map;
  map.pattern = pattern;
  map.ofPosition.assign(pattern.size(), 0);
  const bool mono = IsMonochrome(pattern);
  const std::vector<PatternChannel> channels = ChannelsOf(pattern);
  for (std::size_t c = 0; c < channels.size(); ++c) {
    map.names.push_back(mono ? "mono" : channels[c].name);
    for (std::uint8_t p : channels[c].positions)
      map.ofPosition[p] = static_cast<std::uint8_t>(c);
    map.gridPosition.push_back(channels[c].positions.front());
    map.wholeGrid.push_back(channels[c].positions.size() == 1);
  }
  return map;
}

SeriesAccumulator::SeriesAccumulator(const ChannelMap& map, std::uint32_t width,
                                     std::uint32_t height, unsigned bits, std::size_t images)
    : map_(map),
      width_(width),
      height_(height),
      white_(static_cast<std::uint16_t>((1u << bits) - 1)),
      images_(images) {
  const std::size_t n = map.names.size();
  sumA_.assign(n, 0);
  sumB_.assign(n, 0);
  sumD_.assign(n, 0);
  sumD2_.assign(n, 0);
  count_.assign(n, 0);
  saturated_.assign(n, 0);
  const std::size_t area = std::size_t{width} * height;
  if (images == 2) {
    first_.resize(area);
  } else {
    sum_.assign(area, 0);
    squares_.assign(area, 0);
  }
}

void SeriesAccumulator::Add(const std::uint16_t* dn) {
  assert(added_ < images_);
  const Pattern& p = map_.pattern;
  const bool pair = images_ == 2;
  // One tile column at a time, so that the inner loops keep one channel's
  // sums in registers: a monochrome sensor's are plain runs of samples.
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::uint16_t* row = dn + std::size_t{y} * width_;
    const std::size_t at = std::size_t{y} * width_;
    for (std::uint32_t px = 0; px < p.width && px < width_; ++px) {
      const std::uint8_t c = map_.ofPosition[(y % p.height) * p.width + px];
      std::uint64_t saturated = 0, count = 0;
      if (!pair) {
        std::uint32_t* sum = sum_.data() + at;
        std::uint64_t* squares = squares_.data() + at;
        for (std::uint32_t x = px; x < width_; x += p.width) {
          const std::uint32_t v = row[x];
          sum[x] += v;
          squares[x] += std::uint64_t{v} * v;
          saturated += v == white_;
          ++count;
        }
      } else if (added_ == 0) {
        std::uint16_t* first = first_.data() + at;
        for (std::uint32_t x = px; x < width_; x += p.width) {
          first[x] = row[x];
          saturated += row[x] == white_;
          ++count;
        }
      } else {
        const std::uint16_t* first = first_.data() + at;
        std::int64_t a = 0, b = 0, d2 = 0;
        for (std::uint32_t x = px; x < width_; x += p.width) {
          const std::int64_t u = first[x], v = row[x];
          a += u;
          b += v;
          d2 += (u - v) * (u - v);
          saturated += row[x] == white_;
          ++count;
        }
        sumA_[c] += static_cast<double>(a);
        sumB_[c] += static_cast<double>(b);
        sumD_[c] += static_cast<double>(a - b);
        sumD2_[c] += static_cast<double>(d2);
      }
      saturated_[c] += saturated;
      count_[c] += count;
    }
  }
  ++added_;
}

std::vector<ChannelMoments> SeriesAccumulator::Moments() const {
  const std::size_t n = map_.names.size();
  std::vector<ChannelMoments> moments(n);
  for (std::size_t c = 0; c < n; ++c)
    moments[c].saturated =
        count_[c] ? static_cast<double>(saturated_[c]) / static_cast<double>(count_[c]) : 0;
  if (images_ == 2) {
    for (std::size_t c = 0; c < n; ++c) {
      const double photosites = static_cast<double>(count_[c]) / 2;
      if (photosites == 0) continue;
      const double meanA = sumA_[c] / photosites;
      const double meanB = sumB_[c] / photosites;
      moments[c].mean = (meanA + meanB) / 2;
      moments[c].variance = sumD2_[c] / (2 * photosites) - (meanA - meanB) * (meanA - meanB) / 2;
    }
    return moments;
  }
  const Pattern& p = map_.pattern;
  const double l = static_cast<double>(images_);
  std::vector<double> sum(n, 0), variance(n, 0), photosites(n, 0);
  for (std::uint32_t y = 0; y < height_; ++y)
    for (std::uint32_t x = 0; x < width_; ++x) {
      const std::size_t at = std::size_t{y} * width_ + x;
      const std::uint8_t c = map_.ofPosition[p.PositionOf(x, y)];
      const double s = sum_[at];
      sum[c] += s;
      variance[c] += (static_cast<double>(squares_[at]) - s * s / l) / (l - 1);
      photosites[c] += 1;
    }
  for (std::size_t c = 0; c < n; ++c) {
    if (photosites[c] == 0) continue;
    moments[c].mean = sum[c] / (photosites[c] * l);
    moments[c].variance = variance[c] / photosites[c];
  }
  return moments;
}

std::vector<float> SeriesAccumulator::MeanImage() const {
  std::vector<float> mean(sum_.size());
  const double l = static_cast<double>(images_);
  for (std::size_t i = 0; i < sum_.size(); ++i)
    mean[i] = static_cast<float>(sum_[i] / l);
  return mean;
}

std::vector<float> SeriesAccumulator::VarianceImage() const {
  std::vector<float> variance(sum_.size());
  const double l = static_cast<double>(images_);
  for (std::size_t i = 0; i < sum_.size(); ++i) {
    const double s = sum_[i];
    variance[i] = static_cast<float>((static_cast<double>(squares_[i]) - s * s / l) / (l - 1));
  }
  return variance;
}

}  // namespace mirelva::emva
