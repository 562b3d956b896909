/*
 * Checks how BuildCellImage turns a plane of samples into cells, one cell for each 2 x 2 block.
 * Most tests build a plane with OneBlock, start from the neutral settings of Unity, take the first
 * cell through FirstCell and compare its four channels with ExpectCell. Together they fix the
 * order of the arithmetic: the offset is added and clamped, the gain scales and clamps that, and
 * the curve comes last. Odd heights and unknown Bayer orders are covered at the end.
 */
#include "core/cells.h"

#include <gtest/gtest.h>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::TempDir;
using testing::WriteFile;

// A 32 x 2 plane whose first block holds tl, tr, bl, br; the rest is zero.
SamplePlane OneBlock(std::uint16_t tl, std::uint16_t tr, std::uint16_t bl, std::uint16_t br) {
  SamplePlane plane;
  plane.planeWidth = 32;
  plane.planeHeight = 2;
  plane.samples = Buffer<std::uint16_t>::Allocate(64).value();
  std::fill(plane.samples.data(), plane.samples.data() + 64, std::uint16_t{0});
  plane.samples[0] = tl;
  plane.samples[1] = tr;
  // Rows lie 32 samples apart, so index 32 is the first sample of the second row, directly below
  // index 0.
  plane.samples[32] = bl;
  plane.samples[33] = br;
  return plane;
}

// A gain of 256 stands for 1.0. With the offset and curve left at their defaults, samples come out
// unchanged, so a test sees just the setting it changes.
RawSettings Unity(CfaPattern cfa = CfaPattern::kRggb) {
  RawSettings s;
  s.cfa = cfa;
  s.gainR = s.gainG = s.gainB = 256;
  return s;
}

// Takes the plane by value because BuildCellImage consumes it, and returns a copy of the cell
// because the image ends with this function.
BayerCell FirstCell(SamplePlane plane, const RawSettings& settings,
                    const GammaTable& table = GammaTable()) {
  Result<CellImage> image = BuildCellImage(std::move(plane), settings, table);
  EXPECT_TRUE(image.ok());
  return image.value().cells[0];
}

void ExpectCell(const BayerCell& cell, std::uint16_t r, std::uint16_t gr, std::uint16_t gb,
                std::uint16_t b) {
  EXPECT_EQ(cell.R, r);
  EXPECT_EQ(cell.Gr, gr);
  EXPECT_EQ(cell.Gb, gb);
  EXPECT_EQ(cell.B, b);
}

TEST(BuildCellImage, EachBayerOrderSortsTheBlock) {
  // Samples 1 2 / 3 4 (top row / bottom row). The green on R's row is Gr.
  struct Case {
    CfaPattern cfa;
    std::uint16_t r, gr, gb, b;
  };
  // For kGbrg the block reads G B / R G: R is 3, the green beside it is 4 and becomes Gr, the
  // green beside B is 1 and becomes Gb, and B is 2.
  for (const Case& c : {Case{CfaPattern::kRggb, 1, 2, 3, 4}, Case{CfaPattern::kGrbg, 2, 1, 4, 3},
                        Case{CfaPattern::kGbrg, 3, 4, 1, 2}, Case{CfaPattern::kBggr, 4, 3, 2, 1}}) {
    SCOPED_TRACE(static_cast<int>(c.cfa));
    ExpectCell(FirstCell(OneBlock(1, 2, 3, 4), Unity(c.cfa)), c.r, c.gr, c.gb, c.b);
  }
}

TEST(BuildCellImage, GainsScaleAndSaturate) {
  struct Case {
    std::uint16_t gain, in, out;
  };
  // The result is in * gain / 256, capped at 0xFFFF. For 0x1000 and 300 that is 4096 * 300 / 256 =
  // 4800, or 0x12C0; 0x8000 at 512 is the first input that passes the top.
  for (const Case& c :
       {Case{256, 0x1234, 0x1234}, Case{0, 0xFFFF, 0}, Case{512, 0x7FFF, 0xFFFE},
        Case{512, 0x8000, 0xFFFF}, Case{65535, 0xFFFF, 0xFFFF}, Case{300, 0x1000, 0x12C0}}) {
    SCOPED_TRACE(c.gain);
    RawSettings s = Unity();
    s.gainR = c.gain;
    // Only R takes gainR; both greens take gainG and B takes gainB.
    ExpectCell(FirstCell(OneBlock(c.in, 5, 6, 7), s), c.out, 5, 6, 7);
  }

  RawSettings worked = Unity();
  worked.gainG = 512;
  // Both greens double, 0x200 to 0x400 and 0x300 to 0x600, while R and B keep their values.
  ExpectCell(FirstCell(OneBlock(0x100, 0x200, 0x300, 0x400), worked), 0x100, 0x400, 0x600, 0x400);
}

TEST(BuildCellImage, OffsetSaturatesBeforeTheGains) {
  // Noise below the black level stays black; clipped highlights stay white.
  struct Case {
    std::int32_t offset;
    std::uint16_t in, out;
  };
  // The sum is clamped to 0..0xFFFF and must not wrap: 0xFFF0 + 32 would wrap to 0x0010, and
  // 0x0020 - 64 would wrap to a bright value. Some cases land exactly on a limit, such as 0x0040 -
  // 64.
  for (const Case& c : {Case{32, 0xFFF0, 0xFFFF}, Case{32, 0x0010, 0x0030},
                        Case{-64, 0x0100, 0x00C0}, Case{-64, 0x0020, 0}, Case{-64, 0x0040, 0},
                        Case{-4096, 0x0FC0, 0}, Case{-4096, 0x1040, 0x40}, Case{65535, 1, 0xFFFF},
                        Case{65535, 0, 0xFFFF}, Case{-65535, 0xFFFF, 0}, Case{-65535, 0xFFFE, 0}}) {
    SCOPED_TRACE(std::to_string(c.offset) + " on " + std::to_string(c.in));
    RawSettings s = Unity();
    s.obOffset = c.offset;
    ExpectCell(FirstCell(OneBlock(c.in, c.in, c.in, c.in), s), c.out, c.out, c.out, c.out);
  }
  // The gain scales the offset sample.
  RawSettings s = Unity();
  s.obOffset = 0x100;
  s.gainB = 512;
  // B gives (0x100 + 0x100) * 2 = 0x400. Applying the gain first would give 0x300.
  ExpectCell(FirstCell(OneBlock(0, 0, 0, 0x100), s), 0x100, 0x100, 0x100, 0x400);
}

TEST(BuildCellImage, TheCurveComesLastOnTheScaledValue) {
  TempDir dir;
  std::vector<std::uint8_t> points(256);
  // A falling curve: point 0 is 255, which stands for 255 * 256 = 65280, and an input v below that
  // comes out as 65280 - v.
  for (int k = 0; k < 256; ++k)
    points[k] = static_cast<std::uint8_t>(255 - k);
  WriteFile(dir / "fall.amp", points);
  GammaTable table;
  ASSERT_TRUE(LoadCurve(table, (dir / "fall.amp").string()).ok());

  RawSettings s = Unity();
  s.gainR = 512;
  const BayerCell cell = FirstCell(OneBlock(0x1000, 0, 0, 0xFFFF), s, table);
  // R is doubled to 0x2000 and then looked up. With the curve first, 65280 - 0x1000 doubled would
  // saturate at 0xFFFF.
  ExpectCell(cell, 65280 - 0x2000, 65280, 65280, 0);
}

TEST(BuildCellImage, OddHeightDropsTheLastRow) {
  // Cell rows are the height halved and rounded down, so 1897 gives 948. A height of 1 succeeds
  // with no cells and is not an error here.
  for (auto [height, cells] : {std::pair{3, 1}, std::pair{1, 0}, std::pair{1897, 948}}) {
    SamplePlane plane;
    plane.planeWidth = 32;
    plane.planeHeight = static_cast<std::uint16_t>(height);
    plane.samples = Buffer<std::uint16_t>::Allocate(32 * height).value();
    std::fill(plane.samples.data(), plane.samples.data() + 32 * height, std::uint16_t{9});
    Result<CellImage> image = BuildCellImage(std::move(plane), Unity(), GammaTable());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().cellHeight, cells);
    EXPECT_EQ(image.value().cellWidth, 16);
  }
}

TEST(BuildCellImage, RefusesAnUnknownBayerOrder) {
  // The casts make values that name no order; they must be refused like kNone and not fall back to
  // some default order.
  for (CfaPattern cfa :
       {CfaPattern::kNone, static_cast<CfaPattern>(0), static_cast<CfaPattern>(5)}) {
    Result<CellImage> image = BuildCellImage(OneBlock(1, 2, 3, 4), Unity(cfa), GammaTable());
    ASSERT_FALSE(image.ok());
    EXPECT_NE(image.error().message.find("Bayer order"), std::string::npos);
  }
}

}  // namespace
}  // namespace mirelva
