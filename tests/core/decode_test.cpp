/*
 * Checks that DecodeRawFile, which goes from a file straight to cells, agrees with the longer
 * route of ReadSamplePlane followed by BuildCellImage. Random bytes from fixed seeds are decoded
 * by both routes, and later in one band and in several, and the cells are compared as memory.
 * Other tests cover the zero columns added at the right edge, short and missing files, and how
 * many bands DecodeBands picks for a size and a thread count.
 */
#include "core/decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::TempDir;
using testing::WriteFile;

RawSettings Unity() {
  RawSettings s;
  s.cfa = CfaPattern::kRggb;
  s.gainR = s.gainG = s.gainB = 256;
  return s;
}

void ExpectCell(const BayerCell& cell, std::uint16_t r, std::uint16_t gr, std::uint16_t gb,
                std::uint16_t b) {
  // Comparing channel by channel makes a failure name the channel that differs.
  EXPECT_EQ(cell.R, r);
  EXPECT_EQ(cell.Gr, gr);
  EXPECT_EQ(cell.Gb, gb);
  EXPECT_EQ(cell.B, b);
}

// Random file, every order, odd sizes and a curve: decoding two rows at a time
// gives exactly the cells of the whole-plane path.
TEST(DecodeRawFile, MatchesBuildingFromTheWholePlane) {
  TempDir dir;
  std::vector<std::uint8_t> points(256);
  // Since 7 is odd, the 256 points are all different, and the curve climbs and drops again and
  // again (point 36 is 252, point 37 is 3). A small error in the value looked up therefore shows
  // in the result.
  for (int k = 0; k < 256; ++k)
    points[k] = static_cast<std::uint8_t>((k * 7) % 256);
  WriteFile(dir / "curve.amp", points);
  GammaTable table;
  ASSERT_TRUE(LoadCurve(table, (dir / "curve.amp").string()).ok());

  // A fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(40000);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  WriteFile(dir / "in.raw", bytes);

  for (const CfaOrder& order : kCfaOrders) {
    for (const DepthFormat& depth : kInputDepths) {
      RawSettings s;
      s.path = (dir / "in.raw").string();
      // 77 columns are widened to 96, which gives 48 cells; 51 rows give 25 cell rows, and the
      // last row is dropped.
      s.width = 77;
      s.height = 51;
      s.layout.depth = BitsOf(depth.code);
      // One of the orders runs packed and the others aligned, so both packings meet every depth
      // without another loop.
      s.layout.packing = order.code == CfaPattern::kGrbg ? Packing::kPacked : Packing::kAligned;
      s.cfa = order.code;
      // The three gains differ, so a sample sorted into the wrong colour is also scaled wrongly
      // and cannot go unnoticed.
      s.gainR = 300;
      s.gainG = 200;
      s.gainB = 1000;
      s.obOffset = -100;
      Result<CellImage> streamed = DecodeRawFile(s, table);
      Result<SamplePlane> plane = ReadSamplePlane(s);
      ASSERT_TRUE(streamed.ok() && plane.ok());
      // Building from a view leaves the plane as it was; a view of a region
      // that starts on a block gives that region's cells.
      const auto samples = plane.value().View();
      // A copy of the whole widened plane, 96 x 51 samples, to show afterwards that building from
      // the view wrote nothing into it.
      const std::vector<std::uint16_t> before(samples.data, samples.data + 96 * 51);
      Result<CellImage> viewed = BuildCellImage(samples, s, table);
      // The region starts at row 4, column 6, both even, so it keeps the plane's Bayer order. It
      // is 20 x 9 samples with rows still 96 apart, which makes 10 x 4 cells and drops the ninth
      // row.
      Result<CellImage> region =
          BuildCellImage(Array2DRef<const std::uint16_t>(samples.Row(4) + 6, 20, 9, 96), s, table);
      ASSERT_TRUE(viewed.ok() && region.ok());
      EXPECT_TRUE(std::equal(before.begin(), before.end(), samples.data));
      // Must come after the uses of samples, since the move gives away the plane that the view
      // points into.
      Result<CellImage> whole = BuildCellImage(std::move(plane.value()), s, table);
      ASSERT_TRUE(whole.ok());
      ASSERT_EQ(streamed.value().cellWidth, 48);
      ASSERT_EQ(streamed.value().cellHeight, 25);
      const std::size_t count = 48 * 25;
      EXPECT_EQ(0, std::memcmp(streamed.value().cells.data(), whole.value().cells.data(),
                               count * sizeof(BayerCell)))
          << order.name << " " << depth.label;
      EXPECT_EQ(0, std::memcmp(viewed.value().cells.data(), whole.value().cells.data(),
                               count * sizeof(BayerCell)))
          << order.name << " " << depth.label;
      ASSERT_EQ(region.value().cellWidth, 10);
      ASSERT_EQ(region.value().cellHeight, 4);
      // Row 4 and column 6 of the plane are cell row 2 and cell column 3, hence the shifts. Rows
      // are compared one at a time because the whole image is wider than the region.
      for (std::size_t cy = 0; cy < 4; ++cy)
        EXPECT_EQ(0, std::memcmp(region.value().View().Row(cy),
                                 whole.value().View().Row(cy + 2) + 3, 10 * sizeof(BayerCell)))
            << order.name << " " << depth.label << " region row " << cy;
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
  s.layout.depth = 8;
  Result<CellImage> image = DecodeRawFile(s, GammaTable());
  ASSERT_TRUE(image.ok());
  // 2529 is widened to 2560, the next multiple of 32, which is 1280 cells.
  ASSERT_EQ(image.value().cellWidth, 1280);
  const auto cells = image.value().View();
  // Cell 1263 covers columns 2526 and 2527, the last block made of real samples alone. The row's
  // three padding bytes are 0xFF as well, so the zeros checked next show that padding is not taken
  // for samples.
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
  s.layout.depth = 16;
  std::string warning;
  // The frame needs 4 * 2 * 2 = 16 bytes. A short file still decodes, and the shortage is told
  // through the warning string.
  ASSERT_TRUE(DecodeRawFile(s, GammaTable(), &warning).ok());
  EXPECT_NE(warning.find("expected 16 bytes, found 3"), std::string::npos);

  s.path = (dir / "none.raw").string();
  // Without a place for the warning the call still works; a file that cannot be opened is an error
  // and not a warning.
  Result<CellImage> missing = DecodeRawFile(s, GammaTable());
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("No such file"), std::string::npos);
}

// Cut into bands, each with a reader of its own, a file gives the same
// cells: packed rows that start inside a byte, a stride, a header, an odd
// last row, more bands than cell rows, and a file that ends inside a band.
TEST(DecodeRawFile, BandsGiveTheSameCells) {
  TempDir dir;
  std::mt19937 random(11);
  std::vector<std::uint8_t> bytes(30000);
  for (auto& b : bytes)
    b = static_cast<std::uint8_t>(random());
  WriteFile(dir / "in.raw", bytes);
  // At 77 x 51 packed 12-bit samples the frame needs about 5900 bytes, so 2500 bytes run out near
  // row 21, inside a band for the counts tried below.
  WriteFile(dir / "short.raw", std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 2500));

  struct Case {
    const char* name;
    unsigned depth;
    Packing packing;
    std::uint32_t header;
    std::uint32_t stride;
    const char* file;
  };
  const Case cases[] = {
      {"packed 10", 10, Packing::kPacked, 0, 0, "in.raw"},
      {"packed 14 after a header", 14, Packing::kPacked, 5, 0, "in.raw"},
      {"mipi 12 with a stride", 12, Packing::kMipi, 0, 200, "in.raw"},
      {"aligned 16", 16, Packing::kAligned, 0, 0, "in.raw"},
      {"short file", 12, Packing::kPacked, 0, 0, "short.raw"},
  };
  for (const Case& c : cases) {
    RawSettings s = Unity();
    s.path = (dir / c.file).string();
    s.width = 77;
    s.height = 51;
    s.layout.depth = c.depth;
    s.layout.packing = c.packing;
    s.layout.header = c.header;
    s.layout.stride = c.stride;
    std::string oneWarning;
    // The single-band result is the reference for both the cells and the warning text.
    Result<CellImage> one = DecodeRawFile(s, GammaTable(), &oneWarning, 1);
    ASSERT_TRUE(one.ok()) << c.name << ": " << one.error().message;
    // None of these counts divides the 25 cell rows evenly, and 40 exceeds them, so some bands
    // would have no row to decode.
    for (int bands : {2, 3, 7, 40}) {
      std::string warning;
      Result<CellImage> banded = DecodeRawFile(s, GammaTable(), &warning, bands);
      ASSERT_TRUE(banded.ok()) << c.name;
      EXPECT_EQ(0, std::memcmp(banded.value().cells.data(), one.value().cells.data(),
                               48 * 25 * sizeof(BayerCell)))
          << c.name << " in " << bands << " bands";
      // The warning must describe the file as a whole: several bands may run past its end, yet the
      // text stays that of one reader.
      EXPECT_EQ(warning, oneWarning) << c.name << " in " << bands << " bands";
    }
  }
  RawSettings s = Unity();
  s.path = (dir / "none.raw").string();
  s.width = 64;
  s.height = 64;
  s.layout.depth = 16;
  // An open failure inside a band has to come back as the error of the whole call.
  Result<CellImage> missing = DecodeRawFile(s, GammaTable(), nullptr, 3);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().message.find("No such file"), std::string::npos);
}

// Small files stay on one thread; a large one takes every thread offered.
TEST(DecodeBands, OneBandPerThreadWhereABandIsWorthIt) {
  RawSettings s;
  s.width = 640;
  s.height = 480;
  EXPECT_EQ(DecodeBands(s, 8), 1);
  s.width = 4096;
  s.height = 3072;
  EXPECT_EQ(DecodeBands(s, 1), 1);
  EXPECT_EQ(DecodeBands(s, 2), 2);
  // Zero threads still means one band, so a caller can use the result as a count without a check
  // of its own.
  EXPECT_EQ(DecodeBands(s, 0), 1);
}

}  // namespace
}  // namespace mirelva
