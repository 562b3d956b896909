// The sharpness figure on the green photosites of any pattern, against the
// photosite-by-photosite figure of tests/support/plain_demosaic.h, and on a
// 2x2 Bayer order against the figure of the cells.
#include "va/green_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/gamma_table.h"
#include "tests/support/dead_leaves.h"
#include "tests/support/plain_demosaic.h"
#include "va/noise_threshold.h"

namespace mirelva {
namespace {

// A plane 224 wide, 203 of it the capture's, 150 rows: odd sizes, and room
// for inner cells of a 16 x 16 grid of 4x4 cells.
constexpr std::size_t kWidth = 203, kPlaneWidth = 224, kHeight = 150;

// A dead-leaves scene with Gaussian noise of 300 units, 16-bit, zeros past
// the capture's width as the widening leaves them.
std::vector<std::uint16_t> NoisyScene(unsigned seed) {
  const testing::Scene scene = testing::DeadLeaves(kWidth, kHeight, seed);
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0, 300);
  std::vector<std::uint16_t> plane(kPlaneWidth * kHeight, 0);
  for (std::size_t y = 0; y < kHeight; ++y)
    for (std::size_t x = 0; x < kWidth; ++x)
      plane[y * kPlaneWidth + x] = static_cast<std::uint16_t>(std::clamp(
          65535 * (0.05 + 0.8 * scene.At(static_cast<unsigned>(x), static_cast<unsigned>(y))) +
              noise(random),
          0.0, 65535.0));
  return plane;
}

struct GreenCase {
  const char* name;
  const char* cfa;
  std::size_t cellWidth, cellHeight;
  std::vector<std::uint8_t> greens;
};

void PrintTo(const GreenCase& c, std::ostream* os) {
  *os << c.name;
}

class EveryGreenPattern : public ::testing::TestWithParam<GreenCase> {};

TEST_P(EveryGreenPattern, FigureComparesEachGreenWithItsNeighbourCells) {
  const Pattern pattern = ParsePattern(GetParam().cfa).value();
  Result<GreenCell> cell = GreenCellOf(pattern);
  ASSERT_TRUE(cell.ok()) << cell.error().message;
  EXPECT_EQ(cell.value().width, GetParam().cellWidth);
  EXPECT_EQ(cell.value().height, GetParam().cellHeight);
  EXPECT_EQ(cell.value().greens, GetParam().greens);

  const std::vector<std::uint16_t> samples = NoisyScene(3);
  const Array2DRef<const std::uint16_t> plane(samples.data(), kPlaneWidth, kHeight);
  std::vector<std::string> rows;
  for (std::size_t y = 0; y < pattern.height; ++y)
    rows.emplace_back(&pattern.letters[y * pattern.width], pattern.width);
  const testing::PlainCapture capture{rows, kPlaneWidth, kHeight,
                                      [&](std::size_t x, std::size_t y) { return plane(y, x); }};
  WindowSelection some{};
  some[0][0] = some[3][5] = some[7][7] = 1;
  for (int grid : {8, 16})
    for (const WindowSelection& selected : {AllWindows(grid), some})
      for (std::uint32_t threshold : {0u, 2u, 5u}) {
        const std::int64_t expected = testing::PlainVaFigure(
            capture, kPlaneWidth, GetParam().cellWidth, GetParam().cellHeight, grid,
            [&](int gx, int gy) { return selected[gx][gy] == 1; }, threshold);
        EXPECT_EQ(ComputeVaFigure(plane, cell.value(), grid, selected, threshold), expected)
            << "grid " << grid << " threshold " << threshold;
        if (threshold == 0 && grid == 8 && selected == some) {
          EXPECT_GT(expected, 0);
        }
      }
}

INSTANTIATE_TEST_SUITE_P(
    NamedAndTyped, EveryGreenPattern,
    ::testing::Values(
        // Gr and Gb, in the order of their rows.
        GreenCase{"Rggb", "rggb", 2, 2, {1, 2}}, GreenCase{"Grbg", "grbg", 2, 2, {0, 3}},
        GreenCase{"Gbrg", "gbrg", 2, 2, {0, 3}}, GreenCase{"Bggr", "bggr", 2, 2, {1, 2}},
        GreenCase{"Mono", "mono", 1, 1, {0}},
        // The two green blocks of the tile.
        GreenCase{"QuadRggb", "quad-rggb", 4, 4, {2, 3, 6, 7, 8, 9, 12, 13}},
        GreenCase{"QuadGrbg", "quad-grbg", 4, 4, {0, 1, 4, 5, 10, 11, 14, 15}},
        GreenCase{"QuadGbrg", "quad-gbrg", 4, 4, {0, 1, 4, 5, 10, 11, 14, 15}},
        GreenCase{"QuadBggr", "quad-bggr", 4, 4, {2, 3, 6, 7, 8, 9, 12, 13}},
        // The greens of RGB-IR lie as a Bayer order's.
        GreenCase{"RgbIr", "BGRG/GIGI/RGBG/GIGI", 2, 2, {1, 2}},
        GreenCase{"RgIb", "RGIB", 2, 2, {1}}, GreenCase{"GreenColumns", "RGB/RGB", 3, 1, {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// On a 2x2 Bayer order the figure and the noise threshold are those of the
// cells, whatever the order.
TEST(GreenGrid, OnABayerOrderIsTheCellsFigureAndThreshold) {
  const std::vector<std::uint16_t> samples = NoisyScene(4);
  const Array2DRef<const std::uint16_t> plane(samples.data(), kPlaneWidth, kHeight);
  for (const CfaOrder& order : kCfaOrders) {
    RawSettings settings;
    settings.cfa = order.code;
    settings.gainR = settings.gainG = settings.gainB = 256;
    Result<CellImage> cells = BuildCellImage(plane, settings, GammaTable());
    ASSERT_TRUE(cells.ok());
    const GreenCell cell = GreenCellOf(PatternOf(order)).value();
    for (int grid : {8, 16}) {
      EXPECT_EQ(NoiseThreshold(plane, cell, grid), NoiseThreshold(cells.value(), grid))
          << order.name;
      for (std::uint32_t threshold : {0u, 3u})
        EXPECT_EQ(ComputeVaFigure(plane, cell, grid, AllWindows(grid), threshold),
                  ComputeVaFigure(cells.value(), grid, AllWindows(grid), threshold))
            << order.name;
    }
  }
}

// On a flat field the split of every pattern's cells is noise alone, and
// the threshold is the one the noise sets.
TEST(GreenGrid, NoiseThresholdOfAFlatFieldIsTheNoisesOnEveryPattern) {
  std::mt19937 random(6);
  std::normal_distribution<double> noise(30000, 300);
  std::vector<std::uint16_t> samples(kPlaneWidth * kHeight);
  for (std::uint16_t& sample : samples)
    sample = static_cast<std::uint16_t>(noise(random));
  const Array2DRef<const std::uint16_t> plane(samples.data(), kPlaneWidth, kHeight);
  // 4 standard deviations of a difference of two samples, 4 sqrt(2) 300 =
  // 1697, is 6.6 terms of 256.
  for (const char* cfa : {"rggb", "mono", "quad-rggb", "BGRG/GIGI/RGBG/GIGI", "RGIB"})
    EXPECT_EQ(NoiseThreshold(plane, GreenCellOf(ParsePattern(cfa).value()).value(), 8), 7u) << cfa;
}

TEST(GreenGrid, APatternWithoutGreenHasNoFigure) {
  Result<GreenCell> cell = GreenCellOf(ParsePattern("RWWB").value());
  ASSERT_FALSE(cell.ok());
  EXPECT_EQ(cell.error().message, "the pattern RW/WB has no green photosites to measure");
}

}  // namespace
}  // namespace mirelva
