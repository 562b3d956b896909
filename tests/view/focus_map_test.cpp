#include "view/focus_map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/view/capture_fixture.h"
#include "va/va_figure.h"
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

}  // namespace
}  // namespace mirelva
