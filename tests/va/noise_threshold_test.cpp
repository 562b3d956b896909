#include "va/noise_threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/support/dead_leaves.h"
#include "va/va_figure.h"
#include "va/va_report.h"

namespace mirelva {
namespace {

using testing::Scene;

// Noise as a sensor adds it to a signal in 16-bit units: Gaussian of a
// fixed deviation, or shot noise, a Poisson count of electrons of `amount`
// units each, whose deviation grows with the signal.
struct Noise {
  std::string name;
  bool shot;
  double amount;

  double Sigma(double signal) const { return shot ? std::sqrt(signal * amount) : amount; }
};

const Noise kNoises[] = {
    {"Gaussian128", false, 128}, {"Gaussian512", false, 512}, {"Gaussian2048", false, 2048},
    {"Shot2", true, 2},          {"Shot8", true, 8},          {"Shot32", true, 32},
};

// The scene's light as a 16-bit signal, from a black floor to 85% of full.
double Signal(double light) {
  return 65535 * (0.05 + 0.8 * light);
}

// An RGGB capture of `scene` with noise, as decoding leaves its cells: Gr
// is the photosite right of R, Gb the one below it. `split` is added to
// every Gb, as a sensor whose two greens differ in offset.
CellImage Capture(const Scene& scene, const Noise& noise, unsigned seed, int split = 0) {
  std::mt19937 random(seed);
  std::normal_distribution<double> normal(0.0, 1.0);
  const auto sample = [&](unsigned x, unsigned y, int offset) {
    const double signal = Signal(scene.At(x, y)) + offset;
    double value = signal + noise.amount * normal(random);
    if (noise.shot)
      value = noise.amount *
              static_cast<double>(std::poisson_distribution<long>(signal / noise.amount)(random));
    return static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, 65535.0));
  };
  CellImage image = AllocateCellImage(static_cast<std::uint16_t>(scene.width / 2),
                                      static_cast<std::uint16_t>(scene.height / 2))
                        .value();
  for (unsigned y = 0; y < image.cellHeight; ++y)
    for (unsigned x = 0; x < image.cellWidth; ++x)
      image.MutableView()(y, x) = {sample(2 * x, 2 * y, 0), sample(2 * x + 1, 2 * y, 0),
                                   sample(2 * x, 2 * y + 1, split),
                                   sample(2 * x + 1, 2 * y + 1, 0)};
  return image;
}

Scene Flat(unsigned width, unsigned height, double light) {
  return {width, height, std::vector<double>(std::size_t{width} * height, light)};
}

TEST(NoiseThreshold, MedianSizeIsTheLowerMedian) {
  SplitHistogram odd;
  odd.counts[0] = 1, odd.counts[5] = 1, odd.counts[900] = 1, odd.total = 3;
  EXPECT_EQ(MedianSize(odd), 5u);
  SplitHistogram even;
  even.counts[3] = 2, even.counts[7] = 2, even.total = 4;
  EXPECT_EQ(MedianSize(even), 3u);
  EXPECT_EQ(MedianSize(SplitHistogram()), 0u);
}

// The estimate is one green sample's noise, whatever the greens' offset
// from each other and however the light slopes across the frame.
TEST(NoiseThreshold, ReadsTheNoiseOfOneGreenSample) {
  constexpr double kLight = 0.5;
  Scene slope = Flat(512, 512, kLight);
  // About 180 units from one cell to the next across, more than most of
  // the noises tried.
  for (unsigned y = 0; y < slope.height; ++y)
    for (unsigned x = 0; x < slope.width; ++x)
      slope.light[std::size_t{y} * slope.width + x] = 0.05 + 0.0017 * x + 0.0001 * y;
  for (const Noise& noise : kNoises) {
    SCOPED_TRACE(noise.name);
    const double flat = GreenNoiseSigma(
        MedianSize(GreenSplitHistogram(Capture(Flat(512, 512, kLight), noise, 1), 8)));
    EXPECT_NEAR(flat, noise.Sigma(Signal(kLight)), 0.05 * noise.Sigma(Signal(kLight)));
    // Shot noise on a slope varies with the light: its median lies near the
    // middle of the frame's light.
    const double sloped =
        GreenNoiseSigma(MedianSize(GreenSplitHistogram(Capture(slope, noise, 2, 700), 8)));
    const double middle = noise.Sigma(Signal(slope.At(256, 256)));
    EXPECT_NEAR(sloped, middle, 0.1 * middle);
  }
}

// A field of pure noise scores about 0 with the noise's own threshold,
// while a scene of edges in focus still outscores every blurred version of
// itself, each in the order of its blur, and every one outscores the noise.
TEST(NoiseThreshold, NoiseScoresAboutZeroAndFocusKeepsItsRanking) {
  const Scene leaves = testing::DeadLeaves(512, 512, 3);
  const double blurs[] = {0, 1, 2, 4};  // photosites
  const WindowSelection all = AllWindows(8);
  VaWindows automatic;
  automatic.autoThreshold = true;
  for (const Noise& noise : kNoises) {
    SCOPED_TRACE(noise.name);
    const CellImage field = Capture(Flat(512, 512, 0.5), noise, 10);
    const std::int64_t unthresholded = ComputeVaFigure(field, 8, all, 0);
    const std::int64_t noiseFigure = ComputeVaFigure(field, 8, all, ThresholdFor(field, automatic));
    EXPECT_GT(unthresholded, 0);
    EXPECT_LE(noiseFigure * 200, unthresholded) << noiseFigure << " of " << unthresholded;

    std::int64_t sharper = INT64_MAX;
    for (const double blur : blurs) {
      const CellImage scene = Capture(testing::Blurred(leaves, blur), noise, 11);
      const std::int64_t figure = ComputeVaFigure(scene, 8, all, ThresholdFor(scene, automatic));
      EXPECT_LT(figure, sharper) << "blur " << blur;
      EXPECT_GT(figure, 10 * noiseFigure) << "blur " << blur;
      sharper = figure;
    }
  }
}

}  // namespace
}  // namespace mirelva
