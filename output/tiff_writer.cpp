#include "output/tiff_writer.h"

#include <tiffio.h>

#include <bit>

#include "output/tiff_stream.h"

namespace mirelva {
namespace {

static_assert(std::endian::native == std::endian::little, "rows are stored as they lie in memory");

class BytesOfRows final : public TiffRowSource {
 public:
  explicit BytesOfRows(Image16Rows& rows) : rows_(rows) {}
  const std::uint8_t* Row(std::size_t row) override {
    return reinterpret_cast<const std::uint8_t*>(rows_.Row(row));
  }

 private:
  Image16Rows& rows_;
};

}  // namespace

Status WriteTiff16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                   Image16Rows& rows) {
  const auto tags = [&](TIFF* tif) {
    return TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) &&
           TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) &&
           TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16) &&
           TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, channels) &&
           TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
           TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                        channels == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK) &&
           TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  };
  BytesOfRows bytes(rows);
  return WriteTiffStream(sink, std::size_t{2} * channels * width, height, tags, bytes);
}

}  // namespace mirelva
