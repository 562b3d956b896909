#include "analysis/levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mirelva::analysis {
namespace {

// A scene of `depth` bits: `darkShare` of the photosites unlit, the rest
// lit evenly up to `top` of the scale (clipped at `clip`), on a `pedestal`
// with read noise of `noise`.
std::vector<std::uint16_t> Scene(unsigned depth, double pedestal, double noise, double darkShare,
                                 double low, double top, std::uint32_t clip) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> share(0, 1), light(low, top);
  std::normal_distribution<double> read(0, noise);
  const double full = (1 << depth) - 1;
  std::vector<std::uint16_t> samples(200000);
  for (std::uint16_t& s : samples) {
    const double lit = share(random) < darkShare ? 0 : light(random) * full;
    const double value = std::clamp(std::round(pedestal + lit + read(random)), 0.0, double(clip));
    s = static_cast<std::uint16_t>(value);
  }
  return samples;
}

struct LevelsCase {
  std::string name;
  unsigned depth;
  double pedestal, noise, darkShare, low, top;
  std::uint32_t clip;
  std::optional<std::uint32_t> black, white;
  std::uint32_t blackReach = 0;  // how far the black found may lie from the pedestal
};

class LevelsTest : public ::testing::TestWithParam<LevelsCase> {};

TEST_P(LevelsTest, FindsThePedestalAndTheClip) {
  const LevelsCase& c = GetParam();
  const Levels levels =
      LevelsOf(Scene(c.depth, c.pedestal, c.noise, c.darkShare, c.low, c.top, c.clip), c.depth);
  ASSERT_EQ(levels.black.has_value(), c.black.has_value());
  if (c.black) {
    EXPECT_NEAR(double(*levels.black), double(*c.black), c.blackReach);
  }
  EXPECT_EQ(levels.white, c.white);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, LevelsTest,
    ::testing::Values(
        // Unlit photosites on a 12-bit pedestal of 256, and clipped highlights.
        LevelsCase{"Pedestal12Clipped", 12, 256, 3, 0.05, 0.0, 1.2, 4095, 256, 4095, 4},
        // A sensor that clips below the converter's top.
        LevelsCase{"ClipBelowTheTop", 10, 64, 1.5, 0.03, 0.0, 1.3, 950, 64, 950, 1},
        // Noise clipped at zero: the floor is 0.
        LevelsCase{"NoPedestal8", 8, 0, 1, 0.05, 0.0, 0.9, 255, 0, std::nullopt, 1},
        // A scene with nothing dark and nothing clipped shows neither.
        LevelsCase{"BrightAndUnclipped", 14, 800, 4, 0, 0.2, 0.8, 16383, std::nullopt,
                   std::nullopt},
        // Without unlit photosites the darkest part of the scene is no
        // pedestal.
        LevelsCase{"NothingUnlit", 10, 40, 1, 0, 0.05, 0.7, 1023, std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirelva::analysis
