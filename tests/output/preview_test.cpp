/*
 * Checks the two BMP writers by giving them small cell images, reading the files back from a
 * temporary directory and comparing pixels. The colour preview paints 2 x 2 pixels per cell into
 * one file; the channel split writes one grey pixel per cell into four files, and all are named by
 * adding a suffix to the input path. Flat images pin the narrowing from 16 to 8 bits, images of
 * distinct cells pin the placement, and the rest cover sizes without cells or too wide for the
 * format.
 */
#include "output/preview.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/output/bmp_reading.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::BmpImage;
using testing::ParseBmp;
using testing::ReadFile;
using testing::Rgb;
using testing::TempDir;

// Fills the image in storage order and starts over when values runs out, so a single value gives a
// flat image. The list must not be empty unless the image has no cells, because the index is taken
// modulo its size.
CellImage Cells(unsigned width, unsigned height, const std::vector<BayerCell>& values) {
  Result<CellImage> image =
      AllocateCellImage(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  EXPECT_TRUE(image.ok());
  for (std::size_t i = 0; i < image.value().cells.size(); ++i)
    image.value().cells[i] = values[i % values.size()];
  return std::move(image.value());
}

// Same order as ValueCase::greys and the field pointers in the split test, which are indexed by
// the same channel number.
const std::array<const char*, 4> kSplitSuffixes = {"_R.bmp", "_Gr.bmp", "_Gb.bmp", "_B.bmp"};

struct ValueCase {
  const char* name;
  BayerCell cell;
  Rgb preview;
  std::array<std::uint8_t, 4> greys;  // R, Gr, Gb, B images
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValueCase.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.name;
}

class CellValue : public ::testing::TestWithParam<ValueCase> {
 protected:
  TempDir dir;
};

TEST_P(CellValue, NarrowsToTheTopEightBitsInPreviewAndSplit) {
  const ValueCase& c = GetParam();
  const std::string input = (dir / "in.raw").string();
  ASSERT_TRUE(WriteColourPreview(input, Cells(16, 1, {c.cell})).ok());
  ASSERT_TRUE(WriteChannelSplit(input, Cells(16, 1, {c.cell})).ok());

  const BmpImage preview = ParseBmp(ReadFile(input + ".bmp"));
  // 16 cells of four pixels each; a split image has one pixel per cell.
  ASSERT_EQ(preview.pixels.size(), 64u);
  for (const Rgb& pixel : preview.pixels)
    EXPECT_EQ(pixel, c.preview);
  for (std::size_t channel = 0; channel < 4; ++channel) {
    const BmpImage grey = ParseBmp(ReadFile(input + kSplitSuffixes[channel]));
    ASSERT_EQ(grey.pixels.size(), 16u);
    const std::uint8_t g = c.greys[channel];
    for (const Rgb& pixel : grey.pixels)
      EXPECT_EQ(pixel, (Rgb{g, g, g})) << kSplitSuffixes[channel];
  }
}

// Preview green is (Gr + Gb) / 512. In GreenSumDoesNotWrap the sum is 0x1FFFE, which gives 255;
// held in 16 bits it would be 0xFFFE and give 127. In OneGreenAloneHalves 256 / 512 gives 0, while
// the split looks at Gr alone and still shows 1.
INSTANTIATE_TEST_SUITE_P(
    Values, CellValue,
    ::testing::Values(
        ValueCase{"Truncates",
                  {0x12FF, 0x12FF, 0x12FF, 0x12FF},
                  {0x12, 0x12, 0x12},
                  {0x12, 0x12, 0x12, 0x12}},
        ValueCase{"GreenSumDoesNotWrap", {0, 0xFFFF, 0xFFFF, 0}, {0, 255, 0}, {0, 255, 255, 0}},
        ValueCase{"OneGreenAloneHalves", {0, 0x0100, 0, 0}, {0, 0, 0}, {0, 1, 0, 0}},
        ValueCase{"BothGreensAdd", {0, 0x0100, 0x0100, 0}, {0, 1, 0}, {0, 1, 1, 0}},
        ValueCase{"ChannelsKeepTheirPlace",
                  {0xAB00, 0x1000, 0x3000, 0xCD00},
                  {0xAB, 0x20, 0xCD},
                  {0xAB, 0x10, 0x30, 0xCD}}),
    [](const auto& info) { return std::string(info.param.name); });

// 16 x 2 cells, each with its own values in every channel.
std::vector<BayerCell> Distinct() {
  std::vector<BayerCell> cells;
  // The high bytes run from 0x00 to 0x1F in R, 0x20 to 0x3F in Gr, 0x40 to 0x5F in Gb and from
  // 0xFF down to 0xE0 in B. None occurs twice, so a swapped channel or a shifted cell shows even
  // after the low byte is dropped.
  for (unsigned i = 0; i < 32; ++i) {
    const auto v = static_cast<std::uint16_t>(i << 8);
    cells.push_back({v, static_cast<std::uint16_t>(v + 0x2000),
                     static_cast<std::uint16_t>(v + 0x4000),
                     static_cast<std::uint16_t>(0xFFFF - v)});
  }
  return cells;
}

TEST(ColourPreview, PaintsEachCellAsATwoByTwoBlock) {
  TempDir dir;
  const std::vector<BayerCell> cells = Distinct();
  const std::string input = (dir / "scene.raw").string();
  Status written = WriteColourPreview(input, Cells(16, 2, cells));
  ASSERT_TRUE(written.ok()) << written.error().message;

  const BmpImage image = ParseBmp(ReadFile(input + ".bmp"));
  ASSERT_EQ(image.width, 32u);
  ASSERT_EQ(image.height, 4u);
  for (unsigned y = 0; y < 4; ++y) {
    for (unsigned x = 0; x < 32; ++x) {
      // Pixel (5, 3) belongs to cell 1 * 16 + 2 = 18, whose values 0x1200, 0x3200, 0x5200 and
      // 0xEDFF give 0x12, 0x42 and 0xED.
      const BayerCell& c = cells[(y / 2) * 16 + x / 2];
      const Rgb expected = {static_cast<std::uint8_t>(c.R >> 8),
                            static_cast<std::uint8_t>((c.Gr + c.Gb) / 512),
                            static_cast<std::uint8_t>(c.B >> 8)};
      EXPECT_EQ(image.At(x, y), expected) << "x " << x << ", y " << y;
    }
  }
}

TEST(ChannelSplit, WritesOneGreyPixelPerCellForEachChannel) {
  TempDir dir;
  const std::vector<BayerCell> cells = Distinct();
  const std::string input = (dir / "scene.raw").string();
  Status written = WriteChannelSplit(input, Cells(16, 2, cells));
  ASSERT_TRUE(written.ok()) << written.error().message;

  const std::array<std::uint16_t BayerCell::*, 4> fields = {&BayerCell::R, &BayerCell::Gr,
                                                            &BayerCell::Gb, &BayerCell::B};
  for (std::size_t channel = 0; channel < 4; ++channel) {
    const BmpImage image = ParseBmp(ReadFile(input + kSplitSuffixes[channel]));
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 2u);
    for (unsigned y = 0; y < 2; ++y) {
      for (unsigned x = 0; x < 16; ++x) {
        const auto g = static_cast<std::uint8_t>(cells[y * 16 + x].*fields[channel] >> 8);
        EXPECT_EQ(image.At(x, y), (Rgb{g, g, g}))
            << kSplitSuffixes[channel] << " x " << x << ", y " << y;
      }
    }
  }
}

TEST(ColourPreview, RefusesCellsTooWideForTheBmpSizes) {
  TempDir dir;
  const std::string input = (dir / "in.raw").string();
  // Twice 32768 cells makes 65536 pixels across. With no rows there are no cells to fill, so the
  // width alone brings the refusal.
  Status written = WriteColourPreview(input, Cells(32768, 0, {{}}));
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message,
            "cannot write " + input + ".bmp: image of 65536x0 pixels is too large for a BMP file");
  EXPECT_FALSE(std::filesystem::exists(input + ".bmp"));
}

struct EmptyCase {
  const char* name;
  unsigned cellWidth, cellHeight;
};

void PrintTo(const EmptyCase& c, std::ostream* os) {
  *os << c.name;
}

class NoCells : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(NoCells, GiveFilesOfHeadersOnly) {
  const EmptyCase& c = GetParam();
  TempDir dir;
  const std::string input = (dir / "in.raw").string();
  ASSERT_TRUE(WriteColourPreview(input, Cells(c.cellWidth, c.cellHeight, {{}})).ok());
  ASSERT_TRUE(WriteChannelSplit(input, Cells(c.cellWidth, c.cellHeight, {{}})).ok());

  const std::vector<std::uint8_t> preview = ReadFile(input + ".bmp");
  // A BMP file header of 14 bytes and an info header of 40, which holds the width at offset 18 and
  // the height at 22.
  ASSERT_EQ(preview.size(), 54u);
  EXPECT_EQ(testing::Le32(preview, 18), 2 * c.cellWidth);
  EXPECT_EQ(testing::Le32(preview, 22), 2 * c.cellHeight);
  for (const char* suffix : kSplitSuffixes) {
    const std::vector<std::uint8_t> grey = ReadFile(input + suffix);
    ASSERT_EQ(grey.size(), 54u) << suffix;
    EXPECT_EQ(testing::Le32(grey, 18), c.cellWidth);
    EXPECT_EQ(testing::Le32(grey, 22), c.cellHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, NoCells,
                         ::testing::Values(EmptyCase{"NoRows", 16, 0}, EmptyCase{"NoColumns", 0, 3},
                                           EmptyCase{"Nothing", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva
