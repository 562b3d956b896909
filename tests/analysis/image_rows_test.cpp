#include "analysis/image_rows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

constexpr unsigned kWidth = 340, kHeight = 120;
const RawLayout kWords = {.depth = 16};

std::vector<RowBlock> Blocks(const MemoryFile& file, std::uint64_t pitchBytes) {
  Result<std::vector<RowBlock>> blocks = ReadRowBlocks(file.reader, pitchBytes + 1);
  EXPECT_TRUE(blocks.ok());
  return std::move(blocks).value();
}

// Columns that never change at the rows' end are padding, not image.
TEST(FindWidthTest, DropsConstantColumnsAtTheRowsEnd) {
  MemoryFile file(SceneFile(kWidth, kHeight, {.depth = 16, .stride = 2 * 352}));
  const DecodedRows rows = DecodeBlocks(kWords, Blocks(file, 704), 0, 704 * 8, 352);
  EXPECT_EQ(FindWidth(rows), kWidth);
}

// Rows of a mosaic, green and red then blue and green, whose picture
// steps up every four rows; read whole, two rows at a time, or half a row
// at a time, as one block of consecutive grid rows.
DecodedRows SteppedMosaic(unsigned rowsPerGridRow, bool half) {
  constexpr unsigned kSamples = 64, kImageRows = 48;
  std::vector<Samples> image;
  for (unsigned y = 0; y < kImageRows; ++y) {
    Samples row(kSamples);
    for (unsigned x = 0; x < kSamples; ++x) {
      const unsigned colour = y % 2 == 0 ? (x % 2 == 0 ? 100 : 40) : (x % 2 == 0 ? 60 : 100);
      row[x] = static_cast<std::uint16_t>(colour + 8 * (y / 4));
    }
    image.push_back(row);
  }
  DecodedRows rows;
  for (unsigned y = 0; y + rowsPerGridRow <= kImageRows; y += rowsPerGridRow) {
    if (half) {
      rows.rows.emplace_back(image[y].begin(), image[y].begin() + kSamples / 2);
      rows.rows.emplace_back(image[y].begin() + kSamples / 2, image[y].end());
    } else {
      Samples joined;
      for (unsigned k = 0; k < rowsPerGridRow; ++k)
        joined.insert(joined.end(), image[y + k].begin(), image[y + k].end());
      rows.rows.push_back(joined);
    }
  }
  rows.count = rows.rows.front().size();
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    rows.index.push_back(r);
    rows.block.push_back(0);
  }
  return rows;
}

// Read two image rows at a time, neighbouring "rows" hold the same colours
// under each other and differ less than "rows" two apart; read half a row
// at a time, "rows" four apart do. Read one row at a time, neither.
TEST(RowPairingTest, TellsTwoRowsAndHalfARowFromOne) {
  const DecodedRows one = SteppedMosaic(1, false);
  const DecodedRows two = SteppedMosaic(2, false);
  const DecodedRows half = SteppedMosaic(1, true);
  EXPECT_FALSE(PairedRows(one, 64));
  EXPECT_FALSE(HalvedRows(one, 64));
  EXPECT_TRUE(PairedRows(two, 128));
  EXPECT_TRUE(HalvedRows(half, 32));
}

struct EdgeCase {
  std::string name;
  std::uint64_t headerRows;    // rows of the grid before the image
  std::uint64_t trailingRows;  // after it
  bool randomEdges;            // random bytes, or zero
};

class FindRowsTest : public ::testing::TestWithParam<EdgeCase> {};

// Header and trailing rows, of zeros or of noise, are not image; the
// image's rows are.
TEST_P(FindRowsTest, FindsTheImageRowsBetweenHeaderAndTrailer) {
  const EdgeCase& c = GetParam();
  const std::uint64_t pitch = 2 * kWidth;
  std::vector<std::uint8_t> image = SceneFile(kWidth, kHeight, kWords, CfaPattern::kGrbg, 6);
  std::vector<std::uint8_t> bytes((c.headerRows + c.trailingRows) * pitch, 0);
  if (c.randomEdges) {
    std::mt19937 random(8);
    for (std::uint8_t& b : bytes)
      b = static_cast<std::uint8_t>(random());
  }
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(c.headerRows * pitch), image.begin(),
               image.end());
  MemoryFile file(std::move(bytes));
  Geometry g;
  g.format = kWords;
  g.pitchBits = pitch * 8;
  g.width = kWidth;
  const DecodedRows rows =
      DecodeBlocks(kWords, Blocks(file, pitch), g.startBit, g.pitchBits, kWidth);
  g.rowCost = TypicalRowPair(rows, kWidth, RowPairCost);
  g.rowDifference = TypicalRowPair(rows, kWidth, RowPairDifference);
  ASSERT_TRUE(FindRows(file.reader, g).ok());
  EXPECT_EQ(g.firstRow, c.headerRows);
  EXPECT_EQ(g.rows, kHeight);
}

INSTANTIATE_TEST_SUITE_P(Edges, FindRowsTest,
                         ::testing::Values(EdgeCase{"None", 0, 0, false},
                                           EdgeCase{"ZeroHeaderAndTrailer", 3, 2, false},
                                           EdgeCase{"NoiseHeaderAndTrailer", 5, 4, true}),
                         [](const auto& info) { return info.param.name; });

TEST(FindRowsTest, FewerThanFourRowsAreNoImage) {
  MemoryFile file(SceneFile(kWidth, 3, kWords));
  Geometry g;
  g.format = kWords;
  g.pitchBits = 2 * kWidth * 8;
  g.width = kWidth;
  g.rowCost = 5;
  g.rowDifference = 20;
  const Status found = FindRows(file.reader, g);
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().message, "fewer than 4 rows");
}

}  // namespace
}  // namespace mirelva::analysis
