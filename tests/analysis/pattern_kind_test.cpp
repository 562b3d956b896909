#include "analysis/pattern_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "analysis/calibration.h"
#include "analysis/layout_guess.h"
#include "tests/analysis/memory_file.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::analysis {
namespace {

// A scene through a colour filter tile given as rows of letters: smooth
// shapes with texture and a colour that changes over the picture, each
// filter passing its own share of it (green the most, infrared a dim share
// of red, clear all three), a black level, shot and read noise.
std::vector<std::uint16_t> TiledScene(unsigned width, unsigned height, unsigned depth,
                                      const std::vector<std::string>& tile, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double full = (1 << depth) - 1;
  std::vector<std::uint16_t> samples(std::size_t{width} * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      const double shapes = 0.45 + 0.2 * std::sin(7 * u + 3 * v) * std::cos(5 * v - 2 * u) +
                            0.1 * std::sin(40 * u * v + 9 * u) +
                            0.05 * std::sin(0.9 * x + 0.4 * y) * (u > 0.5);
      const double red = shapes * (0.5 + 0.2 * u), green = shapes * 0.9,
                   blue = shapes * (0.4 + 0.3 * v);
      const std::string& row = tile[y % tile.size()];
      double signal = 0;
      switch (row[x % row.size()]) {
        case 'R':
          signal = red;
          break;
        case 'G':
          signal = green;
          break;
        case 'B':
          signal = blue;
          break;
        case 'I':
          signal = 0.3 * red;
          break;
        default:
          signal = (red + green + blue) / 2.2;
      }
      const double value =
          (0.04 + 0.8 * signal) * full + noise(random) * std::sqrt(signal * full / 64 + 1);
      samples[std::size_t{y} * width + x] =
          static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, full));
    }
  }
  return samples;
}

struct KindCase {
  std::string name;
  std::vector<std::string> tile;
  PatternKind kind;
};

class PatternKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PatternKindTest, TellsTheKindFromTheRows) {
  const KindCase& c = GetParam();
  constexpr unsigned kWidth = 400, kRows = 8, kBands = 12;
  const auto scene = TiledScene(kWidth, kRows * kBands * 4, 12, c.tile, 5);
  // Runs of eight rows from every fourth band of eight, as the stage reads.
  std::vector<std::uint16_t> rows;
  for (unsigned b = 0; b < kBands; ++b) {
    const auto from = scene.begin() + std::ptrdiff_t{b} * 4 * kRows * kWidth;
    rows.insert(rows.end(), from, from + kRows * kWidth);
  }
  const PatternEvidence evidence = PatternOfRows(rows, kWidth, kRows, kBands);
  EXPECT_EQ(evidence.kind, c.kind)
      << "excess " << evidence.neighbourExcess << " edge " << evidence.blockEdge << " cell "
      << evidence.cellSpread << " tile " << evidence.tileSpread;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PatternKindTest,
    ::testing::Values(KindCase{"Mono", {"W"}, PatternKind::kMono},
                      KindCase{"Rggb", {"RG", "GB"}, PatternKind::kBayer},
                      KindCase{"Gbrg", {"GB", "RG"}, PatternKind::kBayer},
                      KindCase{"QuadRggb", {"RRGG", "RRGG", "GGBB", "GGBB"}, PatternKind::kQuad},
                      KindCase{"QuadBggr", {"BBGG", "BBGG", "GGRR", "GGRR"}, PatternKind::kQuad},
                      KindCase{"RgbIr", {"BGRG", "GIGI", "RGBG", "GIGI"}, PatternKind::kTile}),
    [](const auto& info) { return info.param.name; });

TEST(PatternKindTest, GroupsAnRgbIrTilesPositionsByTheirMeans) {
  constexpr unsigned kWidth = 400, kHeight = 96;
  const auto rows = TiledScene(kWidth, kHeight, 12, {"BGRG", "GIGI", "RGBG", "GIGI"}, 9);
  const PatternEvidence evidence = PatternOfRows(rows, kWidth, 8, kHeight / 8);
  ASSERT_EQ(evidence.kind, PatternKind::kTile);
  // Green's eight places first, then the infrared four apart from them.
  ASSERT_GE(evidence.groups.size(), 2u);
  EXPECT_EQ(evidence.groups[0].positions, (std::vector<std::uint8_t>{1, 3, 4, 6, 9, 11, 12, 14}));
  EXPECT_EQ(evidence.groups[1].positions, (std::vector<std::uint8_t>{5, 7, 13, 15}));
  EXPECT_LT(evidence.groups[1].level, 0.5);
}

// Whole files: the layout of a monochrome capture is found with its
// pattern, where the Bayer stages alone read rows of half the width.
struct FileCase {
  std::string name;
  unsigned width, height;
  RawLayout layout;
  std::vector<std::string> tile;
  PatternKind kind;
  CfaPattern cfa;  // of a Quad Bayer capture's blocks
};

class PatternKindFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(PatternKindFileTest, FindsTheLayoutWithItsPattern) {
  const FileCase& c = GetParam();
  const auto samples = TiledScene(c.width, c.height, c.layout.depth, c.tile, 3);
  MemoryFile file(mirelva::testing::EncodeLayout(samples, c.width, c.height, c.layout, false));
  Result<std::vector<LayoutCandidate>> guessed = GuessLayouts(file.input, 5);
  ASSERT_TRUE(guessed.ok()) << guessed.error().message;
  const LayoutCandidate& best = guessed.value().front();
  EXPECT_EQ(best.width, c.width);
  EXPECT_EQ(best.height, c.height);
  EXPECT_EQ(best.layout, c.layout);
  EXPECT_EQ(best.kind, c.kind);
  if (c.kind == PatternKind::kQuad) {
    // Red against blue is as weak a sign in blocks as in single photosites.
    std::vector<CfaPattern> orders;
    for (const LayoutCandidate& other : guessed.value())
      if (other.SameLayout(best) && other.kind == PatternKind::kQuad) orders.push_back(other.cfa);
    orders.resize(std::min<std::size_t>(orders.size(), 2));
    EXPECT_NE(std::find(orders.begin(), orders.end(), c.cfa), orders.end());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PatternKindFileTest,
    ::testing::Values(FileCase{"Mono12Packed",
                               650,
                               480,
                               {.depth = 12, .packing = Packing::kPacked},
                               {"W"},
                               PatternKind::kMono,
                               CfaPattern::kRggb},
                      // Rows of half the width alternate
                      // like a Bayer image's down its
                      // columns only.
                      FileCase{"Mono12Words",
                               640,
                               400,
                               {.depth = 12, .packing = Packing::kWord, .msb = true},
                               {"W"},
                               PatternKind::kMono,
                               CfaPattern::kRggb},
                      // Colours change every two samples:
                      // predicted two along, the words
                      // read smoother as bytes.
                      FileCase{"Quad16Words",
                               656,
                               480,
                               {.depth = 16},
                               {"RRGG", "RRGG", "GGBB", "GGBB"},
                               PatternKind::kQuad,
                               CfaPattern::kRggb},
                      FileCase{"Mono10Mipi",
                               752,
                               480,
                               {.depth = 10, .packing = Packing::kMipi},
                               {"W"},
                               PatternKind::kMono,
                               CfaPattern::kRggb}),
    [](const auto& info) { return info.param.name; });

TEST(CalibrationTest, MapsBeliefsAlongTheKnots) {
  const std::vector<std::pair<double, double>> knots = {{0.2, 0.1}, {0.6, 0.5}, {0.9, 0.95}};
  struct Case {
    double belief, share;
  };
  for (const Case& c : {Case{0.0, 0.0}, Case{0.1, 0.05}, Case{0.2, 0.1}, Case{0.4, 0.3},
                        Case{0.75, 0.725}, Case{0.9, 0.95}, Case{1.5, 0.95}})
    EXPECT_NEAR(MapBelief(knots, c.belief), c.share, 1e-12) << c.belief;
}

TEST(CalibrationTest, ScoresAreProbabilitiesOfLayoutsAndTheirPatterns) {
  LayoutCandidate a;
  a.width = 640;
  a.height = 480;
  a.score = 0.5;
  LayoutCandidate b = a;
  b.cfa = CfaPattern::kBggr;
  b.score = 0.3;
  LayoutCandidate other = a;
  other.width = 320;
  other.height = 960;
  other.score = 0.2;
  const std::vector<LayoutCandidate> calibrated = Calibrated({b, other, a});
  ASSERT_EQ(calibrated.size(), 3u);
  double sum = 0;
  for (const LayoutCandidate& c : calibrated) {
    EXPECT_GE(c.score, 0.0);
    EXPECT_LE(c.score, c.layoutScore + 1e-12);
    sum += c.score;
  }
  EXPECT_LE(sum, 1.0 + 1e-12);
  // The orders of one layout share its probability, the likelier first.
  EXPECT_EQ(calibrated[0].cfa, CfaPattern::kRggb);
  EXPECT_DOUBLE_EQ(calibrated[0].layoutScore, calibrated[1].layoutScore);
  EXPECT_GE(calibrated[0].layoutScore, calibrated[2].layoutScore);
}

}  // namespace
}  // namespace mirelva::analysis
