/*
 * Measures a camera from series of dark and bright images and returns its figures, curves and
 * defects for each colour channel. The descriptor overload of Characterise lists the images and
 * passes them to the other overload, which reads one series at a time into a shared accumulator.
 * It keeps the channel moments of each series, but whole mean images of at most one dark and one
 * bright stack. The temporal fit runs first, because FitSpatial takes the system gain from the
 * channel's figures; FindDefects then compares single photosites with channel medians. A failed
 * check or read ends the run with an error and no partial results.
 */
#include "analysis/emva.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "analysis/emva_measure.h"
#include "analysis/emva_model.h"
#include "analysis/emva_spatial.h"
#include "core/stack.h"

namespace mirelva::emva {
namespace {

// One series measured: its channel moments, and a stack's mean images when
// it is the stack the spatial figures come from.
struct Measured {
  // Points into the caller's vector of series, which has to outlive this record.
  const ListedSeries* series;
  std::size_t images;  // a raw file of frames gives each chosen frame
  std::vector<ChannelMoments> moments;
};

// What outlasts the accumulator's next restart: the images of one chosen stack, stored row by row
// over the whole sensor, with the channel moments that belong to them.
struct KeptStack {
  std::size_t images = 0;
  std::vector<float> mean;
  // Filled for the dark stack and left empty for the bright one, where nothing reads it.
  std::vector<float> variance;
  std::vector<ChannelMoments> moments;
};

// The stack the spatial figures are taken from: the one of most images, the
// first of those; `counts` are the images of each series.
std::optional<std::size_t> ChosenStack(const std::vector<ListedSeries>& series, bool bright) {
  // A pair is too small to count, so series of 2, 16 and 16 images give index 1: the strict
  // comparison keeps the earlier of two equals. With nothing but pairs the result is empty and the
  // spatial steps go without that stack.
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < series.size(); ++i)
    if (series[i].bright == bright && series[i].images.size() > 2 &&
        (!chosen || series[i].images.size() > series[*chosen].images.size()))
      chosen = i;
  return chosen;
}

// Stream formatting drops trailing zeros, so 50.0 reads as 50 in the messages, where
// std::to_string would write 50.000000.
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The median of `values`, which it reorders.
double MedianOf(std::vector<double>& values) {
  if (values.empty()) return 0;
  // For an even count this is the upper of the two middle values: four values give index 2, the
  // third smallest. nth_element places just that one, which is cheaper than a full sort.
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The photosites of channel `c` of the whole sensor, less those of `minus`
// when it is not empty, into `values`, whose memory is reused from one
// channel to the next.
void ChannelValues(const std::vector<float>& image, const std::vector<float>& minus,
                   std::uint32_t width, std::uint32_t height, const ChannelMap& map, std::size_t c,
                   std::vector<double>& values) {
  values.clear();
  const Pattern& p = map.pattern;
  for (std::uint32_t y = 0; y < height; ++y) {
    // The pattern repeats over the sensor, so the row of its tile is looked up once per sensor row
    // and the column wraps inside the loop.
    const std::uint8_t* channelOf = map.ofPosition.data() + (y % p.height) * p.width;
    const std::size_t row = std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x)
      if (channelOf[x % p.width] == c)
        values.push_back(image[row + x] - (minus.empty() ? 0.0 : minus[row + x]));
  }
}

// Works in two passes: the first derives limits for each channel from medians, which a few
// defective photosites hardly move, and the second holds each photosite against its channel's
// limits. The tests are independent, so one photosite may be listed under several kinds. Either
// stack may be null, and its tests are then left out. `out` has to hold a channel for each one in
// `map`, in the same order.
void FindDefects(const KeptStack* dark, const KeptStack* bright, std::uint32_t width,
                 std::uint32_t height, const ChannelMap& map, std::vector<ChannelResult>& out) {
  const std::size_t n = map.names.size();
  std::vector<double> hotAbove(n, INFINITY), deadBelow(n, -INFINITY), noisyAbove(n, INFINITY);
  std::vector<double> values;
  values.reserve(std::size_t{width} * height);
  const std::vector<float> none;
  for (std::size_t c = 0; c < n; ++c) {
    if (dark) {
      ChannelValues(dark->mean, none, width, height, map, c, values);
      // The median is saved before the values are overwritten with their distances from it. The
      // median of those distances, times 1.4826, estimates the standard deviation of normally
      // distributed values without letting outliers widen it: a median distance of 2 stands for
      // about 2.97.
      const double median = MedianOf(values);
      for (double& v : values)
        v = std::abs(v - median);
      hotAbove[c] = median + kHotDeviations * 1.4826 * MedianOf(values);
      ChannelValues(dark->variance, none, width, height, map, c, values);
      // The root is taken of the median variance, so the limit is a deviation, like the rooted
      // value it is compared with in the second pass.
      noisyAbove[c] = kNoisyFactor * std::sqrt(MedianOf(values));
    }
    if (bright) {
      // Without a dark stack the bright mean itself stands in for the response. The second pass
      // makes the same choice, so limit and value stay on one scale.
      ChannelValues(bright->mean, dark ? dark->mean : none, width, height, map, c, values);
      deadBelow[c] = kDeadShare * MedianOf(values);
    }
  }
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::size_t at = std::size_t{y} * width + x;
      const std::size_t c = map.ofPosition[map.pattern.PositionOf(x, y)];
      std::vector<Defect>& defects = out[c].defects;
      if (dark && dark->mean[at] > hotAbove[c])
        defects.push_back({x, y, Defect::Kind::kHot, dark->mean[at]});
      // The response decides, but the value recorded is the bright mean with the dark level still
      // in it.
      if (bright && bright->mean[at] - (dark ? dark->mean[at] : 0.0f) < deadBelow[c])
        defects.push_back({x, y, Defect::Kind::kDead, bright->mean[at]});
      if (dark && std::sqrt(dark->variance[at]) > noisyAbove[c])
        defects.push_back({x, y, Defect::Kind::kNoisy, std::sqrt(dark->variance[at])});
    }
}

// Splits the variance of the mean images into total, row, column and pixel parts and turns them
// into DSNU in electrons and PRNU in percent. A figure that can't be given holds a reason instead
// of a value, so all eight keys are set for a channel whichever stacks exist.
void FitSpatial(const KeptStack* dark, const KeptStack* bright, std::uint32_t width,
                std::uint32_t height, const ChannelMap& map, std::vector<ChannelResult>& out) {
  static const char* const kDsnu[] = {"DSNU", "DSNU_row", "DSNU_col", "DSNU_pixel"};
  static const char* const kPrnu[] = {"PRNU", "PRNU_row", "PRNU_col", "PRNU_pixel"};
  const std::vector<float> none;
  for (std::size_t c = 0; c < map.names.size(); ++c) {
    ChannelResult& channel = out[c];
    const std::size_t position = map.gridPosition[c];
    // Read from the channel's own figures, so FitTemporal has to have run on it before.
    const std::optional<double> k = channel.figures["K"].value;
    SpatialVariances darkParts;
    if (dark) {
      const Grid grid = GridOf(dark->mean, none, width, height, map.pattern, position);
      // Averaging N images leaves 1/N of the temporal variance in the mean image: a variance of 4
      // over 16 images leaves 0.25, which SplitVariance is given so as not to count it as
      // non-uniformity.
      darkParts =
          SplitVariance(grid, dark->moments[c].variance / static_cast<double>(dark->images));
      channel.curves.darkHorizontal = HorizontalSpectrogram(grid);
      channel.curves.darkVertical = VerticalSpectrogram(grid);
      channel.curves.dsnu = DeviationHistogram(grid, 1, std::sqrt(darkParts.total), kHistogramBins);
      // In the order of the kDsnu keys, which the loop pairs by index. A variance of 9 with K =
      // 0.5 gives 3 / 0.5 = 6 electrons.
      const double parts[] = {darkParts.total, darkParts.row, darkParts.column, darkParts.pixel};
      for (int i = 0; i < 4; ++i)
        channel.figures[kDsnu[i]] =
            k ? Figure{std::sqrt(parts[i]) / *k, {}}
              : Figure{std::nullopt, "no system gain to give the non-uniformity in electrons"};
    } else {
      for (const char* key : kDsnu)
        channel.figures[key] = {std::nullopt,
                                "no dark stack (a dark series of three or more images)"};
    }
    if (!bright) {
      for (const char* key : kPrnu)
        channel.figures[key] = {std::nullopt,
                                "no bright stack (a bright series of three or more images)"};
      // The dark figures are already stored at this point, so a channel without a bright stack
      // keeps its DSNU.
      continue;
    }
    // Two grids serve two ends: `lit` keeps the dark pattern, whose variances are subtracted
    // further down, while `response` has the dark image removed photosite by photosite and feeds
    // the curves.
    const Grid lit = GridOf(bright->mean, none, width, height, map.pattern, position);
    const SpatialVariances litParts =
        SplitVariance(lit, bright->moments[c].variance / static_cast<double>(bright->images));
    const Grid response =
        GridOf(bright->mean, dark ? dark->mean : none, width, height, map.pattern, position);
    channel.curves.brightHorizontal = HorizontalSpectrogram(response);
    channel.curves.brightVertical = VerticalSpectrogram(response);
    const double signal = litParts.mean - (dark ? darkParts.mean : 0.0);
    // Variances are subtracted, not deviations. A lit total of 25, a dark one of 9 and a signal of
    // 400 give 100 * sqrt(16) / 400 = 1 %.
    const double parts[] = {litParts.total - darkParts.total, litParts.row - darkParts.row,
                            litParts.column - darkParts.column, litParts.pixel - darkParts.pixel};
    // A part can come out below zero when the dark stack varies more than the bright one, so it is
    // held at zero before the root.
    for (int i = 0; i < 4; ++i)
      channel.figures[kPrnu[i]] =
          signal > 0 ? Figure{100 * std::sqrt(std::max(parts[i], 0.0)) / signal, {}}
                     : Figure{std::nullopt, "the bright stack gives no signal above the dark"};
    if (signal > 0)
      channel.curves.prnu =
          DeviationHistogram(response, 100 / signal,
                             100 * std::sqrt(std::max(parts[0], 0.0)) / signal, kHistogramBins);
  }
}

}  // namespace

// Compares just the options named in `options.given`, so a default that differs from the
// descriptor passes. The first mismatch is returned: --width 640 against a described 1280 is
// reported before the height is looked at.
std::optional<std::string> Contradiction(const RunOptions& options, const Descriptor& d) {
  const struct {
    const char* option;
    unsigned given;
    unsigned described;
  } checks[] = {{"width", options.width, d.width},
                {"height", options.height, d.height},
                {"depth", options.layout.depth, d.bits}};
  for (const auto& c : checks)
    if (std::find(options.given.begin(), options.given.end(), c.option) != options.given.end() &&
        c.given != c.described)
      return "--" + std::string(c.option) + " " + std::to_string(c.given) +
             " contradicts the descriptor's n line, whose " + c.option + " is " +
             std::to_string(c.described);
  return std::nullopt;
}

Result<Results> Characterise(const Descriptor& d, ImageReading how, const Pattern& pattern,
                             std::vector<std::string>* warnings) {
  // `how` is this function's own copy, so the descriptor's size and depth replace what the caller
  // set without changing the caller's object.
  how.raw.width = static_cast<std::uint16_t>(d.width);
  how.raw.height = static_cast<std::uint16_t>(d.height);
  how.raw.layout.depth = d.bits;
  // Every image is found before any is read, so a missing one costs nothing.
  std::vector<ListedSeries> listed;
  for (const ImageSeries& s : d.series) {
    const std::string name = "line " + std::to_string(s.line);
    Result<std::vector<ImageRef>> images = ListImages(s.images, how, name, warnings);
    if (!images) return images.error();
    listed.push_back({s.bright, s.exposureNs, s.photons, std::move(images.value()), name});
  }
  return Characterise(listed, how, pattern);
}

Result<Results> Characterise(const std::vector<ListedSeries>& series, const ImageReading& how,
                             const Pattern& pattern) {
  const std::uint32_t width = how.raw.width, height = how.raw.height;
  const unsigned bits = how.raw.layout.depth;
  // The checks on the list of series come before the first read, so an unusable set fails without
  // decoding an image.
  const bool anyDark =
      std::any_of(series.begin(), series.end(), [](const ListedSeries& s) { return !s.bright; });
  const bool anyBright =
      std::any_of(series.begin(), series.end(), [](const ListedSeries& s) { return s.bright; });
  if (!anyDark) return Error{"no dark series: every figure is measured above the dark level"};
  if (!anyBright) return Error{"no bright series: the camera was never lit"};
  for (const ListedSeries& s : series) {
    if (s.images.size() < 2)
      return Error{s.name + ": a series needs two or more images, this one has " +
                   std::to_string(s.images.size())};
    // A stack's per-photosite sums of 16-bit samples hold this many.
    if (s.images.size() > kMaxStackFrames)
      return Error{s.name + ": a series of more than " + std::to_string(kMaxStackFrames) +
                   " images"};
  }

  const ChannelMap map = MapChannels(pattern);
  const std::optional<std::size_t> darkStack = ChosenStack(series, false);
  const std::optional<std::size_t> brightStack = ChosenStack(series, true);
  std::optional<KeptStack> keptDark, keptBright;
  std::vector<Measured> measured;
  // One image buffer and one accumulator serve all series, so memory doesn't grow with the number
  // of images. Restart comes before a series' first image, and its results have to be taken before
  // the next Restart.
  std::vector<std::uint16_t> dn(std::size_t{width} * height);
  SeriesAccumulator sums(map, width, height, bits, 2);
  for (std::size_t i = 0; i < series.size(); ++i) {
    const ListedSeries& s = series[i];
    sums.Restart(s.images.size());
    for (const ImageRef& image : s.images) {
      if (Status read = ReadImage(image, how, dn.data()); !read) return read.error();
      sums.Add(dn.data());
    }
    measured.push_back({&s, s.images.size(), sums.Moments()});
    // An empty optional never equals an index, so a kind without a stack keeps nothing.
    if (i == darkStack || i == brightStack) {
      KeptStack kept{sums.images(), sums.MeanImage(), {}, measured.back().moments};
      if (i == darkStack) {
        kept.variance = sums.VarianceImage();
        keptDark = std::move(kept);
      } else {
        keptBright = std::move(kept);
      }
    }
  }

  // The temporal curves come from the pairs; a kind of series given only as
  // stacks gives its stacks.
  const auto hasPairs = [&](bool bright) {
    return std::any_of(measured.begin(), measured.end(), [&](const Measured& m) {
      return m.series->bright == bright && m.images == 2;
    });
  };
  const bool brightPairs = hasPairs(true), darkPairs = hasPairs(false);
  // With a dark pair and a 16-image dark stack, the stack is left out of the temporal curves and
  // serves the spatial figures alone. Dark and bright are decided separately.
  const auto temporal = [&](const Measured& m) {
    return m.images == 2 || !(m.series->bright ? brightPairs : darkPairs);
  };

  Results results;
  results.bits = bits;
  results.width = width;
  results.height = height;
  results.pattern = PatternName(pattern);
  const double white = (1u << bits) - 1;
  bool anyUnsaturated = false;
  // Results are pushed in the order of `map`, which FitSpatial and FindDefects rely on when they
  // index the channels.
  for (std::size_t c = 0; c < map.names.size(); ++c) {
    ChannelResult channel;
    channel.name = map.names[c];
    // Complete before the bright loop, where DarkAt looks up the dark level for an exposure time.
    // It can't be empty: a dark series exists, and `temporal` takes the dark pairs or, without
    // pairs, all dark series.
    std::vector<DarkPoint> darks;
    for (const Measured& m : measured)
      if (!m.series->bright && temporal(m))
        darks.push_back({m.series->exposureNs * 1e-9, m.moments[c].mean, m.moments[c].variance});
    std::vector<BrightPoint> bright;
    for (const Measured& m : measured) {
      if (!m.series->bright || !temporal(m)) continue;
      // One channel of one bright series below the saturated share is enough here; the test after
      // the loop can still overrule it.
      if (m.moments[c].saturated < kSaturatedShare) anyUnsaturated = true;
      const double exposure = m.series->exposureNs * 1e-9;
      const DarkPoint dark = DarkAt(darks, exposure);
      bright.push_back({exposure, m.series->photons, m.moments[c].mean, m.moments[c].variance,
                        dark.mean, dark.variance});
    }
    FitTemporal(std::move(bright), darks, channel);
    results.channels.push_back(std::move(channel));
  }
  // A photon transfer curve whose variance peaks at its dimmest point shows
  // no rise: every bright series is past saturation, whichever clips first,
  // the well or the converter.
  anyUnsaturated &=
      std::any_of(results.channels.begin(), results.channels.end(), [](const ChannelResult& c) {
        // A curve of one point can't show a rise, so it counts as saturated. The size test also
        // keeps front() from being called on an empty curve.
        return c.curves.photonTransfer.x.size() > 1 &&
               c.curves.saturation != c.curves.photonTransfer.x.front();
      });
  if (!anyUnsaturated)
    return Error{"every bright series is saturated: over half of its samples are at " +
                 Number(white) + ", so no point shows the photon transfer"};

  // Both calls need the finished channels, and a null pointer tells them that a stack was not
  // given.
  FitSpatial(keptDark ? &*keptDark : nullptr, keptBright ? &*keptBright : nullptr, width, height,
             map, results.channels);
  FindDefects(keptDark ? &*keptDark : nullptr, keptBright ? &*keptBright : nullptr, width, height,
              map, results.channels);

  // Statements of how the figures were obtained, returned with them. The defect limits are printed
  // from the constants that FindDefects uses; the other percentages are plain text and have to be
  // kept in step with the fits by hand.
  std::vector<std::string>& m = results.method;
  m.push_back(
      "Temporal variance: from the difference of each pair of images; of a stack, the "
      "mean over its photosites of each one's variance over the images.");
  m.push_back(
      "System gain K and responsivity R: lines through the origin fitted on the bright "
      "series from the first up to 70 % of the saturation signal (mu_y - mu_y.dark).");
  m.push_back("Saturation: the bright series where the temporal variance peaks.");
  m.push_back(
      "Absolute sensitivity threshold: the exact root of SNR = 1 in the linear model, "
      "u_e_min = 1/2 + sqrt(1/4 + sigma2_y.dark / K^2).");
  m.push_back(
      "sigma_y_dark: the dark variance extrapolated to zero exposure time when there are "
      "three or more dark exposure times, otherwise that of the shortest dark series.");
  m.push_back(
      "Linearity error: deviation from a line fitted between 5 % and 95 % of the "
      "saturation signal.");
  m.push_back(
      "DSNU and PRNU: from the mean images of the dark and the bright stack of most "
      "images, with the residual temporal variance taken out; defective photosites are "
      "included. PRNU is of the bright less the dark stack.");
  if (std::any_of(map.wholeGrid.begin(), map.wholeGrid.end(), [](bool whole) { return !whole; }))
    m.push_back(
        "A channel of several positions in the pattern's tile takes its row, column and "
        "photosite parts, spectrograms and histograms from its first position.");
  m.push_back("Defects: hot when the dark mean lies more than " + Number(kHotDeviations) +
              " robust deviations above the channel's median; dead when the response is below " +
              Number(100 * kDeadShare) +
              " % of the channel's median; noisy when the temporal "
              "deviation in the dark exceeds " +
              Number(kNoisyFactor) + " times the channel's median.");
  // These notes let a reader tell an empty defect list from a search that was not made.
  if (!keptDark) m.push_back("No dark stack: hot and noisy photosites are not looked for.");
  if (!keptBright) m.push_back("No bright stack: dead photosites are not looked for.");
  return results;
}

}  // namespace mirelva::emva
