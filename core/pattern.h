// Colour filter patterns: which filter lies over each photosite of a tile
// that repeats over the whole sensor, from the 1x1 tile of a monochrome
// sensor up to 8x8. A 2x2 Bayer order is one pattern among them; the
// channels a pattern defines are what every output sorts its photosites by.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/formats.h"
#include "core/result.h"

namespace mirelva {

// Sides of the largest tile.
inline constexpr unsigned kMaxTileSide = 8;

// Filter letters: red, green, blue, infrared only, and clear (white), which
// is also what every photosite of a monochrome sensor sees.
inline constexpr std::string_view kPatternLetters = "RGBIW";

struct Pattern {
  std::uint8_t width = 1;   // photosites a tile row
  std::uint8_t height = 1;  // tile rows
  // Upper-case letters, row-major; positions past width x height are 0.
  std::array<char, kMaxTileSide * kMaxTileSide> letters{'W'};

  char At(std::size_t row, std::size_t column) const { return letters[row * width + column]; }
  // The letter over photosite (x, y) of the sensor.
  char Over(std::size_t x, std::size_t y) const { return At(y % height, x % width); }
  std::size_t PositionOf(std::size_t x, std::size_t y) const {
    return (y % height) * width + x % width;
  }
  std::size_t size() const { return std::size_t{width} * height; }
  bool operator==(const Pattern&) const = default;
};

// The photosites of a tile that make one channel.
struct PatternChannel {
  std::string name;  // "R", "Gr", "Gb", "G", "B", "I" or "W"
  char letter;
  std::vector<std::uint8_t> positions;  // row-major, rising
};

// The channels of `pattern`, one per letter it holds, in the order R, G, B,
// I, W. Green is two channels, Gr on the rows that hold red and Gb on those
// that hold blue, when every tile row with green holds exactly one of red and
// blue: the Bayer orders and their Quad forms, whose two greens see
// different neighbours and so differ on a real sensor.
std::vector<PatternChannel> ChannelsOf(const Pattern& pattern);

// Every photosite of the tile sees white: the sensor has no colour filter.
bool IsMonochrome(const Pattern& pattern);

// The 2x2 Bayer pattern of `order`, and the order a pattern is, if any.
Pattern PatternOf(const CfaOrder& order);
const CfaOrder* BayerOrderOf(const Pattern& pattern);

// The pattern of a setting: the Bayer order of `cfa`, or `tile` when the
// code says the pattern is another.
Pattern PatternOf(CfaPattern cfa, const Pattern& tile);

// The Bayer order with each colour a 2x2 block of photosites, and the order
// a Quad Bayer pattern is, if any.
Pattern QuadPatternOf(const CfaOrder& order);
const CfaOrder* QuadOrderOf(const Pattern& pattern);

// The rows of the tile, joined by '/': "BGRG/GIGI/RGBG/GIGI".
std::string TypedForm(const Pattern& pattern);

// The name --cfa takes for `pattern`: "rggb", "mono", "quad-grbg", or its
// typed form.
std::string PatternName(const Pattern& pattern);

// Whether `text` is written as a tile rather than a name: rows joined by
// '/', or one square tile's letters in upper case ("RGIB").
bool WrittenAsTile(std::string_view text);

// A pattern by name (the Bayer orders in lower or upper case, "mono",
// "quad-" and a Bayer order) or as typed rows of letters; spaces and the case
// of typed rows do not matter. The error says what is wrong and shows the
// pattern as read.
Result<Pattern> ParsePattern(std::string_view text);

// Why a DNG cannot carry `pattern`: its colour filters are red, green and
// blue, and infrared and clear photosites have no code among them. A
// monochrome pattern it carries as one plane without colour.
Status DngCarries(const Pattern& pattern);

// Whether `method` colours a capture in `pattern`: cells and bilinear take
// every pattern, mhc the 2x2 Bayer orders, whose neighbourhoods its kernels
// are made for, and binned the Quad Bayer orders, whose 2x2 blocks make a
// Bayer mosaic. The error names the method and what the pattern takes.
Status DemosaicTakes(const Pattern& pattern, Demosaic method);

// The named patterns, in the order the help lists them.
struct NamedPattern {
  std::string name;
  Pattern pattern;
};
std::vector<NamedPattern> NamedPatterns();

}  // namespace mirelva
