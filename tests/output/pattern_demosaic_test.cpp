// The demosaic of any colour filter pattern against the plain computation of
// tests/support/plain_demosaic.h, on planes of odd sizes, and binned Quad
// Bayer against the block means.
#include "output/pattern_demosaic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/pattern_plane.h"
#include "output/channels.h"
#include "output/demosaic.h"
#include "tests/support/files.h"
#include "tests/support/plain_demosaic.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

// 45 x 29 photosites of a plane 64 wide: no whole number of any tile but
// the 1x1, and columns past the width that must not be read.
constexpr std::size_t kWidth = 45, kHeight = 29, kPlaneWidth = 64;

struct PatternCase {
  const char* name;
  const char* cfa;
  std::size_t reach;  // as far as the farthest colour lies
};

void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << c.name;
}

std::vector<std::string> RowsOf(const Pattern& pattern) {
  std::vector<std::string> rows;
  for (std::size_t y = 0; y < pattern.height; ++y)
    rows.emplace_back(&pattern.letters[y * pattern.width], pattern.width);
  return rows;
}

// Random samples, with zeros past the width as the widening leaves them.
std::vector<std::uint16_t> RandomPlane(unsigned seed) {
  std::vector<std::uint16_t> plane = testing::RandomSamples(kPlaneWidth * kHeight, 16, seed);
  for (std::size_t y = 0; y < kHeight; ++y)
    std::fill(plane.begin() + y * kPlaneWidth + kWidth, plane.begin() + (y + 1) * kPlaneWidth, 0);
  return plane;
}

std::vector<std::uint16_t> Colours(PlaneRows& plane, const Pattern& pattern, std::size_t width) {
  PatternColourRows rows(plane, pattern, width);
  std::vector<std::uint16_t> image;
  for (std::size_t y = 0; y < rows.height(); ++y)
    image.insert(image.end(), rows.Row(y), rows.Row(y) + 3 * rows.width());
  return image;
}

class EveryPattern : public ::testing::TestWithParam<PatternCase> {
 protected:
  Pattern pattern_ = ParsePattern(GetParam().cfa).value();
};

TEST_P(EveryPattern, BilinearIsEachColoursTentMeanOfItsOwnPhotosites) {
  const std::vector<std::uint16_t> samples = RandomPlane(7);
  ImagePlaneRows plane({samples.data(), kPlaneWidth, kHeight});
  EXPECT_EQ(PatternColourRows::Reach(pattern_), GetParam().reach);
  const testing::PlainCapture capture{
      RowsOf(pattern_), kWidth, kHeight,
      [&](std::size_t x, std::size_t y) { return samples[y * kPlaneWidth + x]; }};
  const std::vector<std::uint16_t> expected = testing::PlainBilinear(capture);
  const std::vector<std::uint16_t> got = Colours(plane, pattern_, kWidth);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], expected[i])
        << "pixel " << i / 3 % kWidth << "," << i / 3 / kWidth << " colour " << i % 3;
}

// A flat field stays flat to its edges in every colour the pattern holds:
// a Quad Bayer tile's top row, whose blue lies two rows down, is no
// exception.
TEST_P(EveryPattern, AFlatFieldStaysFlatToTheEdges) {
  const std::vector<std::uint16_t> samples(kPlaneWidth * kHeight, 1000);
  ImagePlaneRows plane({samples.data(), kPlaneWidth, kHeight});
  const std::vector<std::uint16_t> got = Colours(plane, pattern_, kWidth);
  for (std::size_t c = 0; c < 3; ++c) {
    const bool held =
        IsMonochrome(pattern_) || TypedForm(pattern_).find("RGB"[c]) != std::string::npos;
    for (std::size_t i = c; i < got.size(); i += 3)
      ASSERT_EQ(got[i], held ? 1000 : 0)
          << "pixel " << i / 3 % kWidth << "," << i / 3 / kWidth << " colour " << c;
  }
}

// A file decoded band by band, two rows at a time, gives the colours of the
// whole plane: the ring keeps every row a neighbourhood reads.
TEST_P(EveryPattern, DecodedBandsGiveThePlanesColours) {
  testing::TempDir dir;
  const std::vector<std::uint16_t> raw = testing::RandomSamples(kWidth * kHeight, 12, 8);
  testing::WriteFile(dir / "in.raw", testing::EncodeRaw(raw, kWidth, kHeight, 12, true));
  RawSettings settings;
  settings.path = (dir / "in.raw").string();
  settings.width = kWidth;
  settings.height = kHeight;
  settings.layout.depth = 12;
  settings.layout.packing = Packing::kPacked;
  settings.cfa = CfaPattern::kTile;
  settings.tile = pattern_;
  settings.gainR = 300;
  settings.gainB = 200;
  settings.obOffset = -40;
  const GammaTable table;
  Result<SamplePlane> whole = ReadPatternPlane(settings, table);
  ASSERT_TRUE(whole.ok()) << whole.error().message;
  ImagePlaneRows inMemory(whole.value().View());
  Result<DecodedPlaneRows> decoded =
      DecodedPlaneRows::Open(settings, table, PatternColourRows::KeptRows(pattern_), 2);
  ASSERT_TRUE(decoded.ok()) << decoded.error().message;
  EXPECT_EQ(Colours(decoded.value(), pattern_, kWidth), Colours(inMemory, pattern_, kWidth));
  EXPECT_TRUE(decoded.value().Finish().ok());
}

INSTANTIATE_TEST_SUITE_P(
    NamedAndTyped, EveryPattern,
    ::testing::Values(PatternCase{"Rggb", "rggb", 1}, PatternCase{"Grbg", "grbg", 1},
                      PatternCase{"Gbrg", "gbrg", 1}, PatternCase{"Bggr", "bggr", 1},
                      PatternCase{"Mono", "mono", 0}, PatternCase{"QuadRggb", "quad-rggb", 1},
                      PatternCase{"QuadGrbg", "quad-grbg", 1},
                      PatternCase{"QuadGbrg", "quad-gbrg", 1},
                      PatternCase{"QuadBggr", "quad-bggr", 1},
                      PatternCase{"RgbIr", "BGRG/GIGI/RGBG/GIGI", 2},
                      PatternCase{"RgIb", "RGIB", 1},
                      // Red once in 8x8: 4 from the farthest photosite.
                      PatternCase{"LoneRed",
                                  "RGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/GGGGGGGG/"
                                  "GGGGGGGG/GGGGGGGG/GGGGGGGB",
                                  4}),
    [](const auto& info) { return std::string(info.param.name); });

// On a 2x2 Bayer order the pattern demosaic is the Bayer path's bilinear
// wherever that one needs no mirrored photosite.
TEST(PatternBilinear, IsTheBayerBilinearInside) {
  const std::vector<std::uint16_t> samples = RandomPlane(9);
  for (const CfaOrder& order : kCfaOrders) {
    RawSettings settings;
    settings.cfa = order.code;
    settings.gainR = settings.gainG = settings.gainB = 256;
    Result<CellImage> cells =
        BuildCellImage(Array2DRef<const std::uint16_t>(samples.data(), kPlaneWidth, kHeight - 1),
                       settings, GammaTable());
    ASSERT_TRUE(cells.ok());
    ColourRows bayer(cells.value().View(), order, kWidth, Demosaic::kBilinear);
    ImagePlaneRows plane({samples.data(), kPlaneWidth, kHeight - 1});
    PatternColourRows pattern(plane, PatternOf(order), kWidth);
    for (std::size_t y = 0; y < kHeight - 1; ++y) {
      const std::vector<std::uint16_t> want(bayer.Row(y), bayer.Row(y) + 3 * kWidth);
      const std::uint16_t* got = pattern.Row(y);
      if (y == 0 || y + 2 == kHeight) continue;
      for (std::size_t i = 3; i < 3 * (kWidth - 1); ++i)
        ASSERT_EQ(got[i], want[i]) << order.name << " at " << i / 3 << "," << y;
    }
  }
}

// Each Bayer cell of a binned Quad Bayer plane holds the rounded-down means
// of the tile's four blocks, each block in its place of the order.
TEST(BinnedCellRows, HoldTheBlockMeans) {
  const std::vector<std::uint16_t> samples = RandomPlane(10);
  for (const CfaOrder& order : kCfaOrders) {
    ImagePlaneRows plane({samples.data(), kPlaneWidth, kHeight});
    BinnedCellRows cells(plane, order);
    ASSERT_EQ(cells.width(), kPlaneWidth / 4);
    ASSERT_EQ(cells.height(), kHeight / 4);
    for (std::size_t cy = 0; cy < cells.height(); ++cy) {
      const BayerCell* row = cells.Row(cy);
      for (std::size_t cx = 0; cx < cells.width(); ++cx)
        for (std::size_t block = 0; block < 4; ++block) {
          const std::size_t x = 4 * cx + 2 * (block % 2), y = 4 * cy + 2 * (block / 2);
          const unsigned sum = samples[y * kPlaneWidth + x] + samples[y * kPlaneWidth + x + 1] +
                               samples[(y + 1) * kPlaneWidth + x] +
                               samples[(y + 1) * kPlaneWidth + x + 1];
          ASSERT_EQ(Sample(row[cx], static_cast<Channel>(order.at[block])), sum / 4)
              << order.name << " cell " << cx << "," << cy << " block " << block;
        }
    }
  }
}

}  // namespace
}  // namespace mirelva
