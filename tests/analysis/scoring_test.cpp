/*
 * Checks the figures that rank guesses about a raw file, with inputs small enough to work the
 * answers out by hand. The belief tests turn coding costs, row lags and covered bytes into numbers
 * from 0 to 1. The later tests turn a geometry measured in bits into a layout the options can
 * name, then sort, thin and cut a list of candidates. No test reads a file or shares state with
 * another.
 */
#include "analysis/scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace mirelva::analysis {
namespace {

TEST(FormatBeliefTest, FewerBitsPerByteAreLikelierAndEqualReadingsCountOnce) {
  const RawLayout a = {.depth = 8}, b = {.depth = 10, .packing = Packing::kMipi};
  // Half a bit per byte apart: the cheaper one is all but certain.
  const std::vector<FormatCost> apart = {{a, 3.0}, {b, 3.5}};
  // The weights are 1 and exp(-40 * 0.5) = exp(-20), about 2e-9, so dividing by their sum moves
  // either figure by less than its tolerance.
  EXPECT_NEAR(FormatBelief(apart, 0), 1.0, 1e-8);
  EXPECT_NEAR(FormatBelief(apart, 1), std::exp(-20.0), 1e-12);
  // Formats that read the bytes alike are one reading, not rivals.
  const std::vector<FormatCost> alike = {{a, 3.0}, {b, 3.0}};
  EXPECT_DOUBLE_EQ(FormatBelief(alike, 0), 1.0);
  // Half as likely at ln 2 / 40 bits per byte more.
  const std::vector<FormatCost> runnerUp = {{a, 3.0}, {b, 3.0 + std::log(2.0) / kBeliefPerBit}};
  // The weights are 1 and 1/2; divided by their sum, 3/2, they give 2/3 and 1/3.
  EXPECT_NEAR(FormatBelief(runnerUp, 0), 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(FormatBelief(runnerUp, 1), 1.0 / 3.0, 1e-12);
}

TEST(LagBeliefTest, DeepDipsNearTheDeepestAreSure) {
  EXPECT_DOUBLE_EQ(LagBelief({.lag = 100, .ratio = 0.4, .difference = 10}, 10), 1.0);
  EXPECT_DOUBLE_EQ(LagBelief({.lag = 100, .ratio = 0.75, .difference = 10}, 10), 0.5);
  EXPECT_DOUBLE_EQ(LagBelief({.lag = 100, .ratio = 1.2, .difference = 10}, 10), 0.0);
  // 12.5 is a quarter above the deepest difference, 10, and that costs a factor of e; the ratio of
  // 0.4 alone would give full belief.
  EXPECT_NEAR(LagBelief({.lag = 100, .ratio = 0.4, .difference = 12.5}, 10), std::exp(-1.0), 1e-9);
}

TEST(GeometryBeliefTest, TheShareOfTheFileExplained) {
  Geometry g;
  g.pitchBits = 1000 * 8;
  g.rows = 250;
  // 250 rows of 1000 bytes cover 250,000 bytes. A quarter of the file gives 0.5, its square root,
  // and a geometry larger than the file stays at 1.
  EXPECT_DOUBLE_EQ(GeometryBelief(g, 1000000), 0.5);
  EXPECT_DOUBLE_EQ(GeometryBelief(g, 250000), 1.0);
  EXPECT_DOUBLE_EQ(GeometryBelief(g, 100000), 1.0);
}

struct LayoutCase {
  std::string name;
  RawLayout format;
  std::uint32_t width;
  std::uint64_t pitchBits, startBit, firstRow;
  RawLayout layout;
};

class LayoutOfTest : public ::testing::TestWithParam<LayoutCase> {};

// The packing's own pitch where it matches, packed where aligned rows would
// need padding they lack, a stride otherwise; the header is whole bytes to
// the first image row.
TEST_P(LayoutOfTest, NamesThePitchAsTheOptionsSayIt) {
  const LayoutCase& c = GetParam();
  Geometry g;
  g.format = c.format;
  g.width = c.width;
  g.pitchBits = c.pitchBits;
  g.startBit = c.startBit;
  g.firstRow = c.firstRow;
  EXPECT_EQ(LayoutOf(g), c.layout);
}

// 344 samples of 12 bits fill 4128 bits, or 516 bytes, a multiple of 4; 342 fill 4104 bits, or 513
// bytes, which aligned rows would pad. In the stride case the header is 100 bytes of start plus
// two skipped rows of 640.
INSTANTIATE_TEST_SUITE_P(
    Pitches, LayoutOfTest,
    ::testing::Values(LayoutCase{"AlignedOwn",
                                 {.depth = 12, .packing = Packing::kAligned},
                                 344,
                                 4128,
                                 0,
                                 0,
                                 {.depth = 12, .packing = Packing::kAligned}},
                      LayoutCase{"PackedStream",
                                 {.depth = 12, .packing = Packing::kAligned},
                                 342,
                                 4104,
                                 0,
                                 0,
                                 {.depth = 12, .packing = Packing::kPacked}},
                      LayoutCase{"Stride",
                                 {.depth = 16},
                                 300,
                                 640 * 8,
                                 8 * 100,
                                 2,
                                 {.depth = 16, .header = 100 + 2 * 640, .stride = 640}},
                      LayoutCase{"MipiStride",
                                 {.depth = 10, .packing = Packing::kMipi},
                                 344,
                                 512 * 8,
                                 0,
                                 0,
                                 {.depth = 10, .packing = Packing::kMipi, .stride = 512}}),
    [](const auto& info) { return info.param.name; });

// Best first, each layout and order once, at most `top`.
TEST(BestCandidatesTest, SortsDropsRepeatsAndCuts) {
  const auto candidate = [](std::uint32_t width, CfaPattern cfa, double score) {
    LayoutCandidate c;
    c.width = width;
    c.height = 100;
    c.layout = {.depth = 8};
    c.cfa = cfa;
    c.score = score;
    return c;
  };
  // The 320-wide RGGB layout comes twice and keeps its better score, 0.4. Four distinct candidates
  // remain, and the limit of 3 drops the one at 0.1.
  const std::vector<LayoutCandidate> best = BestCandidates(
      {candidate(320, CfaPattern::kRggb, 0.2), candidate(640, CfaPattern::kRggb, 0.5),
       candidate(320, CfaPattern::kRggb, 0.4), candidate(320, CfaPattern::kBggr, 0.3),
       candidate(100, CfaPattern::kBggr, 0.1)},
      3);
  ASSERT_EQ(best.size(), 3u);
  EXPECT_EQ(best[0].width, 640u);
  EXPECT_EQ(best[1].width, 320u);
  EXPECT_EQ(best[1].score, 0.4);
  EXPECT_EQ(best[2].cfa, CfaPattern::kBggr);
  EXPECT_EQ(best[2].score, 0.3);
}

}  // namespace
}  // namespace mirelva::analysis
