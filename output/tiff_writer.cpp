/*
 * Describes a 16-bit image to TiffStream as a set of tags and a row size, and leaves the layout
 * and the sending to it. WriteTiff16 runs the whole sequence: start, one AddRow per row from the
 * top, finish. A caller of StartTiff16 has to keep that order itself.
 */
#include "output/tiff_writer.h"

#include <tiffio.h>

#include <bit>

#include "output/tiff_stream.h"

namespace mirelva {

static_assert(std::endian::native == std::endian::little, "rows are stored as they lie in memory");

Result<TiffStream> StartTiff16(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                               unsigned channels) {
  // Capturing by reference is enough: Start calls this while laying the file out and does not keep
  // it.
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
  // Bytes in a row: 3 channels of 6000 pixels give 2 * 3 * 6000 = 36000.
  return TiffStream::Start(sink, std::size_t{2} * channels * width, height, tags);
}

Status WriteTiff16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                   Image16Rows& rows) {
  Result<TiffStream> stream = StartTiff16(sink, width, height, channels);
  if (!stream) return stream.error();
  for (std::uint32_t y = 0; y < height; ++y)
    stream.value().AddRow(reinterpret_cast<const std::uint8_t*>(rows.Row(y)));
  return stream.value().Finish();
}

}  // namespace mirelva
