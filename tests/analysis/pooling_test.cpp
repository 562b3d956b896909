#include "analysis/pooling.h"

#include <gtest/gtest.h>

#include <cmath>

#include <vector>

namespace mirelva::analysis {
namespace {

LayoutCandidate Candidate(std::uint32_t width, CfaPattern cfa, double score,
                          std::optional<std::uint32_t> black = std::nullopt) {
  LayoutCandidate c;
  c.width = width;
  c.height = 480;
  c.layout = {.depth = 12, .packing = Packing::kMipi};
  c.cfa = cfa;
  c.score = score;
  c.black = black;
  return c;
}

// Three files of one sensor: two read it best, one (a flat scene) is taken
// for rows of another width, and each leans to red and blue its own way.
TEST(PoolCandidates, TheLayoutAndOrderOfTheSetWin) {
  using enum CfaPattern;
  const std::vector<std::vector<LayoutCandidate>> files = {
      {Candidate(640, kRggb, 0.5, 64), Candidate(640, kBggr, 0.4, 64)},
      {Candidate(640, kBggr, 0.45, 66), Candidate(640, kRggb, 0.44, 66),
       Candidate(656, kRggb, 0.05)},
      {Candidate(656, kRggb, 0.6), Candidate(640, kRggb, 0.3, 60), Candidate(640, kBggr, 0.1)},
  };
  const PooledGuess pooled = PoolCandidates(files, 3);
  ASSERT_EQ(pooled.candidates.size(), 3u);
  const LayoutCandidate& best = pooled.candidates.front();
  EXPECT_EQ(best.width, 640u);
  EXPECT_EQ(best.cfa, kRggb);
  // 0.5 * 0.44 * 0.3 against 0.4 * 0.45 * 0.1, each to the power 1/sqrt(3)
  // (three files of one sensor weigh as fewer independent ones): red and
  // blue told apart by the set where no single file could.
  const double rggb = std::pow(0.066, 1 / std::sqrt(3.0)),
               bggr = std::pow(0.018, 1 / std::sqrt(3.0));
  EXPECT_NEAR(best.orderConfidence, (rggb - bggr) / (rggb + bggr), 1e-9);
  EXPECT_EQ(best.black, 64u);  // the median of the files that show one
  EXPECT_EQ(pooled.disagreeing, std::vector<std::size_t>{2});
  double sum = 0;
  for (const LayoutCandidate& c : pooled.candidates)
    sum += c.score;
  EXPECT_LE(sum, 1.0 + 1e-9);
}

TEST(PoolCandidates, AFileWithoutCandidatesDisagrees) {
  const std::vector<std::vector<LayoutCandidate>> files = {{Candidate(640, CfaPattern::kGrbg, 0.9)},
                                                           {}};
  const PooledGuess pooled = PoolCandidates(files, 5);
  ASSERT_FALSE(pooled.candidates.empty());
  EXPECT_EQ(pooled.candidates.front().width, 640u);
  EXPECT_FALSE(pooled.candidates.front().black);
  EXPECT_EQ(pooled.disagreeing, std::vector<std::size_t>{1});
  EXPECT_TRUE(PoolCandidates({{}, {}}, 5).candidates.empty());
}

}  // namespace
}  // namespace mirelva::analysis
