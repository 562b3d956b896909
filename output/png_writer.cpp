#include "output/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <string>

namespace mirelva {

// The defaults are spelled as numbers so that the header needs neither library.
static_assert(PngCompression{}.filters == PNG_FILTER_UP && PngCompression{}.strategy == Z_RLE);

namespace {

struct Context {
  ByteSink* sink;
  std::string error;
};

void WriteToSink(png_structp png, png_bytep data, std::size_t size) {
  static_cast<Context*>(png_get_io_ptr(png))->sink->Write(data, size);
}

void FlushNothing(png_structp) {}

[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
  static_cast<Context*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The image header and how the rows are compressed. Called after the
// caller's setjmp(), to which libpng's errors jump back.
void WriteHeader(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
                 int bitDepth, int colourType, const PngCompression& compression) {
  png_set_IHDR(png, info, width, height, bitDepth, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, compression.level);
  png_set_compression_strategy(png, compression.strategy);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
  png_write_info(png, info);
}

// libpng reports errors by jumping back here: nothing between the setjmp()
// and a jump may own anything that needs destroying.
bool Encode(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
            unsigned channels, Image16Rows& rows, const PngCompression& compression) {
  if (setjmp(png_jmpbuf(png))) return false;
  WriteHeader(png, info, width, height, 16,
              channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, compression);
  // PNG stores samples big-endian; libpng swaps its own copy of each row.
  png_set_swap(png);
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(rows.Row(y)));
  png_write_end(png, info);
  return true;
}

// Words 0xFFRRGGBB lie in memory as blue, green, red and an unused byte on
// a little-endian machine; libpng reorders and drops the fourth byte itself.
bool EncodeRgb32(png_structp png, png_infop info, std::uint32_t width, std::uint32_t height,
                 const std::uint32_t* pixels, const PngCompression& compression) {
  static_assert(std::endian::native == std::endian::little);
  if (setjmp(png_jmpbuf(png))) return false;
  WriteHeader(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, compression);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + std::size_t{y} * width));
  png_write_end(png, info);
  return true;
}

// Runs `encode` on a fresh libpng writer whose bytes go to `sink`.
template <typename Encoder>
Status WithWriter(ByteSink& sink, Encoder&& encode) {
  Context context{&sink, {}};
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, KeepError, IgnoreWarning);
  if (!png) return Error{"libpng cannot start a file"};
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return Error{"libpng cannot start a file"};
  }
  png_set_write_fn(png, &context, WriteToSink, FlushNothing);
  const bool ok = encode(png, info);
  png_destroy_write_struct(&png, &info);
  if (!ok) return Error{"libpng: " + context.error};
  return Ok();
}

}  // namespace

Status WritePng16(ByteSink& sink, std::uint32_t width, std::uint32_t height, unsigned channels,
                  Image16Rows& rows, const PngCompression& compression) {
  return WithWriter(sink, [&](png_structp png, png_infop info) {
    return Encode(png, info, width, height, channels, rows, compression);
  });
}

Status WritePngRgb32(ByteSink& sink, std::uint32_t width, std::uint32_t height,
                     const std::uint32_t* pixels, const PngCompression& compression) {
  return WithWriter(sink, [&](png_structp png, png_infop info) {
    return EncodeRgb32(png, info, width, height, pixels, compression);
  });
}

}  // namespace mirelva
