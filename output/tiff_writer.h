// 16-bit TIFF files, grey or RGB, uncompressed, through libtiff. Left
// uncompressed because every compression libtiff offers costs several times
// the write itself, and an image of samples that are mostly noise in their
// low bits shrinks little.
#pragma once

#include <cstdint>

#include "core/result.h"
#include "output/image16.h"
#include "output/output_file.h"
#include "output/tiff_stream.h"

namespace mirelva {

// The same file sent as its rows are handed over: rows of `width` pixels of
// `channels` samples, in the machine's byte order, as bytes.
Result<TiffStream> StartTiff16(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                               unsigned channels);

// The writer core: `width` x `height` pixels of 1 (grey) or 3 (RGB) 16-bit
// channels, little-endian. Fails with libtiff's reason for an image it
// refuses.
Status WriteTiff16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                   Image16Rows& rows);

}  // namespace mirelva
