// 32-bit floating-point grey TIFF files, one sample per pixel, uncompressed,
// through libtiff: what libtiff, tifffile and ImageJ read as a float image.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "output/output_file.h"

namespace mirelva {

// The writer core: `width` x `height` samples, row-major, little-endian.
Status WriteFloatTiff(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                      const float* samples);

}  // namespace mirelva
