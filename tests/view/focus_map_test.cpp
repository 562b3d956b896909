#include "view/focus_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/view/capture_fixture.h"
#include "va/va_figure.h"
#include "va/va_report.h"
#include "view/capture.h"

namespace mirelva {
namespace {

// Each window's figure is the sharpness report's figure for that window
// alone, and together they make the figure of every window selected.
TEST(FocusMap, EachWindowIsTheReportsFigureForThatWindow) {
  testing::CaptureFixture f(300, 202);
  Result<Capture> capture = Capture::Open(f.settings, f.curve);
  ASSERT_TRUE(capture.ok());
  Result<const CellImage*> cells = capture.value().Cells();
  ASSERT_TRUE(cells.ok());
  const CellImage batch = f.BatchCells();
  for (const int grid : {8, 16}) {
    for (const std::uint32_t threshold : {0u, 3u}) {
      const FocusMap map = ComputeFocusMap(*cells.value(), grid, threshold);
      EXPECT_EQ(map.windowWidth, 160u / grid);
      EXPECT_EQ(map.windowHeight, 101u / grid);
      WindowSelection all{};
      std::int64_t sum = 0;
      for (int gx = 0; gx < grid; ++gx)
        for (int gy = 0; gy < grid; ++gy) {
          WindowSelection one{};
          one[gx][gy] = all[gx][gy] = 1;
          EXPECT_EQ(map.At(gx, gy), ComputeVaFigure(batch, grid, one, threshold))
              << grid << " " << gx << "," << gy;
          sum += map.At(gx, gy);
        }
      EXPECT_GT(sum, 0);
      const auto largest = std::max_element(map.figures.begin(), map.figures.end());
      const int at = static_cast<int>(largest - map.figures.begin());
      EXPECT_DOUBLE_EQ(map.Shade(at % grid, at / grid), 1.0);
      EXPECT_EQ(sum, ComputeVaFigure(batch, grid, all, threshold));
    }
  }
  const FocusMap map = ComputeFocusMap(*cells.value(), 8, 0);
  const Region window = map.WindowRegion(7, 2);
  EXPECT_EQ(window.x, 2u * 7 * 20);
  EXPECT_EQ(window.y, 2u * 2 * 12);
  EXPECT_EQ(window.width, 40u);
}

// With the threshold set from the capture's noise, each window is measured
// as the report measures it with --threshold auto: one threshold for the
// whole capture, whichever windows are asked about.
TEST(FocusMap, AutoMeasuresEveryWindowAsTheReportDoes) {
  // Greens in steps of 8192 every 8 cells across, under noise of a few
  // hundred units.
  std::mt19937 random(5);
  std::normal_distribution<double> noise(0.0, 300.0);
  CellImage image = AllocateCellImage(128, 96).value();
  for (std::size_t y = 0; y < 96; ++y)
    for (std::size_t x = 0; x < 128; ++x) {
      const auto green = [&] {
        return static_cast<std::uint16_t>(20000 + 8192 * (x / 8 % 4) + noise(random));
      };
      image.MutableView()(y, x) = {0, green(), green(), 0};
    }
  VaWindows report;
  report.autoThreshold = true;
  report.selected = AllWindows(8);
  const FocusMap map = ComputeFocusMap(image, 8, 0, true);
  EXPECT_EQ(map.threshold, ThresholdFor(image, report));
  EXPECT_GT(map.threshold, 1u);
  std::int64_t sum = 0;
  for (int gx = 0; gx < 8; ++gx)
    for (int gy = 0; gy < 8; ++gy) {
      WindowSelection one{};
      one[gx][gy] = 1;
      EXPECT_EQ(map.At(gx, gy), ComputeVaFigure(image, 8, one, map.threshold));
      sum += map.At(gx, gy);
    }
  EXPECT_GT(sum, 0);
  EXPECT_EQ(sum, ComputeVaFigure(image, 8, report.selected, map.threshold));
  EXPECT_LT(sum, ComputeVaFigure(image, 8, report.selected, 0));
}

}  // namespace
}  // namespace mirelva
