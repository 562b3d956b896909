#include "output/bmp_writer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/output/bmp_reading.h"
#include "tests/support/memory_sink.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

using testing::Le16;
using testing::Le32;
using testing::MemorySink;
using testing::ParseBmp;
using testing::ReadFile;
using testing::Rgb;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// Red in bits 0-7, green in 8-15, blue in 16-23.
using Pixel32 = std::uint32_t;

// Hands the writer the rows of a whole array of pixels, top row first.
class Pixel32Rows final : public BmpRowSource {
 public:
  Pixel32Rows(const Pixel32* pixels, unsigned width)
      : pixels_(pixels), width_(width), row_(3 * std::size_t{width}) {}

  const std::uint8_t* Row(std::size_t row) override {
    const Pixel32* in = pixels_ + row * width_;
    for (std::size_t x = 0; x < width_; ++x) {
      row_[3 * x] = static_cast<std::uint8_t>(in[x] >> 16);
      row_[3 * x + 1] = static_cast<std::uint8_t>(in[x] >> 8);
      row_[3 * x + 2] = static_cast<std::uint8_t>(in[x]);
    }
    return row_.data();
  }

 private:
  const Pixel32* pixels_;
  std::size_t width_;
  Bytes row_;
};

Status WriteBmp24(ByteSink& sink, unsigned width, unsigned height, const Pixel32* pixels) {
  Pixel32Rows rows(pixels, width);
  return mirelva::WriteBmp24(sink, static_cast<std::uint16_t>(width),
                             static_cast<std::uint16_t>(height), rows);
}

// Every pixel different, and red, green and blue different from each other,
// so that a flipped row, a swapped channel or a shifted column shows.
std::vector<Pixel32> Asymmetric(unsigned width, unsigned height) {
  std::vector<Pixel32> pixels;
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x)
      pixels.push_back((x + 16 * y) | 0x40 << 8 | (0x80 + y) << 16);
  return pixels;
}

Rgb ColourOf(Pixel32 p) {
  return {static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 8),
          static_cast<std::uint8_t>(p >> 16)};
}

Bytes InMemory(unsigned width, unsigned height, const std::vector<Pixel32>& pixels) {
  MemorySink sink;
  Status written = WriteBmp24(sink, width, height, pixels.data());
  EXPECT_TRUE(written.ok()) << written.error().message;
  return sink.bytes;
}

struct GeometryCase {
  const char* name;
  unsigned width, height;
  unsigned storedWidth;  // rows widened to whole 4-byte words
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
  *os << c.name;
}

class BmpGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(BmpGeometry, HeadersDescribeTheStoredRows) {
  const GeometryCase& c = GetParam();
  const Bytes bytes = InMemory(c.width, c.height, Asymmetric(c.width, c.height));
  const std::uint32_t pixelBytes = 3 * c.storedWidth * c.height;

  ASSERT_EQ(bytes.size(), 54 + pixelBytes);
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(Le32(bytes, 2), 54 + pixelBytes) << "file size";
  EXPECT_EQ(Le32(bytes, 6), 0u) << "reserved";
  EXPECT_EQ(Le32(bytes, 10), 54u) << "pixel offset";
  EXPECT_EQ(Le32(bytes, 14), 40u) << "information header size";
  EXPECT_EQ(Le32(bytes, 18), c.storedWidth);
  EXPECT_EQ(Le32(bytes, 22), c.height);
  EXPECT_EQ(Le16(bytes, 26), 1u) << "planes";
  EXPECT_EQ(Le16(bytes, 28), 24u) << "bits per pixel";
  EXPECT_EQ(Le32(bytes, 30), 0u) << "compression";
  EXPECT_EQ(Le32(bytes, 34), pixelBytes);
  EXPECT_EQ(Le32(bytes, 38), 4724u);
  EXPECT_EQ(Le32(bytes, 42), 4724u);
  EXPECT_EQ(Le32(bytes, 46), 0u) << "colours used";
  EXPECT_EQ(Le32(bytes, 50), 0u) << "important colours";
}

TEST_P(BmpGeometry, RowsGoBottomUpAndArePaddedWithBlack) {
  const GeometryCase& c = GetParam();
  const std::vector<Pixel32> pixels = Asymmetric(c.width, c.height);
  const testing::BmpImage image = ParseBmp(InMemory(c.width, c.height, pixels));
  ASSERT_EQ(image.pixels.size(), std::size_t{c.storedWidth} * c.height);
  for (unsigned y = 0; y < c.height; ++y) {
    for (unsigned x = 0; x < c.storedWidth; ++x) {
      const Rgb expected = x < c.width ? ColourOf(pixels[y * c.width + x]) : Rgb{0, 0, 0};
      EXPECT_EQ(image.At(x, y), expected) << "x " << x << ", y " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BmpGeometry,
    ::testing::Values(GeometryCase{"W16H2", 16, 2, 16}, GeometryCase{"W4H3", 4, 3, 4},
                      GeometryCase{"W8H1", 8, 1, 8}, GeometryCase{"W6H3", 6, 3, 8},
                      GeometryCase{"W5H2", 5, 2, 8}, GeometryCase{"W7H1", 7, 1, 8},
                      GeometryCase{"W1H1", 1, 1, 4}, GeometryCase{"W0H5", 0, 5, 0},
                      GeometryCase{"W5H0", 5, 0, 8}, GeometryCase{"W0H0", 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows handed over top row first and placed a band at a time land where the
// rows written bottom row first do, whatever the band's height: a band cut
// short at the top of the image, one of a single row, one taller than the
// image.
TEST_P(BmpGeometry, BandsPlacedTopDownGiveTheSameFile) {
  const GeometryCase& c = GetParam();
  const std::vector<Pixel32> pixels = Asymmetric(c.width, c.height);
  const Bytes expected = InMemory(c.width, c.height, pixels);
  for (const std::size_t bandRows : {1, 2, 3, 64}) {
    Pixel32Rows rows(pixels.data(), c.width);
    MemorySink sink;
    ASSERT_TRUE(WriteBmp24TopDown(sink, static_cast<std::uint16_t>(c.width),
                                  static_cast<std::uint16_t>(c.height), rows, bandRows)
                    .ok());
    EXPECT_EQ(sink.bytes, expected) << bandRows << " rows a band";
  }
}

TEST(BmpWriter, BandsPlaceAQuarterMebibyteOrMore) {
  // 2528 pixels: 7584 bytes a row, 35 rows to a quarter of a mebibyte.
  EXPECT_EQ(BmpBandRows(2528, 32), 35u);
  EXPECT_EQ(BmpBandRows(2528, 40), 40u);
  // One pixel is stored as four, 12 bytes a row.
  EXPECT_GE(BmpBandRows(1, 1) * 12, std::size_t{256} << 10);
}

TEST(BmpWriter, SixteenByTwoStartsWithTheBottomLeftPixelAndEndsWithTheTopRight) {
  std::vector<Pixel32> pixels(32, 0);
  pixels[16] = 0x00332211;  // row 1, column 0
  pixels[15] = 0x00665544;  // row 0, column 15
  const Bytes bytes = InMemory(16, 2, pixels);
  ASSERT_EQ(bytes.size(), 150u);
  EXPECT_EQ(Bytes(bytes.begin() + 54, bytes.begin() + 57), (Bytes{0x33, 0x22, 0x11}));
  EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{0x66, 0x55, 0x44}));
}

TEST(BmpWriter, RefusesAnImageBeyondTheSizeFieldsBeforeWritingAnything) {
  const Pixel32 pixel = 0;
  MemorySink sink;
  // Never read: the size is checked first.
  Status written = WriteBmp24(sink, 65535, 65535, &pixel);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "image of 65535x65535 pixels is too large for a BMP file");
  EXPECT_TRUE(sink.bytes.empty());
}

TEST(BmpWriter, FileHoldsTheSameBytesAndReplacesALongerFile) {
  TempDir dir;
  const std::filesystem::path name = dir / "image.bmp";
  testing::WriteFile(name, Bytes(1000, 0xEE));
  const std::vector<Pixel32> pixels = Asymmetric(6, 3);

  Status written = WriteOutputFile(
      name.string(), [&](ByteSink& sink) { return WriteBmp24(sink, 6, 3, pixels.data()); });
  ASSERT_TRUE(written.ok()) << written.error().message;
  EXPECT_EQ(ReadFile(name), InMemory(6, 3, pixels));
}

}  // namespace
}  // namespace mirelva
