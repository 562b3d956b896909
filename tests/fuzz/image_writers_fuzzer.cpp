// The DNG, TIFF and PNG writers on any geometry, samples and levels: what
// libtiff or libpng reads back from the bytes written is the image handed
// in (a DNG's samples shifted down to its depth, an RGB32 image without its
// top byte), and a DNG whose levels, depth or gains are refused is refused
// before a byte is written.
//
// Input: byte 0 picks the writer (modulo 4: DNG, TIFF, PNG, 8-bit RGB PNG),
// byte 1 the channels (bit 0: RGB, else grey) and the PNG filters (top five
// bits), byte 2 the zlib level and strategy, a word the width less one
// (modulo 2048), a byte the height less one (modulo 64); for a DNG a byte for
// the depth (6 to 17), the Bayer order, two words for the black and white
// levels and three bytes for the gains. The rest, read over and over, are the
// samples, two bytes each.
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/formats.h"
#include "output/dng_writer.h"
#include "output/png_writer.h"
#include "output/tiff_writer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_sink.h"

namespace mirelva {
namespace {

constexpr std::size_t kMaxSamples = std::size_t{1} << 18;

// Rows of one image held whole; the writers must ask for them top first,
// each once.
class HeldRows final : public Image16Rows {
 public:
  HeldRows(const std::vector<std::uint16_t>& samples, std::size_t rowSamples)
      : samples_(samples), rowSamples_(rowSamples) {}
  const std::uint16_t* Row(std::size_t row) override {
    FUZZ_CHECK(row == next_);
    ++next_;
    return samples_.data() + row * rowSamples_;
  }

 private:
  const std::vector<std::uint16_t>& samples_;
  std::size_t rowSamples_;
  std::size_t next_ = 0;
};

void Quiet(const char*, const char*, va_list) {}

// Reads the first directory's 16-bit rows back with libtiff and compares
// them with `expected` (rowSamples to a row).
FUZZ_NOT_TRACED void CheckTiff(const std::vector<std::uint8_t>& bytes, std::uint32_t width,
                               std::uint32_t height, unsigned channels,
                               const std::vector<std::uint16_t>& expected, const CfaOrder* order) {
  static fuzzing::MemoryFile file;
  file.Fill(bytes.data(), bytes.size());
  TIFF* tif = TIFFOpen(file.path().c_str(), "r");
  FUZZ_CHECK(tif != nullptr);
  std::uint32_t w = 0, h = 0;
  std::uint16_t bits = 0, spp = 0;
  FUZZ_CHECK(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) == 1 && w == width);
  FUZZ_CHECK(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) == 1 && h == height);
  FUZZ_CHECK(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits) == 1 && bits == 16);
  FUZZ_CHECK(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp) == 1 && spp == channels);
  if (order) {
    std::uint16_t count = 0;
    std::uint8_t* pattern = nullptr;
    FUZZ_CHECK(TIFFGetField(tif, TIFFTAG_CFAPATTERN, &count, &pattern) == 1 && count == 4);
    constexpr std::uint8_t kColour[4] = {0, 1, 1, 2};  // CFAPattern codes by channel
    for (std::size_t i = 0; i < 4; ++i)
      FUZZ_CHECK(pattern[i] == kColour[order->at[i]]);
  }
  const std::size_t rowSamples = std::size_t{width} * channels;
  FUZZ_CHECK(static_cast<std::size_t>(TIFFScanlineSize64(tif)) == 2 * rowSamples);
  std::vector<std::uint16_t> row(rowSamples);
  for (std::uint32_t y = 0; y < height; ++y) {
    FUZZ_CHECK(TIFFReadScanline(tif, row.data(), y) == 1);
    FUZZ_CHECK(std::equal(row.begin(), row.end(), expected.begin() + y * rowSamples));
  }
  TIFFClose(tif);
}

struct PngInput {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
  auto* in = static_cast<PngInput*>(png_get_io_ptr(png));
  if (size > in->bytes->size() - in->at) png_error(png, "read past the end");
  std::memcpy(out, in->bytes->data() + in->at, size);
  in->at += size;
}

// Reads a PNG back with libpng and compares its rows, as 16-bit samples in
// the machine's order or as 8-bit ones, with `expected`.
FUZZ_NOT_TRACED void CheckPng(const std::vector<std::uint8_t>& bytes, std::uint32_t width,
                              std::uint32_t height, int colourType, int bitDepth,
                              const std::vector<std::uint8_t>& expected) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  FUZZ_CHECK(png && info);
  PngInput input{&bytes};
  if (setjmp(png_jmpbuf(png))) fuzzing::CheckFailed("libpng read the file", __FILE__, __LINE__);
  png_set_read_fn(png, &input, ReadFromMemory);
  png_read_info(png, info);
  FUZZ_CHECK(png_get_image_width(png, info) == width);
  FUZZ_CHECK(png_get_image_height(png, info) == height);
  FUZZ_CHECK(png_get_color_type(png, info) == colourType);
  FUZZ_CHECK(png_get_bit_depth(png, info) == bitDepth);
  FUZZ_CHECK(png_get_interlace_type(png, info) == PNG_INTERLACE_NONE);
  if (bitDepth == 16) png_set_swap(png);
  png_read_update_info(png, info);
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  FUZZ_CHECK(rowBytes * height == expected.size());
  std::vector<std::uint8_t> row(rowBytes);
  for (std::uint32_t y = 0; y < height; ++y) {
    png_read_row(png, row.data(), nullptr);
    FUZZ_CHECK(std::equal(row.begin(), row.end(), expected.begin() + y * rowBytes));
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
}

std::vector<std::uint8_t> AsBytes(const std::vector<std::uint16_t>& samples) {
  std::vector<std::uint8_t> bytes(2 * samples.size());
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace
}  // namespace mirelva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  TIFFSetWarningHandler(Quiet);
  TIFFSetErrorHandler(Quiet);

  fuzzing::InputReader in(data, size);
  const unsigned writer = in.Byte() % 4;
  const std::uint8_t flags = in.Byte();
  const std::uint8_t zlib = in.Byte();
  const unsigned channels = writer == 0 ? 1 : (flags & 1) ? 3 : 1;
  const std::uint32_t width = in.Word() % 2048 + 1u;
  std::uint32_t height = in.Byte() % 64 + 1u;
  height = std::min<std::uint32_t>(height, kMaxSamples / (std::size_t{width} * channels));
  height = std::max<std::uint32_t>(height, 1);

  DngOptions dng;
  const CfaOrder* order = nullptr;
  if (writer == 0) {
    dng.depth = 6 + in.Byte() % 12;
    order = &kCfaOrders[in.Byte() % 4];
    dng.black = in.Word();
    dng.white = in.Word();
    for (double& gain : dng.gains)
      gain = in.Byte() / 16.0;
    dng.software = "fuzz";
  }
  PngCompression compression;
  compression.level = zlib % 10;
  compression.strategy = zlib / 10 % 5;
  compression.filters = (flags & 0xF8) != 0 ? flags & 0xF8 : PNG_FILTER_NONE;

  // RGB32 pixels are two samples each: the low word then the high one.
  const std::size_t rowSamples = std::size_t{width} * (writer == 3 ? 2 : channels);
  std::vector<std::uint16_t> samples(rowSamples * height);
  const std::uint8_t* rest = in.rest();
  const std::size_t restSize = in.restSize();
  for (std::size_t i = 0; i < samples.size() && restSize > 0; ++i) {
    const std::size_t at = 2 * i % restSize;
    samples[i] = static_cast<std::uint16_t>(rest[at] | rest[(at + 1) % restSize] << 8);
  }

  testing::MemorySink sink;
  HeldRows rows(samples, rowSamples);
  switch (writer) {
    case 0: {
      const std::uint32_t maximum = (1u << std::min(dng.depth, 31u)) - 1;
      const std::uint32_t white = dng.white == 0 ? maximum : dng.white;
      const bool valid =
          dng.depth >= 8 && dng.depth <= 16 && white <= maximum && dng.black < white &&
          std::all_of(std::begin(dng.gains), std::end(dng.gains), [](double g) { return g > 0; });
      const Status status = WriteDng(sink, static_cast<std::uint16_t>(width),
                                     static_cast<std::uint16_t>(height), *order, dng, rows);
      FUZZ_CHECK(status.ok() == valid);
      if (!valid) {
        FUZZ_CHECK(sink.bytes.empty());
        break;
      }
      std::vector<std::uint16_t> stored(samples.size());
      for (std::size_t i = 0; i < samples.size(); ++i)
        stored[i] = static_cast<std::uint16_t>(samples[i] >> (16 - dng.depth));
      CheckTiff(sink.bytes, width, height, 1, stored, order);
      break;
    }
    case 1:
      FUZZ_CHECK(WriteTiff16(sink, width, height, channels, rows).ok());
      CheckTiff(sink.bytes, width, height, channels, samples, nullptr);
      break;
    case 2:
      FUZZ_CHECK(WritePng16(sink, width, height, channels, rows, compression).ok());
      CheckPng(sink.bytes, width, height, channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
               16, AsBytes(samples));
      break;
    case 3: {
      std::vector<std::uint32_t> pixels(std::size_t{width} * height);
      std::memcpy(pixels.data(), samples.data(), 4 * pixels.size());
      FUZZ_CHECK(WritePngRgb32(sink, width, height, pixels.data(), compression).ok());
      std::vector<std::uint8_t> expected;
      expected.reserve(3 * pixels.size());
      for (std::uint32_t p : pixels)
        for (int shift : {16, 8, 0})
          expected.push_back(static_cast<std::uint8_t>(p >> shift));
      CheckPng(sink.bytes, width, height, PNG_COLOR_TYPE_RGB, 8, expected);
      break;
    }
  }
  return 0;
}
