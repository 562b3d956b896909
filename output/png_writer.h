// 16-bit PNG files, grey or RGB, through libpng.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "output/image16.h"
#include "output/output_file.h"

namespace mirelva {

// How hard the rows are compressed. An engineer converts hundreds of files,
// so the default trades size for speed: each sample stored as its
// difference from the pixel above, which makes the smooth parts of a capture
// small, and zlib matching runs only, which skips the search for repeats
// that noisy samples seldom have. On a noisy 16-bit capture it is the one
// setting of zlib's that keeps up with 150 MB/s of image, at files about
// half again as large as its fastest general level makes.
struct PngCompression {
  int level = 1;       // zlib level, 0 to 9
  int filters = 0x20;  // libpng's filter set, PNG_FILTER_UP
  int strategy = 3;    // zlib strategy, Z_RLE
};

// The writer core: `width` x `height` pixels of 1 (grey) or 3 (RGB) 16-bit
// channels. Fails with libpng's reason for an image it refuses.
Status WritePng16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                  Image16Rows& rows, const PngCompression& compression = {});

// An 8-bit RGB image held as 0xFFRRGGBB words, row after row, `width`
// words to a row, as a screen shows it. The words' top byte is not stored.
Status WritePngRgb32(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                     const std::uint32_t* pixels, const PngCompression& compression = {});

}  // namespace mirelva
