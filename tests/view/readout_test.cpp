#include "view/readout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/view/capture_fixture.h"

namespace mirelva {
namespace {

using testing::CaptureFixture;

// The colour letters of each order's name, read at the photosite's place in
// its block, say which channel it is; the second green of a block is Gr on
// the row that holds R.
Channel ExpectedChannel(const CfaOrder& order, std::size_t x, std::size_t y) {
  const char letter = order.name[(y & 1) * 2 + (x & 1)];
  if (letter == 'r') return kR;
  if (letter == 'b') return kB;
  const char rowMate = order.name[(y & 1) * 2 + 1 - (x & 1)];
  return rowMate == 'r' ? kGr : kGb;
}

TEST(Readout, EveryBayerOrderGivesColourSampleAndCell) {
  CaptureFixture f;
  const std::pair<std::size_t, std::size_t> places[] = {{0, 0},  {1, 0},  {0, 1},  {1, 1},
                                                        {37, 4}, {39, 5}, {40, 2}, {63, 5}};
  for (const CfaOrder& order : kCfaOrders) {
    f.settings.cfa = order.code;
    const CellImage cells = f.BatchCells();
    Result<Capture> capture = Capture::Open(f.settings, f.curve);
    ASSERT_TRUE(capture.ok());
    for (const auto& [x, y] : places) {
      const std::optional<Readout> r = ReadoutAt(capture.value(), x + 0.7, y + 0.2);
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->x, x);
      EXPECT_EQ(r->y, y);
      EXPECT_EQ(r->channel, ExpectedChannel(order, x, y)) << order.name << " " << x << "," << y;
      EXPECT_EQ(r->bits, 12u);
      EXPECT_EQ(r->stored, f.Stored(x, y)) << x << "," << y;
      EXPECT_EQ(r->value, f.Stored(x, y) << 4);
      EXPECT_EQ(0, std::memcmp(&r->cell, &cells.View()(y / 2, x / 2), sizeof(BayerCell)))
          << order.name << " " << x << "," << y;
    }
    // Outside the image, the widened row included, and on the odd last row.
    for (const auto& [x, y] : {std::pair{-0.5, 0.0}, {0.0, -0.1}, {64.0, 0.0}, {3.0, 6.0}})
      EXPECT_FALSE(ReadoutAt(capture.value(), x, y).has_value()) << x << "," << y;
  }
}

TEST(Readout, OneLineOfText) {
  Readout r;
  r.x = 12;
  r.y = 7;
  r.channel = kGb;
  r.bits = 10;
  r.stored = 1023;
  r.value = 65472;
  r.cell = {1, 2, 3, 4};
  EXPECT_EQ(FormatReadout(r),
            "x 12  y 7  Gb  sample 1023 (10 bits)  65472 (16 bits)  cell R 1  Gr 2  Gb 3  B 4");
}

}  // namespace
}  // namespace mirelva
