#include "analysis/file_sample.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

struct SpreadCase {
  std::string name;
  std::uint64_t size, length;
  unsigned count;
  std::uint64_t begin, end;  // where the runs must lie
};

class SpreadOffsetsTest : public ::testing::TestWithParam<SpreadCase> {};

// Runs lie evenly spaced inside the file's middle eight tenths, first and
// last at its ends; where the middle is too short for a run, the whole file.
TEST_P(SpreadOffsetsTest, SpreadsRunsEvenlyInsideTheMiddle) {
  const SpreadCase& c = GetParam();
  const std::vector<std::uint64_t> offsets = SpreadOffsets(c.size, c.length, c.count);
  ASSERT_EQ(offsets.size(), c.count);
  EXPECT_EQ(offsets.front(), c.begin);
  EXPECT_EQ(offsets.back() + c.length, c.end);
  for (std::size_t i = 1; i < offsets.size(); ++i) {
    const std::uint64_t step = offsets[i] - offsets[i - 1];
    EXPECT_LE(step, (c.end - c.begin - c.length) / (c.count - 1) + 1) << i;
    EXPECT_GE(step, (c.end - c.begin - c.length) / (c.count - 1)) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SpreadOffsetsTest,
                         ::testing::Values(SpreadCase{"Middle", 100000, 1000, 16, 10000, 90000},
                                           SpreadCase{"OddSize", 123457, 777, 5, 12345, 111112},
                                           SpreadCase{"MiddleTooShort", 10000, 9000, 3, 0, 10000}),
                         [](const auto& info) { return info.param.name; });

TEST(SpreadOffsetsTest, OneRunNoShorterThanTheFileIsTheFile) {
  EXPECT_EQ(SpreadOffsets(500, 500, 8), std::vector<std::uint64_t>{0});
  EXPECT_EQ(SpreadOffsets(500, 4000, 8), std::vector<std::uint64_t>{0});
}

// A run is clipped to the file and followed by zero bytes for the bit
// reader, whatever the source's bytes are.
TEST(FileReaderTest, ClipsRunsToTheFileAndEndsThemInZeros) {
  std::vector<std::uint8_t> bytes(1000);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
  MemoryFile file(bytes);
  Result<Bytes> run = file.reader.Read(990, 50);
  ASSERT_TRUE(run.ok());
  ASSERT_EQ(run.value().size(), 10u);
  for (std::size_t i = 0; i < 10; ++i)
    EXPECT_EQ(run.value()[i], bytes[990 + i]);
  for (std::size_t i = 10; i < 10 + kSlack; ++i)
    EXPECT_EQ(run.value().data()[i], 0) << i;
  Result<Bytes> past = file.reader.Read(5000, 10);
  ASSERT_TRUE(past.ok());
  EXPECT_EQ(past.value().size(), 0u);
}

TEST(FileReaderTest, PassesReadErrorsOn) {
  GuessInput failing{4096, [](std::uint64_t, std::span<std::uint8_t>) -> Status {
                       return Error{"read error: Input/output error"};
                     }};
  const FileReader reader(failing);
  Result<Bytes> run = reader.Read(0, 16);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().message, "read error: Input/output error");
  EXPECT_FALSE(ReadRowBlocks(reader, 100).ok());
}

// Blocks of five rows, each holding the file's bytes at its offset.
TEST(ReadRowBlocksTest, ReadsFiveRowsAtEachOffset) {
  std::vector<std::uint8_t> bytes(200000);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  MemoryFile file(bytes);
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, 300);
  ASSERT_TRUE(blocks.ok());
  EXPECT_EQ(blocks.value().size(), 32u);
  for (const RowBlock& block : blocks.value()) {
    ASSERT_EQ(block.bytes.size(), 1500u);
    EXPECT_EQ(block.bytes[0], bytes[block.offset]);
    EXPECT_EQ(block.bytes[1499], bytes[block.offset + 1499]);
  }
}

}  // namespace
}  // namespace mirelva::analysis
