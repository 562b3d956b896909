// The photosites of a capture in any colour filter pattern, kept as one
// plane: the path of every pattern other than a 2x2 Bayer order, whose
// photosites cannot be sorted into 2x2 cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/array2d.h"
#include "core/gamma_table.h"
#include "core/pattern.h"
#include "core/raw_reader.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// The pattern of `settings` once the geometry holds a whole tile, or why a
// file of these settings cannot be decoded.
Result<Pattern> DecodablePattern(const RawSettings& settings);

// Offset, gain and curve on every photosite, as the 2x2 cells apply them:
// the offset held to 0..65535, then the gain of the photosite's colour
// (red, green, blue; infrared and clear photosites are not scaled, as no
// white balance speaks for them), saturating, then the curve. The plane's
// first row is row `firstRow` of the capture.
void ProcessPlane(Array2DRef<std::uint16_t> plane, const Pattern& pattern,
                  const RawSettings& settings, const GammaTable& table, std::size_t firstRow = 0);

// The whole file as one processed plane. A short file sets `warning`.
Result<SamplePlane> ReadPatternPlane(const RawSettings& settings, const GammaTable& table,
                                     std::string* warning = nullptr);

// Whole tiles across and down a plane of `width` x `height` photosites.
struct TileCount {
  std::size_t across = 0;
  std::size_t down = 0;
};
inline TileCount TilesOf(const Pattern& pattern, std::size_t width, std::size_t height) {
  return {width / pattern.width, height / pattern.height};
}

// The rounded-down mean of the photosites of `positions` in tile (tx, ty):
// one sample of a channel image. Quad Bayer's four photosites of a colour
// average to one.
std::uint16_t TileMean(Array2DRef<const std::uint16_t> plane, const Pattern& pattern,
                       const std::vector<std::uint8_t>& positions, std::size_t tx, std::size_t ty);

}  // namespace mirelva
