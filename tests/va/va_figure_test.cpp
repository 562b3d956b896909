#include "va/va_figure.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/raw_encoder.h"
#include "va/va_report.h"

namespace mirelva {
namespace {

CellImage Image(std::uint16_t width, std::uint16_t height,
                const std::function<BayerCell(int x, int y)>& cell) {
  CellImage image = AllocateCellImage(width, height).value();
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.MutableView()(y, x) = cell(x, y);
  return image;
}

// Greens rise by 256 per cell column and are equal down each column.
CellImage Ramp() {
  return Image(64, 64, [](int x, int) {
    const auto g = static_cast<std::uint16_t>(256 * x);
    return BayerCell{0, g, g, 0};
  });
}

WindowSelection Select(std::initializer_list<std::pair<int, int>> windows) {
  WindowSelection selected{};
  for (auto [gx, gy] : windows)
    selected[gx][gy] = 1;
  return selected;
}

TEST(ComputeVaFigure, WorkedExampleAndTheThreshold) {
  const CellImage ramp = Ramp();
  // 36 inner cells of window (0, 0), each hGb = hGr = 2 and no vertical term.
  struct Case {
    std::uint32_t threshold;
    std::int64_t figure;
  };
  for (const Case& c : {Case{0, 144}, Case{1, 144}, Case{2, 144}, Case{3, 0}, Case{256, 0}}) {
    EXPECT_EQ(ComputeVaFigure(ramp, 8, Select({{0, 0}}), c.threshold), c.figure) << c.threshold;
  }
  EXPECT_EQ(ComputeVaFigure(ramp, 8, Select({{1, 0}}), 0), 144);
  EXPECT_EQ(ComputeVaFigure(ramp, 8, Select({{0, 0}, {1, 0}}), 0), 288);
  EXPECT_EQ(ComputeVaFigure(ramp, 8, Select({}), 0), 0);
  // Only entries equal to 1 select a window.
  WindowSelection two{};
  two[0][0] = 2;
  EXPECT_EQ(ComputeVaFigure(ramp, 8, two, 0), 0);
}

TEST(ComputeVaFigure, OnlyGreenDifferencesCount) {
  const CellImage flat = Image(64, 64, [](int x, int y) {
    return BayerCell{static_cast<std::uint16_t>(x * 999), 500, 500,
                     static_cast<std::uint16_t>(y * 777)};
  });
  WindowSelection all{};
  for (auto& column : all)
    column.fill(1);
  EXPECT_EQ(ComputeVaFigure(flat, 8, all, 0), 0);
  EXPECT_EQ(ComputeVaFigure(flat, 16, all, 0), 0);
}

TEST(ComputeVaFigure, WindowsTooSmallForInnerCellsAddNothing) {
  // 20 cells wide with 8 windows per side: windows of 2 cells.
  const CellImage narrow = Image(20, 64, [](int x, int y) {
    return BayerCell{0, static_cast<std::uint16_t>((x + y) % 2 * 65535), 0, 0};
  });
  WindowSelection all{};
  for (auto& column : all)
    column.fill(1);
  EXPECT_EQ(ComputeVaFigure(narrow, 8, all, 0), 0);
}

TEST(ComputeVaFigure, VerticalTermsAndTheCellsNoWindowCovers) {
  // cellHeight 100 with 8 windows: windows of 12 rows; rows 96 to 99 belong
  // to none. Greens step by 512 per row: every vertical term is 4.
  const CellImage rows = Image(64, 100, [](int, int y) {
    const auto g = static_cast<std::uint16_t>(y < 96 ? 512 * y : 65535);
    return BayerCell{0, g, g, 0};
  });
  // Window (0, 7): cell rows 84 to 95, visited rows 85 to 94 (10), columns
  // 1 to 6 (6); 8 per cell.
  EXPECT_EQ(ComputeVaFigure(rows, 8, Select({{0, 7}}), 0), 10 * 6 * 8);
  EXPECT_EQ(ComputeVaFigure(rows, 8, Select({{0, 7}}), 4), 10 * 6 * 8);
  EXPECT_EQ(ComputeVaFigure(rows, 8, Select({{0, 7}}), 5), 0);
}

TEST(ComputeVaFigure, TheSumDoesNotWrap) {
  // Greens alternate every two cells in both directions, so opposite
  // neighbours always differ by 65535: each visited cell adds 4 * 255.
  const CellImage extreme = Image(1600, 1600, [](int x, int y) {
    const auto g = static_cast<std::uint16_t>((x / 2 + y / 2) % 2 ? 65535 : 0);
    return BayerCell{0, g, g, 0};
  });
  WindowSelection all{};
  for (auto& column : all)
    column.fill(1);
  const std::int64_t visited = 8 * 8 * std::int64_t{198} * 198;
  EXPECT_GT(visited * 1020, std::int64_t{INT32_MAX});
  EXPECT_EQ(ComputeVaFigure(extreme, 8, all, 0), visited * 1020);
}

}  // namespace
}  // namespace mirelva
