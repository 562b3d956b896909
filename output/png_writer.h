// 16-bit PNG files, grey or RGB, and 8-bit RGB ones, written row by row.
//
// The rows are filtered and deflated in bands of about 128 KiB, each band a
// run of deflate blocks of its own that ends on a byte boundary, so that the
// bands joined end to end are one zlib stream (the one the image's IDAT
// chunks hold) and the writer's memory stays that of one band. No band
// refers back into the one before it, which costs nothing with run-length
// matching.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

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
  int filters = 0x20;  // PNG filter set as libpng spells it: 0x08 none, 0x10 sub, 0x20 up,
                       // 0x40 average, 0x80 Paeth; with several, each row takes the
                       // one whose bytes sum smallest as signed values
  int strategy = 3;    // zlib strategy, Z_RLE
};

// A 16-bit image sent as its rows are handed over, top row first, for
// writers that make several images in one pass. Start fails as WritePng16
// does; a failure later is reported by Finish.
class PngStream {
 public:
  static Result<PngStream> Start(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                                 unsigned channels, const PngCompression& compression = {});
  PngStream(PngStream&&) noexcept;
  PngStream& operator=(PngStream&&) noexcept;
  ~PngStream();

  // `width` pixels of `channels` samples, in the machine's byte order.
  void AddRow(const std::uint16_t* samples);
  Status Finish();

 private:
  struct Bands;
  PngStream();
  std::unique_ptr<Bands> bands_;
  std::size_t samples_ = 0;  // a row's
};

// The writer core: `width` x `height` pixels of 1 (grey) or 3 (RGB) 16-bit
// channels, rows asked for top to bottom. Fails for an empty image, a
// compression zlib refuses, or memory that cannot be had, before anything
// is written.
Status WritePng16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                  Image16Rows& rows, const PngCompression& compression = {});

// Rows of 0xFFRRGGBB words, as a screen shows them, asked for top row
// first. A row stays valid until the next call.
class Rgb32Rows {
 public:
  virtual ~Rgb32Rows() = default;
  virtual const std::uint32_t* Row(std::size_t row) = 0;
};

// An 8-bit RGB image of `width` x `height` such words. The words' top byte
// is not stored.
Status WritePngRgb32(ByteSink& sink, std::uint32_t width, std::uint32_t height, Rgb32Rows& rows,
                     const PngCompression& compression = {});
// The same image held whole, row after row, `width` words to a row.
Status WritePngRgb32(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                     const std::uint32_t* pixels, const PngCompression& compression = {});

}  // namespace mirelva
