/*
 * Turns the samples of a pair or a stack of images into each channel's mean, temporal variance and
 * saturated share. MapChannels builds the tile-to-channel map, which the accumulator holds by
 * reference, so the map must outlive it. Add picks a lane count from the tile width, and AddRows
 * runs one of three row kernels and hands their lane sums to the channels. A pair keeps its first
 * image, a stack a sum and a sum of squares per photosite. Means and variances hold only once as
 * many images are added as the series was started with.
 */
#include "analysis/emva_measure.h"

#include <cassert>
#include <cstring>

#include "core/target_clones.h"

namespace mirelva::emva {
namespace {

// The sums of a row are kept in kLanes independent lanes, lane j taking
// the samples at x = j mod kLanes: no sum waits for the one before it, so
// the compiler vectorises the loops. kLanes is a multiple of the tile's
// width, so that a lane holds one tile column of the row, one channel's;
// an image's rows add into the lanes of their tile row, which give their
// sums to the channels once the image is done.
constexpr unsigned kMaxLanes = 112;

// Sixteen is already a multiple of 1, 2, 4 and 8; other widths take 16 times their own, so 3 gives
// 48 and 7 gives 112. A width above 8 would give more lanes than RowLanes holds.
constexpr unsigned LanesFor(unsigned tileWidth) {
  return tileWidth == 1 || tileWidth == 2 || tileWidth == 4 || tileWidth == 8 ? 16 : 16 * tileWidth;
}

// Totals of one tile row over a whole image, 64 bits wide because the 32-bit counters in the
// kernels are sized for a single row. FirstOfPair and OfStack fill only `saturated`.
struct RowLanes {
  std::uint64_t a[kMaxLanes];
  std::uint64_t b[kMaxLanes];
  std::uint64_t d2[kMaxLanes];
  std::uint64_t saturated[kMaxLanes];
};

// The samples of a row at the largest value, counted in lanes.
template <unsigned kLanes>
inline void CountSaturated(const std::uint16_t* row, std::uint32_t width, std::uint16_t white,
                           RowLanes& lanes) {
  std::uint32_t saturated[kLanes] = {};
  // The tail starts at a multiple of kLanes, so x - whole is still x mod kLanes. With width 100
  // and 48 lanes, whole is 96 and samples 96 to 99 go to lanes 0 to 3.
  const std::uint32_t whole = width / kLanes * kLanes;
  for (std::uint32_t x = 0; x < whole; x += kLanes)
    for (unsigned j = 0; j < kLanes; ++j)
      saturated[j] += row[x + j] == white;
  for (std::uint32_t x = whole; x < width; ++x)
    saturated[x - whole] += row[x] == white;
  for (unsigned j = 0; j < kLanes; ++j)
    lanes.saturated[j] += saturated[j];
}

// A pair's first image: kept, and its samples at the largest value counted.
template <unsigned kLanes>
MIRELVA_TARGET_CLONES void FirstOfPair(const std::uint16_t* row, std::uint32_t width,
                                       std::uint16_t white, std::uint16_t* keep, RowLanes& lanes) {
  CountSaturated<kLanes>(row, width, white, lanes);
  std::memcpy(keep, row, std::size_t{width} * sizeof *row);
}

// A pair's second image against its first: the sums of each image, of the
// square of their difference, and the second's samples at the largest value.
// A difference of 16-bit samples squared fits 32 bits; a row's sums of
// samples fit them too.
template <unsigned kLanes>
MIRELVA_TARGET_CLONES void SecondOfPair(const std::uint16_t* first, const std::uint16_t* row,
                                        std::uint32_t width, std::uint16_t white, RowLanes& lanes) {
  // A 32-bit lane takes 65537 samples of 65535 before it wraps, which with 16 lanes allows rows of
  // up to 1048592 samples.
  std::uint32_t a[kLanes] = {}, b[kLanes] = {}, saturated[kLanes] = {};
  // The largest square, 65535 * 65535 = 4294836225, fits 32 bits but two of them do not, so these
  // sums are wide from the start.
  std::uint64_t d2[kLanes] = {};
  const std::uint32_t whole = width / kLanes * kLanes;
  for (std::uint32_t x = 0; x < whole; x += kLanes)
    for (unsigned j = 0; j < kLanes; ++j) {
      const std::uint32_t u = first[x + j], v = row[x + j];
      const std::uint32_t d = u > v ? u - v : v - u;
      a[j] += u;
      b[j] += v;
      d2[j] += d * d;
      saturated[j] += v == white;
    }
  for (std::uint32_t x = whole; x < width; ++x) {
    const std::uint32_t u = first[x], v = row[x];
    const std::uint32_t d = u > v ? u - v : v - u;
    a[x - whole] += u;
    b[x - whole] += v;
    d2[x - whole] += d * d;
    saturated[x - whole] += v == white;
  }
  for (unsigned j = 0; j < kLanes; ++j) {
    lanes.a[j] += a[j];
    lanes.b[j] += b[j];
    lanes.d2[j] += d2[j];
    lanes.saturated[j] += saturated[j];
  }
}

// A stack's image: each photosite's sum and sum of squares, and the samples
// at the largest value.
template <unsigned kLanes>
MIRELVA_TARGET_CLONES void OfStack(const std::uint16_t* row, std::uint32_t width,
                                   std::uint16_t white, std::uint32_t* sum, std::uint64_t* squares,
                                   RowLanes& lanes) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const std::uint32_t v = row[x];
    // Unlike the row counters, these run over the whole stack: 32 bits have room for 65537 images
    // at 65535.
    sum[x] += v;
    squares[x] += v * v;
  }
  CountSaturated<kLanes>(row, width, white, lanes);
}

}  // namespace

ChannelMap MapChannels(const Pattern& pattern) {
  ChannelMap map;
  map.pattern = pattern;
  map.ofPosition.assign(pattern.size(), 0);
  const bool mono = IsMonochrome(pattern);
  const std::vector<PatternChannel> channels = ChannelsOf(pattern);
  // names, gridPosition and wholeGrid share the index c, in the order ChannelsOf gives; ofPosition
  // leads back from a tile position to that index.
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
  const Pattern& p = map.pattern;
  const unsigned lanes = LanesFor(p.width);
  // Laid out tile row by tile row with `lanes` entries each, which is how AddRows indexes it. j %
  // p.width is the tile column because the lane count is a multiple of the width.
  for (std::uint32_t row = 0; row < p.height; ++row)
    for (unsigned j = 0; j < lanes; ++j)
      laneChannel_.push_back(map.ofPosition[row * p.width + j % p.width]);
  // Rounds (width - j) / lanes up: with width 100 and 48 lanes, lanes 0 to 3 take 3 samples and
  // the rest 2. The j < width test keeps the unsigned subtraction from wrapping on a narrow image.
  for (unsigned j = 0; j < lanes; ++j)
    laneCount_.push_back(j < width ? (width - j + lanes - 1) / lanes : 0);
  Restart(images);
}

// Exactly two images make a pair; any other number is handled as a stack.
void SeriesAccumulator::Restart(std::size_t images) {
  images_ = images;
  added_ = 0;
  const std::size_t n = map_.names.size();
  sumA_.assign(n, 0);
  sumB_.assign(n, 0);
  sumD_.assign(n, 0);
  sumD2_.assign(n, 0);
  count_.assign(n, 0);
  saturated_.assign(n, 0);
  const std::size_t area = std::size_t{width_} * height_;
  if (images == 2) {
    // Needs no clearing, as the pair's first image overwrites the buffer before the second is
    // compared with it.
    first_.resize(area);
  } else {
    // These are added to from the first image on, so the last series' values have to go.
    sum_.assign(area, 0);
    squares_.assign(area, 0);
  }
}

void SeriesAccumulator::Add(const std::uint16_t* dn) {
  assert(added_ < images_);
  // The kernels need their lane count at compile time, so the run-time width is matched to an
  // instantiation here. A new result of LanesFor needs its own case; the default stands for 112.
  switch (LanesFor(map_.pattern.width)) {
    case 16:
      AddRows<16>(dn);
      break;
    case 48:
      AddRows<48>(dn);
      break;
    case 80:
      AddRows<80>(dn);
      break;
    case 96:
      AddRows<96>(dn);
      break;
    default:
      AddRows<112>(dn);
      break;
  }
  // AddRows reads added_ to tell a pair's second image from its first, so it moves on only
  // afterwards.
  ++added_;
}

template <unsigned kLanes>
void SeriesAccumulator::AddRows(const std::uint16_t* dn) {
  static_assert(kLanes <= kMaxLanes);
  assert(kLanes % map_.pattern.width == 0);
  const Pattern& p = map_.pattern;
  const bool pair = images_ == 2;
  const bool second = pair && added_ == 1;
  RowLanes lanes[kMaxTileSide];
  for (std::uint32_t r = 0; r < p.height; ++r)
    lanes[r] = RowLanes{};
  for (std::uint32_t y = 0; y < height_; ++y) {
    const std::size_t at = std::size_t{y} * width_;
    const std::uint16_t* row = dn + at;
    // Rows one tile height apart have the same channels in the same columns, so they can share
    // lanes.
    RowLanes& sums = lanes[y % p.height];
    if (!pair)
      OfStack<kLanes>(row, width_, white_, sum_.data() + at, squares_.data() + at, sums);
    else if (!second)
      FirstOfPair<kLanes>(row, width_, white_, first_.data() + at, sums);
    else
      SecondOfPair<kLanes>(first_.data() + at, row, width_, white_, sums);
  }
  for (std::uint32_t r = 0; r < p.height && r < height_; ++r) {
    // The image rows that fall on tile row r, rounded up: a height of 5 with a tile height of 2
    // gives 3 and 2. Stopping the loop at height_ keeps the subtraction from wrapping.
    const std::uint64_t rows = (height_ - r + p.height - 1) / p.height;
    const std::uint8_t* channelOf = laneChannel_.data() + std::size_t{r} * kLanes;
    for (std::uint32_t j = 0; j < kLanes; ++j) {
      const std::uint8_t c = channelOf[j];
      saturated_[c] += lanes[r].saturated[j];
      // Grows with every image, so after a pair it is twice the channel's photosites, which
      // Moments halves again.
      count_[c] += laneCount_[j] * rows;
      if (second) {
        sumA_[c] += static_cast<double>(lanes[r].a[j]);
        sumB_[c] += static_cast<double>(lanes[r].b[j]);
        sumD_[c] += static_cast<double>(static_cast<std::int64_t>(lanes[r].a[j] - lanes[r].b[j]));
        sumD2_[c] += static_cast<double>(lanes[r].d2[j]);
      }
    }
  }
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
      // The second term removes a change of overall level between the images. For a = {10, 12} and
      // b = {12, 12} it is 4 / 4 - (11 - 12)^2 / 2 = 0.5.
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
      // One photosite's variance over the images: samples 4, 5 and 6 give (77 - 15 * 15 / 3) / 2 =
      // 1.
      variance[c] += (static_cast<double>(squares_[at]) - s * s / l) / (l - 1);
      photosites[c] += 1;
    }
  for (std::size_t c = 0; c < n; ++c) {
    if (photosites[c] == 0) continue;
    // `sum` holds the samples of all images, while `variance` already has one term per photosite,
    // so only the mean is divided by l as well.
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
    // Widened before squaring, since s * s can pass the 32 bits sum_ is kept in.
    const double s = sum_[i];
    variance[i] = static_cast<float>((static_cast<double>(squares_[i]) - s * s / l) / (l - 1));
  }
  return variance;
}

}  // namespace mirelva::emva
