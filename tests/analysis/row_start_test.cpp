#include "analysis/row_start.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

struct StartCase {
  std::string name;
  unsigned width;
  RawLayout layout;
  std::uint64_t pitchBits;
  std::uint64_t startBit;  // where rows start, below the pitch
};

class FindRowStartTest : public ::testing::TestWithParam<StartCase> {};

// Behind a header of any length, rows start where the padding ends or,
// without padding, where a row's last samples meet the next row's first;
// the seam estimate may be a few bytes off.
TEST_P(FindRowStartTest, FindsWhereRowsStartBehindAHeader) {
  const StartCase& c = GetParam();
  // Trailing bytes, so that a start that leaves none is no help.
  std::vector<std::uint8_t> bytes = PlainFile(c.width, 200, c.layout, CfaPattern::kBggr);
  bytes.resize(bytes.size() + 77, 0);
  MemoryFile file(std::move(bytes));
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, c.pitchBits / 8 + 1);
  ASSERT_TRUE(blocks.ok());
  const std::uint64_t samplesPerRow =
      c.layout.packing == Packing::kPacked ? c.width : c.pitchBits / 8 / 2;
  for (std::int64_t off : {-2, 0, 3}) {
    const std::uint64_t pitch = c.pitchBits / 8;
    const std::uint64_t seam = (c.startBit / 8 + pitch + off) % pitch;
    EXPECT_EQ(FindRowStart(c.layout.packing == Packing::kPacked
                               ? RawLayout{.depth = c.layout.depth, .packing = Packing::kAligned}
                               : RawLayout{.depth = c.layout.depth,
                                           .packing = c.layout.packing,
                                           .endian = c.layout.endian},
                           blocks.value(), c.pitchBits, samplesPerRow, seam, file.bytes.size()),
              c.startBit)
        << off;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FindRowStartTest,
    ::testing::Values(
        // 16-bit words in rows of 680 bytes behind 1000 bytes: 320 into a row.
        StartCase{"Words16", 340, {.depth = 16, .header = 1000}, 680 * 8, 320 * 8},
        StartCase{"Words16Big",
                  340,
                  {.depth = 16, .endian = ByteOrder::kBig, .header = 333 * 2},
                  680 * 8,
                  666 * 8},
        // Padded rows start where the padding's zero bytes end.
        StartCase{
            "Words16Padded", 340, {.depth = 16, .header = 100, .stride = 768}, 768 * 8, 100 * 8}),
    [](const auto& info) { return info.param.name; });

// Rows cut where the image's rows start join worse than they hold
// together; cut half a row off, the join is a row's inside like any other.
TEST(SeamScoreTest, JoinsStandOutOnlyAtTheRowStart) {
  const RawLayout format = {.depth = 16};
  MemoryFile file(PlainFile(340, 200, format));
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, 681);
  ASSERT_TRUE(blocks.ok());
  const Seam atStart = SeamScore(DecodeBlocks(format, blocks.value(), 0, 680 * 8, 340, 2));
  const Seam inside = SeamScore(DecodeBlocks(format, blocks.value(), 340 * 8, 680 * 8, 340, 2));
  EXPECT_GT(atStart.score, 1.5 * inside.score);
  EXPECT_GT(atStart.inside, 0.0);
  EXPECT_EQ(SeamScore(DecodedRows{}).score, 0.0);
}

}  // namespace
}  // namespace mirelva::analysis
