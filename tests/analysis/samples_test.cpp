#include "analysis/samples.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

struct PhaseCase {
  std::string name;
  RawLayout format;
  unsigned skip;  // bytes cut from the start of the rows
  unsigned phase;
};

class SmoothestPhaseTest : public ::testing::TestWithParam<PhaseCase> {};

// Rows read from a byte inside a group: the phase is where the next group
// starts.
TEST_P(SmoothestPhaseTest, FindsWhereTheGroupsStart) {
  const PhaseCase& c = GetParam();
  const std::vector<std::uint8_t> file = SceneFile(400, 12, c.format);
  Bytes bytes(file.size() - c.skip);
  std::copy(file.begin() + c.skip, file.end(), bytes.data());
  Samples scratch;
  EXPECT_EQ(SmoothestPhase(c.format, bytes, scratch), c.phase);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SmoothestPhaseTest,
    ::testing::Values(PhaseCase{"Mipi10FromByte0", {.depth = 10, .packing = Packing::kMipi}, 0, 0},
                      PhaseCase{"Mipi10FromByte2", {.depth = 10, .packing = Packing::kMipi}, 2, 3},
                      PhaseCase{"Mipi12FromByte1", {.depth = 12, .packing = Packing::kMipi}, 1, 2},
                      PhaseCase{"Words16FromOddByte", {.depth = 16}, 1, 1},
                      PhaseCase{"Word12BigFromOddByte",
                                {.depth = 12, .packing = Packing::kWord, .endian = ByteOrder::kBig},
                                3,
                                1}),
    [](const auto& info) { return info.param.name; });

TEST(UnusedBitsTest, TopBitsOfLowSamplesBottomBitsOfHighOnes) {
  EXPECT_EQ(UnusedBits({.depth = 10, .packing = Packing::kWord}), 0xFC00u);
  EXPECT_EQ(UnusedBits({.depth = 12, .packing = Packing::kWord, .msb = true}), 0x000Fu);
  EXPECT_EQ(UnusedBits({.depth = 8, .packing = Packing::kWord, .endian = ByteOrder::kBig}),
            0xFF00u);
  EXPECT_EQ(UnusedBits({.depth = 16}), 0u);
  EXPECT_EQ(UnusedBits({.depth = 12, .packing = Packing::kMipi}), 0u);
}

// A constant run costs a bit a sample past the first two; a run with a
// jump costs more.
TEST(NeighbourBitsTest, CostsABitPerSampleOfAFlatRun) {
  std::uint8_t flat[40 + kSlack] = {};
  std::fill_n(flat, 40, 77);
  Samples scratch;
  EXPECT_DOUBLE_EQ(NeighbourBits({.depth = 8}, flat, 40, scratch), 38.0);
  flat[20] = 200;
  EXPECT_GT(NeighbourBits({.depth = 8}, flat, 40, scratch), 38.0 + 2 * 6);
}

// A word's high byte varies far more across the picture than from one
// sample to the next; its low byte does not.
TEST(ByteStepsTest, HighBytesStepFarMoreFarThanNear) {
  const std::vector<std::uint8_t> file = SceneFile(600, 10, {.depth = 16});
  ByteSteps low, high;
  AddByteSteps(file.data(), file.size(), 0, 512, low);
  AddByteSteps(file.data(), file.size(), 1, 512, high);
  EXPECT_GT(high.far / (high.near + 1), 2 * low.far / (low.near + 1));
}

// Columns of padding hold one value throughout; those of samples do not.
TEST(ByteColumnRangesTest, PaddingColumnsAreConstant) {
  const RawLayout layout = {.depth = 8, .stride = 208};
  MemoryFile file(SceneFile(200, 60, layout));
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, 208);
  ASSERT_TRUE(blocks.ok());
  std::vector<std::uint8_t> low, high;
  ByteColumnRanges(blocks.value(), 208, 1, low, high);
  ASSERT_EQ(low.size(), 208u);
  unsigned constant = 0;
  for (std::size_t c = 0; c < 208; ++c)
    constant += low[c] == high[c];
  EXPECT_EQ(constant, 8u);
  for (std::size_t c = 200; c < 208; ++c)
    EXPECT_EQ(high[c], 0) << c;
}

}  // namespace
}  // namespace mirelva::analysis
