#include "analysis/calibration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelva::analysis {
namespace {

constexpr PatternKind kKinds[] = {PatternKind::kBayer, PatternKind::kMono, PatternKind::kQuad,
                                  PatternKind::kTile};

// A refit writes the maps from data; whatever it found, a map must be a
// rising function into [0, 1], or a higher belief could mean a lower
// probability.
TEST(CalibrationTest, EveryKindsMapsRiseWithinZeroAndOne) {
  for (PatternKind kind : kKinds) {
    const KindMaps& maps = MapsOf(kind);
    for (const auto& knots : {maps.layout, maps.order}) {
      ASSERT_FALSE(knots.empty()) << static_cast<int>(kind);
      for (std::size_t i = 0; i < knots.size(); ++i) {
        EXPECT_GE(knots[i].second, 0.0);
        EXPECT_LE(knots[i].second, 1.0);
        if (i == 0) continue;
        EXPECT_GE(knots[i].first, knots[i - 1].first) << static_cast<int>(kind) << " knot " << i;
        EXPECT_GE(knots[i].second, knots[i - 1].second) << static_cast<int>(kind) << " knot " << i;
      }
    }
  }
}

LayoutCandidate Candidate(std::uint32_t width, PatternKind kind, CfaPattern cfa, double score) {
  LayoutCandidate c;
  c.width = width;
  c.height = 480;
  c.layout = {.depth = 10, .packing = Packing::kMipi};
  c.kind = kind;
  c.cfa = cfa;
  c.score = score;
  return c;
}

// One layout's four orders, nearly tied, and a weak other layout: the
// layout's probability comes from its own kind's map, and its likeliest
// order stays first whatever the order map says of so weak a lead.
TEST(CalibrationTest, TheLayoutsKindPicksItsMapsAndTheLikeliestOrderStaysFirst) {
  using enum CfaPattern;
  for (PatternKind kind : kKinds) {
    SCOPED_TRACE(static_cast<int>(kind));
    const std::vector<LayoutCandidate> calibrated =
        Calibrated({Candidate(640, kind, kGbrg, 0.21), Candidate(640, kind, kBggr, 0.23),
                    Candidate(640, kind, kRggb, 0.25), Candidate(640, kind, kGrbg, 0.22),
                    Candidate(1280, PatternKind::kBayer, kRggb, 0.09)});
    ASSERT_EQ(calibrated.size(), 5u);
    const LayoutCandidate& best = calibrated.front();
    EXPECT_EQ(best.cfa, kRggb);
    const double own = MapBelief(MapsOf(kind).layout, 0.91);
    const double other = MapBelief(MapsOf(PatternKind::kBayer).layout, 0.09);
    const double scale = own + other > 1 ? 1 / (own + other) : 1;
    EXPECT_NEAR(best.layoutScore, own * scale, 1e-12);
    double sum = 0;
    for (const LayoutCandidate& c : calibrated) {
      EXPECT_LE(c.score, best.score);
      EXPECT_LE(c.score, c.layoutScore + 1e-12);
      if (c.width == 640) sum += c.score;
    }
    // The orders share their layout's probability.
    EXPECT_NEAR(sum, best.layoutScore, 1e-12);
  }
}

}  // namespace
}  // namespace mirelva::analysis
