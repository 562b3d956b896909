#include "analysis/bayer_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

bool GreenOnMainDiagonal(CfaPattern cfa) {
  return cfa == CfaPattern::kGrbg || cfa == CfaPattern::kGbrg;
}

struct OrderCase {
  std::string name;
  CfaPattern cfa;
  std::uint64_t firstRow;  // image rows start this far down the grid
};

class FindCfaTest : public ::testing::TestWithParam<OrderCase> {};

// In a scene whose signs are plain, green lies on the diagonal whose
// samples agree, and blue where the other diagonal swings more for its
// level and grows towards the top. Image rows that start on an odd grid row
// shift the cells by a row.
TEST_P(FindCfaTest, PutsGreenOnItsDiagonalAndBlueUnderTheSky) {
  const OrderCase& c = GetParam();
  constexpr unsigned kWidth = 340, kHeight = 240;
  std::vector<std::uint8_t> bytes = PlainFile(kWidth, kHeight, {.depth = 16}, c.cfa);
  bytes.insert(bytes.begin(), c.firstRow * kWidth * 2, 0);
  MemoryFile file(std::move(bytes));
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, 2 * kWidth + 1);
  ASSERT_TRUE(blocks.ok());
  const DecodedRows rows = DecodeBlocks({.depth = 16}, blocks.value(), 0, kWidth * 16, kWidth);
  const std::vector<CfaBelief> beliefs = FindCfa(rows, kWidth, c.firstRow, kHeight);
  ASSERT_EQ(beliefs.size(), 4u);
  const double total =
      std::accumulate(beliefs.begin(), beliefs.end(), 0.0,
                      [](double sum, const CfaBelief& b) { return sum + b.probability; });
  EXPECT_NEAR(total, 1.0, 1e-12);
  double green = 0;
  for (const CfaBelief& b : beliefs)
    green += GreenOnMainDiagonal(b.cfa) == GreenOnMainDiagonal(c.cfa) ? b.probability : 0;
  EXPECT_GT(green, 0.9);
  const CfaBelief& best = *std::max_element(
      beliefs.begin(), beliefs.end(),
      [](const CfaBelief& a, const CfaBelief& b) { return a.probability < b.probability; });
  EXPECT_EQ(best.cfa, c.cfa);
  // Weak signs never make one order nearly certain.
  EXPECT_LT(best.probability, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Orders, FindCfaTest,
                         ::testing::Values(OrderCase{"Rggb", CfaPattern::kRggb, 0},
                                           OrderCase{"Grbg", CfaPattern::kGrbg, 0},
                                           OrderCase{"Gbrg", CfaPattern::kGbrg, 2},
                                           OrderCase{"Bggr", CfaPattern::kBggr, 1}),
                         [](const auto& info) { return info.param.name; });

TEST(FindCfaTest, WithoutWholeCellsEveryOrderIsAsLikely) {
  const std::vector<CfaBelief> beliefs = FindCfa(DecodedRows{}, 340, 0, 100);
  ASSERT_EQ(beliefs.size(), 4u);
  for (const CfaBelief& b : beliefs)
    EXPECT_EQ(b.probability, 0.25);
}

}  // namespace
}  // namespace mirelva::analysis
