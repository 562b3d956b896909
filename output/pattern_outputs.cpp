/*
 * Turns a decoded plane of 16-bit photosites under a repeating colour filter tile into three kinds
 * of output: a preview of flat-coloured tiles, one grey image per channel with a pixel per tile,
 * and a headerless dump of the samples at a chosen depth. Both image kinds describe a row as a
 * function of its number and hand it to one shared writer, which adapts it to the BMP, PNG or TIFF
 * encoder. The dump packs its rows itself. Each output goes through WriteOutputFile, so encoding
 * runs into a sink and the file appears under its name only once complete.
 */
#include "output/pattern_outputs.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "core/pattern_plane.h"
#include "output/bmp_writer.h"
#include "output/image16.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "output/reencode.h"
#include "output/tiff_writer.h"

namespace mirelva {
namespace {

// Rows of 16-bit pixels made one at a time by `fill`, for the PNG and TIFF
// cores.
template <typename Fill>
class FilledRows final : public Image16Rows {
 public:
  // The buffer is reused and not cleared between rows, so `fill` must set every sample, and a
  // returned row holds only until the next call.
  FilledRows(std::size_t samples, Fill fill) : row_(samples), fill_(std::move(fill)) {}
  const std::uint16_t* Row(std::size_t y) override {
    fill_(y, row_.data());
    return row_.data();
  }

 private:
  std::vector<std::uint16_t> row_;
  Fill fill_;
};

// The 8-bit counterpart for the BMP core: three bytes a pixel, with no padding at the row's end.
template <typename Fill>
class FilledBmpRows final : public BmpRowSource {
 public:
  FilledBmpRows(std::size_t width, Fill fill) : row_(3 * width, 0), fill_(std::move(fill)) {}
  const std::uint8_t* Row(std::size_t y) override {
    fill_(y, row_.data());
    return row_.data();
  }

 private:
  std::vector<std::uint8_t> row_;
  Fill fill_;
};

// One image of `width` x `height` pixels of `channels` 16-bit samples, each
// row made by `fill`; BMP takes each sample's top byte, blue first.
template <typename Fill>
Status WriteImage(const std::string& name, ImageFormat format, std::size_t width,
                  std::size_t height, unsigned channels, Fill fill) {
  // Checked before any file is created. The upper bound keeps the casts to 16 bits for the BMP
  // writer from cutting a size short.
  if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
    return OutputError(name, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels cannot be written");
  return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
    if (format == ImageFormat::kBmp) {
      std::vector<std::uint16_t> wide(channels * width);
      FilledBmpRows bmp(width, [&](std::size_t y, std::uint8_t* out) {
        fill(y, wide.data());
        // A three-channel pixel is reversed: output byte 0 takes sample 2, the blue. A grey pixel
        // repeats its one sample three times. A sample of 0xABCD becomes 0xAB.
        for (std::size_t x = 0; x < width; ++x)
          for (unsigned c = 0; c < 3; ++c)
            out[3 * x + c] =
                static_cast<std::uint8_t>(wide[channels * x + (channels == 3 ? 2 - c : 0)] >> 8);
      });
      return WriteBmp24(sink, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                        bmp);
    }
    // The adapter holds a copy of `fill`; anything a caller's lambda captured by reference is
    // still shared with it.
    FilledRows rows(channels * width, fill);
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    return format == ImageFormat::kPng ? WritePng16(sink, w, h, channels, rows)
                                       : WriteTiff16(sink, w, h, channels, rows);
  });
}

// Whole tiles across an output: the widened plane's for BMP, as far as the
// input's own width reaches for PNG and TIFF.
std::size_t TilesAcross(const SamplePlane& plane, const Pattern& pattern, std::uint16_t width,
                        ImageFormat format) {
  const std::size_t all = TilesOf(pattern, plane.planeWidth, plane.planeHeight).across;
  if (format == ImageFormat::kBmp) return all;
  // Rounded up, so a tile the input's width only partly covers is kept whole: width 10 with tiles
  // 4 wide gives (10 + 3) / 4 = 3 tiles, or 12 preview pixels.
  return std::min<std::size_t>(all, (width + pattern.width - 1u) / pattern.width);
}

}  // namespace

// Keeps the scale of the plane but gives all pixels of a tile one colour, the means of its red,
// green and blue photosites. A monochrome plane has no colours to gather, so its samples are
// copied as grey at full detail.
Status WritePatternPreview(const std::string& path, const SamplePlane& plane,
                           const Pattern& pattern, std::uint16_t width, ImageFormat format) {
  const std::string name = path + std::string(FormatName(format).extension);
  const Array2DRef<const std::uint16_t> samples = plane.View();
  const TileCount tiles = TilesOf(pattern, plane.planeWidth, plane.planeHeight);
  const std::size_t across = TilesAcross(plane, pattern, width, format);
  const std::size_t outWidth = across * pattern.width;
  if (IsMonochrome(pattern))
    return WriteImage(name, format, outWidth, plane.planeHeight, 3,
                      [&](std::size_t y, std::uint16_t* out) {
                        for (std::size_t x = 0; x < outWidth; ++x)
                          out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = samples.Row(y)[x];
                      });
  // Red, green and blue: each the positions of every channel of that letter.
  std::array<std::vector<std::uint8_t>, 3> colour;
  // Positions count along the tile's rows. Both greens of a 2x2 Bayer tile land in one list and
  // are averaged together; letters other than R, G and B are left out.
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const std::size_t at = std::string_view("RGB").find(pattern.letters[p]);
    if (at != std::string_view::npos) colour[at].push_back(static_cast<std::uint8_t>(p));
  }
  // Rows come in the order the format stores them: a tile row's colours are
  // made again whenever the next row lies in another tile row.
  std::vector<std::uint16_t> tileRow(3 * across);
  // No tile row has this number, so the first row asked for always computes its colours.
  std::size_t madeFor = SIZE_MAX;
  return WriteImage(name, format, outWidth, tiles.down * pattern.height, 3,
                    [&](std::size_t y, std::uint16_t* out) {
                      const std::size_t ty = y / pattern.height;
                      // The exchange records the new tile row and compares the old one in one
                      // step. With tiles 4 high, rows 0 to 3 share one computation and row 4
                      // starts the next; rising or falling order works alike.
                      if (std::exchange(madeFor, ty) != ty)
                        for (std::size_t tx = 0; tx < across; ++tx)
                          for (std::size_t c = 0; c < 3; ++c)
                            tileRow[3 * tx + c] =
                                colour[c].empty() ? 0
                                                  : TileMean(samples, pattern, colour[c], tx, ty);
                      for (std::size_t x = 0; x < outWidth; ++x)
                        std::copy_n(&tileRow[3 * (x / pattern.width)], 3, out + 3 * x);
                    });
}

// A failed channel does not stop the others; their messages are joined with semicolons into one
// error.
Status WritePatternChannels(const std::string& path, const SamplePlane& plane,
                            const Pattern& pattern, std::uint16_t width, ImageFormat format) {
  const Array2DRef<const std::uint16_t> samples = plane.View();
  const TileCount tiles = TilesOf(pattern, plane.planeWidth, plane.planeHeight);
  const std::size_t across = TilesAcross(plane, pattern, width, format);
  std::string failed;
  for (const PatternChannel& channel : ChannelsOf(pattern)) {
    const std::string name = path + "_" + channel.name + std::string(FormatName(format).extension);
    Status written =
        WriteImage(name, format, across, tiles.down, 1, [&](std::size_t ty, std::uint16_t* out) {
          for (std::size_t tx = 0; tx < across; ++tx)
            out[tx] = TileMean(samples, pattern, channel.positions, tx, ty);
        });
    if (!written) failed += (failed.empty() ? "" : "; ") + written.error().message;
  }
  if (!failed.empty()) return Error{failed};
  return Ok();
}

Status WritePatternRaw(const std::string& path, const SamplePlane& plane,
                       const RawSettings& settings, const GammaTable& table, std::uint16_t width) {
  const unsigned depth = settings.outputDepth;
  if (depth != 8 && depth != 12 && depth != 16)
    return Error{"no output depth of " + std::to_string(depth) + " bits"};
  // Cut at the exact sample, not rounded to whole tiles as the images are.
  const std::size_t count = std::min<std::size_t>(width, plane.planeWidth);
  const std::string name =
      ReencodedName(path, static_cast<unsigned>(count), plane.planeHeight, settings.gainR,
                    settings.gainG, settings.gainB, table.curveLoaded == 1, depth);
  const Array2DRef<const std::uint16_t> samples = plane.View();
  return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
    std::vector<std::uint8_t> bytes;
    for (std::size_t y = 0; y < samples.height; ++y) {
      const std::uint16_t* row = samples.Row(y);
      bytes.clear();
      // The cell path's packings: 16 bits low byte first; 12 bits as v >> 4,
      // two samples in one LSB-first group of three bytes; 8 bits as v >> 8.
      for (std::size_t x = 0; x < count; ++x) {
        if (depth == 16) {
          bytes.push_back(static_cast<std::uint8_t>(row[x]));
          bytes.push_back(static_cast<std::uint8_t>(row[x] >> 8));
        } else if (depth == 8) {
          bytes.push_back(static_cast<std::uint8_t>(row[x] >> 8));
        } else if (x % 2 == 1) {
          // The even sample waited for this one. Samples 0x1230 and 0x4560 give the group
          // 0x456123, stored as 0x23, 0x61, 0x45.
          const std::uint32_t group = std::uint32_t{row[x - 1]} >> 4 | (std::uint32_t{row[x]} >> 4)
                                                                           << 12;
          for (int b = 0; b < 3; ++b)
            bytes.push_back(static_cast<std::uint8_t>(group >> (8 * b)));
        } else if (x + 1 == count) {
          // An odd last sample ends its row with half a group.
          const std::uint32_t group = std::uint32_t{row[x]} >> 4;
          // Two bytes hold the 12 bits, the top four zero, so the next row starts on a byte
          // boundary: five samples take 3 + 3 + 2 = 8 bytes.
          bytes.push_back(static_cast<std::uint8_t>(group));
          bytes.push_back(static_cast<std::uint8_t>(group >> 8));
        }
      }
      sink.Write(bytes.data(), bytes.size());
    }
    // Covers the packing only; a failed write stays in the sink and is reported when the file is
    // committed.
    return Ok();
  });
}

}  // namespace mirelva
