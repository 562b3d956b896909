#include "core/cells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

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
  plane.samples = LargeBuffer<std::uint16_t>::Allocate(64).value();
  std::fill(plane.samples.data(), plane.samples.data() + 64, std::uint16_t{0});
  plane.samples[0] = tl;
  plane.samples[1] = tr;
  plane.samples[32] = bl;
  plane.samples[33] = br;
  return plane;
}

RawSettings Unity(CfaPattern cfa = CfaPattern::kRggb) {
  RawSettings s;
  s.cfa = cfa;
  s.gainR = s.gainG = s.gainB = 256;
  return s;
}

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
  ExpectCell(FirstCell(OneBlock(0x100, 0x200, 0x300, 0x400), worked), 0x100, 0x400, 0x600, 0x400);
}

TEST(BuildCellImage, OffsetWrapsModulo65536BeforeTheGains) {
  RawSettings s = Unity();
  s.obOffset = 32;
  ExpectCell(FirstCell(OneBlock(0xFFF0, 0, 0, 0), s), 0x0010, 32, 32, 32);
  s.obOffset = static_cast<std::uint16_t>(-64);
  ExpectCell(FirstCell(OneBlock(0x0100, 0x0020, 0x40, 0), s), 0x00C0, 0xFFE0, 0, 0xFFC0);
  // The gain scales the offset sample.
  s.obOffset = 0x100;
  s.gainB = 512;
  ExpectCell(FirstCell(OneBlock(0, 0, 0, 0x100), s), 0x100, 0x100, 0x100, 0x400);
}

TEST(BuildCellImage, TheCurveComesLastOnTheScaledValue) {
  TempDir dir;
  std::vector<std::uint8_t> points(256);
  for (int k = 0; k < 256; ++k)
    points[k] = static_cast<std::uint8_t>(255 - k);
  WriteFile(dir / "fall.amp", points);
  GammaTable table;
  ASSERT_TRUE(LoadCurve(table, (dir / "fall.amp").string()).ok());

  RawSettings s = Unity();
  s.gainR = 512;
  const BayerCell cell = FirstCell(OneBlock(0x1000, 0, 0, 0xFFFF), s, table);
  ExpectCell(cell, 65280 - 0x2000, 65280, 65280, 0);
}

TEST(BuildCellImage, OddHeightDropsTheLastRow) {
  for (auto [height, cells] : {std::pair{3, 1}, std::pair{1, 0}, std::pair{1897, 948}}) {
    SamplePlane plane;
    plane.planeWidth = 32;
    plane.planeHeight = static_cast<std::uint16_t>(height);
    plane.samples = LargeBuffer<std::uint16_t>::Allocate(32 * height).value();
    std::fill(plane.samples.data(), plane.samples.data() + 32 * height, std::uint16_t{9});
    Result<CellImage> image = BuildCellImage(std::move(plane), Unity(), GammaTable());
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.value().cellHeight, cells);
    EXPECT_EQ(image.value().cellWidth, 16);
  }
}

TEST(BuildCellImage, RefusesAnUnknownBayerOrder) {
  for (CfaPattern cfa :
       {CfaPattern::kNone, static_cast<CfaPattern>(0), static_cast<CfaPattern>(5)}) {
    Result<CellImage> image = BuildCellImage(OneBlock(1, 2, 3, 4), Unity(cfa), GammaTable());
    ASSERT_FALSE(image.ok());
    EXPECT_NE(image.error().message.find("Bayer order"), std::string::npos);
  }
}

// Random file, every order, odd sizes and a curve: decoding two rows at a time
// gives exactly the cells of the whole-plane path.
TEST(DecodeRawFile, MatchesBuildingFromTheWholePlane) {
  TempDir dir;
  std::vector<std::uint8_t> points(256);
  for (int k = 0; k < 256; ++k)
    points[k] = static_cast<std::uint8_t>((k * 7) % 256);
  WriteFile(dir / "curve.amp", points);
  GammaTable table;
  ASSERT_TRUE(LoadCurve(table, (dir / "curve.amp").string()).ok());

  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(40000);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  WriteFile(dir / "in.raw", bytes);

  for (const CfaOrder& order : kCfaOrders) {
    for (const DepthFormat& depth : kInputDepths) {
      RawSettings s;
      s.path = (dir / "in.raw").string();
      s.width = 77;
      s.height = 51;
      s.inputDepth = depth.code;
      s.packing = order.code == CfaPattern::kGrbg ? Packing::kPacked : Packing::kAligned;
      s.cfa = order.code;
      s.gainR = 300;
      s.gainG = 200;
      s.gainB = 1000;
      s.obOffset = static_cast<std::uint16_t>(-100);
      Result<CellImage> streamed = DecodeRawFile(s, table);
      Result<SamplePlane> plane = ReadSamplePlane(s);
      ASSERT_TRUE(streamed.ok() && plane.ok());
      Result<CellImage> whole = BuildCellImage(std::move(plane.value()), s, table);
      ASSERT_TRUE(whole.ok());
      ASSERT_EQ(streamed.value().cellWidth, 48);
      ASSERT_EQ(streamed.value().cellHeight, 25);
      const std::size_t count = 48 * 25;
      EXPECT_EQ(0, std::memcmp(streamed.value().cells.data(), whole.value().cells.data(),
                               count * sizeof(BayerCell)))
          << order.name << " " << depth.label;
    }
  }
}

TEST(DecodeRawFile, WidenedColumnsAreZeroCells) {
  TempDir dir;
  // 8 bits, width 2529, two rows of 0xFF: row stride 2532 bytes.
  WriteFile(dir / "in.raw", std::vector<std::uint8_t>(2 * 2532, 0xFF));
  RawSettings s = Unity();
  s.path = (dir / "in.raw").string();
  s.width = 2529;
  s.height = 2;
  s.inputDepth = InputDepth::k8;
  Result<CellImage> image = DecodeRawFile(s, GammaTable());
  ASSERT_TRUE(image.ok());
  ASSERT_EQ(image.value().cellWidth, 1280);
  const auto cells = image.value().View();
  ExpectCell(cells(0, 1263), 0xFF00, 0xFF00, 0xFF00, 0xFF00);
  // Cell 1264 pairs the real column 2528 with a zero column.
  ExpectCell(cells(0, 1264), 0xFF00, 0, 0xFF00, 0);
  for (int cx = 1265; cx < 1280; ++cx)
    ExpectCell(cells(0, cx), 0, 0, 0, 0);
}

TEST(DecodeRawFile, ReportsAShortFileAndAMissingOne) {
  TempDir dir;
  WriteFile(dir / "short.raw", {1, 2, 3});
  RawSettings s = Unity();
  s.path = (dir / "short.raw").string();
  s.width = 4;
  s.height = 2;
  s.inputDepth = InputDepth::k16;
  std::string warning;
  ASSERT_TRUE(DecodeRawFile(s, GammaTable(), &warning).ok());
  EXPECT_NE(warning.find("expected 16 bytes, found 3"), std::string::npos);

  s.path = (dir / "none.raw").string();
  Result<CellImage> missing = DecodeRawFile(s, GammaTable());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("No such file"), std::string::npos);
}

}  // namespace
}  // namespace mirelva
