#include "analysis/row_pitch.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/row_ends.h"
#include "analysis/samples.h"
#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

struct PitchCase {
  std::string name;
  unsigned width, height;
  RawLayout layout;
  std::uint64_t lag;  // bytes two rows apart
};

// Widths no sensor has, so that the rows must be found in the data.
const PitchCase kPitchCases[] = {
    {"Bytes", 328, 200, {.depth = 8}, 656},
    {"Aligned12", 344, 200, {.depth = 12, .packing = Packing::kAligned}, 1032},
    {"Packed12", 342, 200, {.depth = 12, .packing = Packing::kPacked}, 1026},
    {"Mipi10Stride", 344, 200, {.depth = 10, .packing = Packing::kMipi, .stride = 512}, 1024},
    {"Words16", 336, 200, {.depth = 16}, 1344},
    {"Word10High", 360, 200, {.depth = 10, .packing = Packing::kWord, .msb = true}, 1440},
};

class RowPitchTest : public ::testing::TestWithParam<PitchCase> {};

// The file repeats best two rows apart, the same colours under each other:
// within reach of the lag, which the rows' ends then settle.
TEST_P(RowPitchTest, RepeatsBestTwoRowsApart) {
  const PitchCase& c = GetParam();
  MemoryFile file(SceneFile(c.width, c.height, c.layout, CfaPattern::kGbrg, 2));
  RawLayout format = c.layout;
  format.stride = 0;
  if (format.packing == Packing::kPacked) format.packing = Packing::kAligned;
  Result<std::vector<RowLag>> lags = FindRowLags(file.reader, format);
  ASSERT_TRUE(lags.ok()) << lags.error().message;
  ASSERT_FALSE(lags.value().empty());
  const RowLagChoice choice = ChooseRowLags(file.reader, format, lags.value());
  ASSERT_FALSE(choice.lags.empty());
  const std::uint64_t found = choice.lags.front().lag;
  EXPECT_LE(found, c.lag + LagReach(format, c.lag));
  EXPECT_GE(found + LagReach(format, c.lag), c.lag);
  EXPECT_LE(choice.lags.size(), 3u);
}

// A few colour periods off, the rows' ends line up only at the true lag,
// and the samples two rows apart agree best there.
TEST_P(RowPitchTest, RowEndsAndSamplesSettleALagFoundAFewBytesOff) {
  const PitchCase& c = GetParam();
  MemoryFile file(SceneFile(c.width, c.height, c.layout, CfaPattern::kGbrg, 2));
  RawLayout format = c.layout;
  format.stride = 0;
  if (format.packing == Packing::kPacked) format.packing = Packing::kAligned;
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, c.lag / 2 + 64);
  ASSERT_TRUE(blocks.ok());
  for (std::int64_t off : {-8, 0, 6}) {
    const std::uint64_t lag = c.lag + off;
    EXPECT_EQ(RefineRowLag(format, blocks.value(), lag, {}).lag, c.lag) << off;
    // Samples are compared a whole group along only.
    if (c.lag % GroupBytes(format) == 0) {
      EXPECT_EQ(BestSampleLag(format, blocks.value(), lag, LagReach(format, lag)), c.lag) << off;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowPitchTest, ::testing::ValuesIn(kPitchCases),
                         [](const auto& info) { return info.param.name; });

// Padding recurs at the row pitch all over the file; a picture without
// padding shows none.
TEST(PaddingPitchTest, FindsThePitchOfPaddedRowsOnly) {
  MemoryFile padded(SceneFile(300, 200, {.depth = 8, .stride = 320}));
  EXPECT_EQ(PaddingPitch(padded.reader, 2000), std::optional<std::uint64_t>(320));
  MemoryFile plain(SceneFile(300, 200, {.depth = 8}));
  EXPECT_EQ(PaddingPitch(plain.reader, 2000), std::nullopt);
}

TEST(RowMultipleTest, CountsWholeRowsWithinTheDipsError) {
  const RawLayout bytes = {.depth = 8};
  EXPECT_EQ(RowMultiple(bytes, 3000, 2000), 3u);  // three rows of a two-row lag of 2000
  EXPECT_EQ(RowMultiple(bytes, 3003, 2000), 3u);  // found a few bytes off
  EXPECT_EQ(RowMultiple(bytes, 3500, 2000), 0u);  // between multiples
  EXPECT_EQ(RowMultiple(bytes, 1000, 2000), 1u);
  EXPECT_EQ(RowMultiple(bytes, 100, 1), 0u);  // no row to count
}

TEST(RowPitchTest, SensorLagsAndReach) {
  EXPECT_EQ(SensorRowLag({.depth = 12, .packing = Packing::kPacked}, 1932), 1932u * 12 / 4);
  EXPECT_EQ(SensorRowLag({.depth = 10, .packing = Packing::kMipi}, 640), 1600u);
  EXPECT_EQ(SensorRowLag({.depth = 16}, 640), 2560u);
  EXPECT_EQ(PackedOf({.depth = 12, .packing = Packing::kAligned}).packing, Packing::kPacked);
  EXPECT_EQ(PackedOf({.depth = 12, .packing = Packing::kMipi}).packing, Packing::kMipi);
  // Four to sixteen colour periods, else a two-hundredth of the lag.
  EXPECT_EQ(LagReach({.depth = 8}, 1000), 8u);
  EXPECT_EQ(LagReach({.depth = 8}, 4000), 20u);
  EXPECT_EQ(LagReach({.depth = 8}, 40000), 32u);
  EXPECT_TRUE(IsSensorWidth(4056));
  EXPECT_FALSE(IsSensorWidth(4055));
}

}  // namespace
}  // namespace mirelva::analysis
