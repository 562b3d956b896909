/*
 * Writes a float image by describing it in TIFF tags and letting the stream writer pull rows
 * straight from the caller's memory.
 */
#include "output/float_tiff.h"

#include <tiffio.h>

#include <bit>

#include "output/tiff_stream.h"

namespace mirelva {
namespace {

static_assert(std::endian::native == std::endian::little, "rows are stored as they lie in memory");

// Borrows the samples without copying them, so they must outlive the write.
class FloatRows final : public TiffRowSource {
 public:
  FloatRows(const float* samples, std::uint32_t width) : samples_(samples), width_(width) {}
  const std::uint8_t* Row(std::size_t row) override {
    // width_ is held as size_t so that the offset is computed in that type; a 32-bit product would
    // wrap for images of 2^32 samples or more.
    return reinterpret_cast<const std::uint8_t*>(samples_ + row * width_);
  }

 private:
  const float* samples_;
  std::size_t width_;
};

}  // namespace

Status WriteFloatTiff(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                      const float* samples) {
  // The chain stops at the first tag libtiff refuses and yields false. The sample format must be
  // set, since TIFF readers otherwise take samples as unsigned integers.
  const auto tags = [&](TIFF* tif) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32) &&
           TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
           TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  };
  FloatRows rows(samples, width);
  return WriteTiffStream(sink, std::size_t{4} * width, height, tags, rows);
}

}  // namespace mirelva
