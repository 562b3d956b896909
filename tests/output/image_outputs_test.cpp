/*
 * Checks the 16-bit colour and single-channel images by writing them to disk and reading them back
 * with an external script. The parameterised test encodes random samples as a raw capture, decodes
 * it, writes one colour image and four channel images, then compares sizes and samples with values
 * worked out directly from the random input. Those expected values bypass the decoder and the
 * writers, so an error in either shows as a mismatch. A separate test blocks one channel's file
 * name and checks the reported error and what remains in the folder.
 */
#include "output/image_outputs.h"

#include <gtest/gtest.h>

#include "core/decode.h"
#include "tests/output/external_tools.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::Quoted;
using testing::RunCommand;
using testing::TempDir;

using Read = testing::ReadImage;

// The files as read_image.py, which shares no code with libpng or libtiff,
// reads them.
std::vector<Read> ReadBack(const std::vector<std::string>& paths) {
  int status = -1;
  std::vector<Read> images = testing::ReadImages(
      std::string(MIRELVA_PYTHON3) + " " + Quoted(MIRELVA_READ_IMAGE), paths, &status);
  // A value-returning function cannot use ASSERT_*, so a reader failure is recorded and the test
  // goes on. ReadImages returns one entry per path even then, which keeps the callers' indexing
  // valid.
  EXPECT_EQ(status, 0);
  return images;
}

struct GeometryCase {
  const char* name;
  // Must agree with `depth`: `bits` drives the encoder and the expected shift, `depth` tells the
  // decoder how to read the file.
  unsigned bits;
  InputDepth depth;
  bool packed;
  CfaPattern cfa;
  unsigned width, height;
};

// googletest calls this to show the parameter in its messages, in place of a byte dump.
void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << c.name;
}

struct FormatCase {
  const char* name;
  ImageFormat format;
};

class Sixteen : public ::testing::TestWithParam<std::tuple<GeometryCase, FormatCase>> {
 protected:
  TempDir dir;
};

// Decodes a capture of random samples and checks the 16-bit colour image and
// the four channel images against the samples themselves: with unity gains
// and no offset or curve a cell holds its samples left-justified.
TEST_P(Sixteen, ReadsBackAsTheCellValues) {
  const auto& [c, format] = GetParam();
  // The seed follows from the size, 33 * 7 + 6 = 237 for the 33 x 6 case.
  const std::vector<std::uint16_t> samples =
      testing::RandomSamples(std::size_t{c.width} * c.height, c.bits, c.width * 7 + c.height);
  RawSettings settings = testing::WithGeometry({}, c.width, c.height, c.depth, c.packed, c.cfa);
  // 256 is unity gain; any other value would scale the samples away from the plain shift that
  // `cell` expects.
  settings.gainR = settings.gainG = settings.gainB = 256;
  settings.path = (dir / "in.raw").string();
  testing::WriteFile(settings.path,
                     testing::EncodeRaw(samples, c.width, c.height, c.bits, c.packed));
  const CfaOrder& order = *FindCfaOrder(c.cfa);
  const GammaTable table;
  // Run once for each writer, since each takes a cell image of its own.
  const auto decode = [&] {
    Result<CellImage> cells = DecodeRawFile(settings, table);
    EXPECT_TRUE(cells.ok());
    return std::move(cells.value());
  };
  const Status colour = WriteColourImage(settings.path, decode(), order, settings.width,
                                         format.format, Demosaic::kCells);
  ASSERT_TRUE(colour.ok()) << colour.error().message;
  const Status split = WriteChannelImages(settings.path, decode(), settings.width, format.format);
  ASSERT_TRUE(split.ok()) << split.error().message;

  // An odd last row is dropped, while an odd last column still gets a cell: 18 x 5 gives 9 x 2
  // cells, and a width of 33 gives 17.
  const unsigned cellsHigh = c.height / 2, cellsWide = (c.width + 1) / 2;
  // The sample of `channel` in cell (cy, cx), left-justified; 0 past the width.
  const auto cell = [&](unsigned cy, unsigned cx, Channel channel) -> unsigned {
    // `order.at` lists the cell's four places row by row. For GRBG at width 33, cell 16 has Gr at
    // x = 32 and R at x = 33, so R is 0 there. A 12-bit 0xABC becomes 0xABC0.
    for (unsigned i = 0; i < 4; ++i) {
      const unsigned y = 2 * cy + i / 2, x = 2 * cx + i % 2;
      if (order.at[i] == channel)
        return x < c.width ? samples[y * c.width + x] << (16 - c.bits) : 0;
    }
    return 0;
  };
  const std::string extension(FormatName(format.format).extension);
  const std::array<std::pair<Channel, const char*>, 4> channels = {
      {{kR, "_R"}, {kGr, "_Gr"}, {kGb, "_Gb"}, {kB, "_B"}}};
  // The colour image goes first, so channel i is found at read[i + 1].
  std::vector<std::string> paths = {settings.path + extension};
  for (const auto& [channel, suffix] : channels)
    paths.push_back(settings.path + suffix + extension);
  const std::vector<Read> read = ReadBack(paths);
  const Read& image = read[0];
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, 2 * cellsHigh);
  EXPECT_EQ(image.channels, 3u);
  std::vector<std::uint16_t> expected;
  // With kCells every pixel of a cell takes that cell's one colour, hence y / 2 and x / 2. Green
  // is the mean of Gr and Gb rounded down, summed as unsigned because two samples can reach
  // 131070.
  for (unsigned y = 0; y < 2 * cellsHigh; ++y)
    for (unsigned x = 0; x < c.width; ++x) {
      expected.push_back(static_cast<std::uint16_t>(cell(y / 2, x / 2, kR)));
      expected.push_back(
          static_cast<std::uint16_t>((cell(y / 2, x / 2, kGr) + cell(y / 2, x / 2, kGb)) / 2));
      expected.push_back(static_cast<std::uint16_t>(cell(y / 2, x / 2, kB)));
    }
  EXPECT_EQ(image.samples, expected);

  for (std::size_t i = 0; i < channels.size(); ++i) {
    const auto& [channel, suffix] = channels[i];
    const Read& grey = read[i + 1];
    // Unlike the colour image, which is cut to the capture's width, a channel image keeps the
    // half-filled last cell: 17 columns for 33 photosites.
    EXPECT_EQ(grey.width, cellsWide) << suffix;
    EXPECT_EQ(grey.height, cellsHigh) << suffix;
    EXPECT_EQ(grey.channels, 1u) << suffix;
    std::vector<std::uint16_t> values;
    for (unsigned cy = 0; cy < cellsHigh; ++cy)
      for (unsigned cx = 0; cx < cellsWide; ++cx)
        values.push_back(static_cast<std::uint16_t>(cell(cy, cx, channel)));
    EXPECT_EQ(grey.samples, values) << suffix;
  }
}

// Each geometry runs in both formats. The 9000 bytes noted below are 1500 pixels of 3 channels at
// 2 bytes.
INSTANTIATE_TEST_SUITE_P(
    Geometries, Sixteen,
    ::testing::Combine(::testing::Values(GeometryCase{"Aligned16Rggb", 16, InputDepth::k16, false,
                                                      CfaPattern::kRggb, 32, 4},
                                         GeometryCase{"Packed12GrbgWidth33", 12, InputDepth::k12,
                                                      true, CfaPattern::kGrbg, 33, 6},
                                         GeometryCase{"Packed10GbrgOddHeight", 10, InputDepth::k10,
                                                      true, CfaPattern::kGbrg, 18, 5},
                                         GeometryCase{"Aligned8BggrWidth2", 8, InputDepth::k8,
                                                      false, CfaPattern::kBggr, 2, 4},
                                         // Rows of 9000 bytes: the TIFF is cut into strips.
                                         GeometryCase{"Aligned16RggbManyStrips", 16,
                                                      InputDepth::k16, false, CfaPattern::kRggb,
                                                      1500, 40},
                                         // A PNG of 14 bands and channel PNGs of 2, deflated
                                         // on threads of their own and joined.
                                         GeometryCase{"Aligned16RggbManyBands", 16, InputDepth::k16,
                                                      false, CfaPattern::kRggb, 600, 500}),
                       ::testing::Values(FormatCase{"Png", ImageFormat::kPng},
                                         FormatCase{"Tiff", ImageFormat::kTiff})),
    [](const auto& info) {
      // Test names must be unique, so the format is appended: Aligned16RggbPng and
      // Aligned16RggbTiff.
      return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// A failed channel image does not stop the others, and nothing of it is
// left behind.
TEST(ChannelImages, OneThatCannotBeWrittenFailsAloneByName) {
  TempDir dir;
  const std::string input = (dir / "in.raw").string();
  // A folder already holding the output's name makes just that one write fail.
  std::filesystem::create_directory(input + "_Gb.tiff");
  Result<CellImage> cells = AllocateCellImage(16, 2);
  ASSERT_TRUE(cells.ok());
  // A width of 31 needs (31 + 1) / 2 = 16 cells, matching the image allocated above.
  const Status status = WriteChannelImages(input, std::move(cells.value()), 31, ImageFormat::kTiff);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().message, "cannot write " + input + "_Gb.tiff: Is a directory");
  for (const char* written : {"_R.tiff", "_Gr.tiff", "_B.tiff"})
    EXPECT_TRUE(std::filesystem::is_regular_file(input + written)) << written;
  EXPECT_TRUE(std::filesystem::is_directory(input + "_Gb.tiff"));
  // Three files and the blocking folder; a leftover temporary would make it five. The input itself
  // is never created, as only its name is used.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 4);
}

}  // namespace
}  // namespace mirelva
