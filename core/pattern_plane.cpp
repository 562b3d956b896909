/*
 * Checks that the settings give a pattern the capture has room for, then turns raw samples into
 * offset, gain-scaled and curved photosites in place. ReadPatternPlane makes that check before
 * reading the file, then hands the whole plane to ProcessPlane, which works as well on a few rows
 * once told where they lie in the capture. TileMean only reads a plane, by tile and channel
 * positions.
 */
#include "core/pattern_plane.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "core/setting_limits.h"

namespace mirelva {

Result<Pattern> DecodablePattern(const RawSettings& settings) {
  const Pattern pattern = PatternOf(settings.cfa, settings.tile);
  if (settings.cfa != CfaPattern::kTile && !FindCfaOrder(settings.cfa))
    return Error{"no colour filter pattern selected"};
  // Outputs of less than one tile would be images no viewer opens.
  for (auto [name, size, side] :
       {std::tuple{"width", settings.width, unsigned{pattern.width}},
        std::tuple{"height", settings.height, unsigned{pattern.height}}}) {
    const unsigned least = std::max<unsigned>(side, setting::kMinGeometry);
    if (size < least)
      return Error{std::string(name) + " " + std::to_string(size) + " is below " +
                   std::to_string(least) + ": no " + std::to_string(pattern.width) + "x" +
                   std::to_string(pattern.height) + " tile fits"};
  }
  return pattern;
}

void ProcessPlane(Array2DRef<std::uint16_t> plane, const Pattern& pattern,
                  const RawSettings& settings, const GammaTable& table, std::size_t firstRow) {
  std::array<std::uint32_t, kMaxTileSide * kMaxTileSide> gain{};
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    const char letter = pattern.letters[p];
    // Gains count in 256ths, undone by the shift by 8 below: 256 leaves a sample unchanged, 512
    // turns 1000 into 2000.
    gain[p] = letter == 'R'   ? DecodedGain(settings.gainR)
              : letter == 'G' ? DecodedGain(settings.gainG)
              : letter == 'B' ? DecodedGain(settings.gainB)
                              : 256;
  }
  const bool curve = !IsIdentity(table);
  const std::int32_t offset = settings.obOffset;
  for (std::size_t y = 0; y < plane.height; ++y) {
    std::uint16_t* row = plane.Row(y);
    // Counts from the capture's first row, not the plane's: with a tile 4 rows high, a plane
    // starting at row 6 begins on tile row 2.
    const std::uint32_t* rowGain = &gain[((firstRow + y) % pattern.height) * pattern.width];
    for (std::size_t x = 0; x < plane.width; ++x) {
      // Held at 0 before the unsigned multiply: sample 50 with offset -64 gives 0 instead of
      // wrapping to a huge value.
      const auto shifted =
          static_cast<std::uint32_t>(std::clamp<std::int32_t>(row[x] + offset, 0, 65535));
      const auto scaled = static_cast<std::uint16_t>(
          std::min<std::uint32_t>((shifted * rowGain[x % pattern.width]) >> 8, 65535));
      row[x] = curve ? table.entries[scaled] : scaled;
    }
  }
}

Result<SamplePlane> ReadPatternPlane(const RawSettings& settings, const GammaTable& table,
                                     std::string* warning) {
  Result<Pattern> pattern = DecodablePattern(settings);
  if (!pattern) return pattern.error();
  Result<SamplePlane> plane = ReadSamplePlane(settings, warning);
  if (!plane) return plane.error();
  SamplePlane& p = plane.value();
  ProcessPlane({p.samples.data(), p.planeWidth, p.planeHeight}, pattern.value(), settings, table);
  return plane;
}

std::uint16_t TileMean(Array2DRef<const std::uint16_t> plane, const Pattern& pattern,
                       const std::vector<std::uint8_t>& positions, std::size_t tx, std::size_t ty) {
  // 32 bits hold the sum of a full 8x8 tile, 64 x 65535. `positions` must not be empty, as its
  // size divides the sum.
  std::uint32_t sum = 0;
  for (std::uint8_t p : positions)
    sum +=
        plane.Row(ty * pattern.height + p / pattern.width)[tx * pattern.width + p % pattern.width];
  return static_cast<std::uint16_t>(sum / positions.size());
}

}  // namespace mirelva
