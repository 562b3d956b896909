// 24-bit BMP files: a 14-byte file header, a 40-byte information header and
// the pixel rows, bottom row first, three bytes per pixel in the order blue,
// green, red. Every stored row fills a whole number of 4-byte words; rows
// whose width is not a multiple of 4 are widened with black pixels. There is
// no colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/buffer.h"
#include "core/result.h"
#include "output/output_file.h"

namespace mirelva {

// Hands the writer an image one source row at a time, already in stored
// form, so that no whole image of pixels has to exist at once.
class BmpRowSource {
 public:
  virtual ~BmpRowSource() = default;
  // Source row `row` (0 is the top row): blue, green and red bytes for each
  // pixel of the row, left to right. The bytes stay valid until the next call.
  virtual const std::uint8_t* Row(std::size_t row) = 0;
};

// Black pixels that widen a row of `width` pixels to whole 4-byte words.
constexpr unsigned BmpPadPixels(std::uint16_t width) {
  return (4u - width % 4u) % 4u;
}

// Length of the whole file: both headers and the widened rows.
constexpr std::uint64_t BmpFileBytes(std::uint16_t width, std::uint16_t height) {
  return 54 + std::uint64_t{3} * (width + BmpPadPixels(width)) * height;
}

// The writer core: headers, then the rows of `rows` bottom row first. Fails
// only for an image too large for the format's 32-bit size fields, before
// anything is written.
Status WriteBmp24(ByteSink& sink, std::uint16_t width, std::uint16_t height, BmpRowSource& rows);

// The same bytes from rows asked for top row first, as an image made band by
// band gives them: `bandRows` rows are collected, bottom row first as the
// file stores them, and placed at their offset in the file with
// ByteSink::WriteAt. Fails as the core does.
Status WriteBmp24TopDown(ByteSink& sink, std::uint16_t width, std::uint16_t height,
                         BmpRowSource& rows, std::size_t bandRows);

// Rows of `width` pixels a band should hold so that each placement writes
// at least a quarter of a mebibyte, and never fewer than `atLeast`: a file
// filled in smaller pieces, bottom band first, costs the file system a good
// deal more time per byte than one written in large ones.
std::size_t BmpBandRows(std::uint16_t width, std::size_t atLeast);

// Collects the stored rows of one BMP file a band at a time, top row first,
// and places each band where it lies in the file, for writers that make
// several images in one pass.
class BmpBands {
 public:
  // Room for `bandRows` rows of `width` pixels; the headers are the
  // caller's, written with WriteBmpHeaders.
  static Result<BmpBands> Allocate(std::uint16_t width, std::uint16_t height, std::size_t bandRows);

  // Where row `y` goes, 3 * width bytes; rows are filled top to bottom, a
  // band at a time. Its padding is already black.
  std::uint8_t* Row(std::size_t y);
  // Places the band that row `y` ends once it is filled.
  void PlaceIfLast(ByteSink& sink, std::size_t y);

 private:
  BmpBands() = default;
  Buffer<std::uint8_t> band_;
  std::size_t stride_ = 0;
  std::size_t height_ = 0;
  std::size_t bandRows_ = 0;
};

// The two steps of the core, for writers that build several images in one
// pass: the headers, which fail as the core does, then each stored row in
// turn, bottom row first, 3 * width bytes as BmpRowSource::Row gives them.
Status WriteBmpHeaders(ByteSink& sink, std::uint16_t width, std::uint16_t height);
void WriteBmpRow(ByteSink& sink, std::uint16_t width, const std::uint8_t* row);

}  // namespace mirelva
