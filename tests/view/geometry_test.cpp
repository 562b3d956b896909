#include "view/view_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mirelva {
namespace {

TEST(ViewGeometry, FitCentresTheWholeImage) {
  const ViewGeometry wide = FitView(4000, 1000, 800, 600);
  EXPECT_DOUBLE_EQ(wide.zoom, 0.2);
  EXPECT_DOUBLE_EQ(wide.left, 0);
  EXPECT_DOUBLE_EQ(ToImage(wide, 400, 300).y, 500);
  // A tiny image is not blown up beyond the largest zoom.
  EXPECT_DOUBLE_EQ(FitView(4, 4, 800, 600).zoom, kMaxZoom);
}

TEST(ViewGeometry, ZoomKeepsThePointUnderTheCursorAndStopsAtTheEnds) {
  const ViewGeometry start{800, 600, 1, 100, 50};
  const ImagePoint before = ToImage(start, 200, 120);
  const ViewGeometry in = ZoomAt(start, 8, 200, 120, 0.25);
  EXPECT_DOUBLE_EQ(in.zoom, 8);
  EXPECT_DOUBLE_EQ(ToImage(in, 200, 120).x, before.x);
  EXPECT_DOUBLE_EQ(ToImage(in, 200, 120).y, before.y);
  EXPECT_DOUBLE_EQ(ZoomAt(start, 100, 0, 0, 0.25).zoom, kMaxZoom);
  EXPECT_DOUBLE_EQ(ZoomAt(start, 0.01, 0, 0, 0.25).zoom, 0.25);

  // Whole zooms put photosite edges on pixel edges.
  const ViewGeometry odd{800, 600, 0.3, 10.37, 3.11};
  const ViewGeometry eight = ZoomAt(odd, 8, 333, 77, 0.25);
  EXPECT_DOUBLE_EQ(eight.left * 8, std::round(eight.left * 8));
  EXPECT_DOUBLE_EQ(OneToOne(odd).zoom, 1);
}

TEST(ViewGeometry, StepsArePowersOfTwo) {
  const struct {
    double zoom, in, out;
  } cases[] = {{1, 2, 0.5}, {0.3, 0.5, 0.25}, {3, 4, 2}, {16, 32, 8}, {32, 32, 16}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(ZoomInStep(c.zoom), c.in) << c.zoom;
    EXPECT_DOUBLE_EQ(ZoomOutStep(c.zoom), c.out) << c.zoom;
  }
}

TEST(ViewGeometry, DragMovesTheImageWithTheCursor) {
  const ViewGeometry view{800, 600, 4, 100, 50};
  const ImagePoint grabbed = ToImage(view, 300, 200);
  const ViewGeometry moved = PanBy(view, 40, -20);
  EXPECT_DOUBLE_EQ(ToImage(moved, 340, 180).x, grabbed.x);
  EXPECT_DOUBLE_EQ(ToImage(moved, 340, 180).y, grabbed.y);
  const ImagePoint back = ToScreen(moved, grabbed.x, grabbed.y);
  EXPECT_DOUBLE_EQ(back.x, 340);
  EXPECT_DOUBLE_EQ(back.y, 180);
}

}  // namespace
}  // namespace mirelva
