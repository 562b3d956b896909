/*
 * Checks how colour filter text becomes a Pattern and what is then derived from it: the typed
 * form, the name, the channels and whether a DNG can carry it. Each parameterized suite runs one
 * body over a table of cases. ParsePattern is the way into every test, and the channel and DNG
 * tests call value() on its result unchecked, so their texts must be ones the parser accepts.
 */
#include "core/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirelva {
namespace {

struct ParseCase {
  // Becomes the suffix of the generated test name, so it must be unique in its table and hold
  // letters, digits or underscores.
  const char* name;
  std::string text;
  std::string typed;  // the tile read, rows joined by '/'
  std::string named;  // PatternName of it
};

class PatternParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(PatternParse, ReadsTheTile) {
  const ParseCase& c = GetParam();
  Result<Pattern> pattern = ParsePattern(c.text);
  // Ends the test on a refusal, because the checks below take value().
  ASSERT_TRUE(pattern.ok()) << pattern.error().message;
  EXPECT_EQ(TypedForm(pattern.value()), c.typed);
  EXPECT_EQ(PatternName(pattern.value()), c.named);
  // The typed form reads back as the same tile.
  EXPECT_EQ(ParsePattern(TypedForm(pattern.value())).value(), pattern.value());
}

// Case and spaces do not count, and four letters without a slash can be a square: "RGIB" reads as
// RG/IB, while the three of "RGB" stay one row. An all-white tile shrinks to a single W. The name
// follows from the tile, not from the text: typed quad rows are named quad-rggb, and a tile with
// no name of its own gives its typed form.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternParse,
    ::testing::Values(
        ParseCase{"Rggb", "rggb", "RG/GB", "rggb"}, ParseCase{"BggrUpper", "BGGR", "BG/GR", "bggr"},
        ParseCase{"BayerTyped", "gr / bg", "GR/BG", "grbg"}, ParseCase{"Mono", "mono", "W", "mono"},
        ParseCase{"WhiteTilesAreMono", "ww/ww", "W", "mono"},
        ParseCase{"QuadGbrg", "quad-gbrg", "GGBB/GGBB/RRGG/RRGG", "quad-gbrg"},
        ParseCase{"QuadTyped", "RRGG/RRGG/GGBB/GGBB", "RRGG/RRGG/GGBB/GGBB", "quad-rggb"},
        ParseCase{"RgbIr", "BGRG/gigi/ RGBG /GIGI", "BGRG/GIGI/RGBG/GIGI", "BGRG/GIGI/RGBG/GIGI"},
        ParseCase{"SquareWithoutRows", "RGIB", "RG/IB", "RG/IB"},
        ParseCase{"OneRow", "RGB", "RGB", "RGB"}, ParseCase{"OneColumn", "g/b", "G/B", "G/B"},
        ParseCase{"Largest",
                  "RGBGRGBG/GRGBGRGB/BGRGBGRG/GBGRGBGR/RGBGRGBG/GRGBGRGB/"
                  "BGRGBGRG/GBGRGBGR",
                  "RGBGRGBG/GRGBGRGB/BGRGBGRG/GBGRGBGR/RGBGRGBG/GRGBGRGB/BGRGBGRG/"
                  "GBGRGBGR",
                  "RGBGRGBG/GRGBGRGB/BGRGBGRG/GBGRGBGR/RGBGRGBG/GRGBGRGB/BGRGBGRG/"
                  "GBGRGBGR"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PatternParse, RefusesWithThePatternAsRead) {
  // Each message is searched for as a substring, so an entry may hold just the telling part. Sizes
  // read columns by rows. "RRRRRRRRR/R" is both uneven and wider than 8, and the uneven rows are
  // what gets reported.
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"RG/", "'RG/' is not a colour filter pattern: row 2 is missing (read as 'RG/')"},
           {"rg//gb", "row 2 is missing (read as 'RG//GB')"},
           {"RG/GBB", "row 2 has 3 letters, row 1 has 2 (read as 'RG/GBB')"},
           {"RG/GX",
            "unknown letter 'X' in row 2; the letters are R, G, B, I and W (read as "
            "'RG/GX')"},
           {"RRRRRRRRR/R", "row 2 has 1 letters, row 1 has 9"},
           {"RRRRRRRRRR", "a tile of 10x1 is larger than 8x8 (read as 'RRRRRRRRRR')"},
           {"R/R/R/R/R/R/R/R/R", "a tile of 1x9 is larger than 8x8"},
           {"rgbg", "is neither a named pattern nor rows"},
           {"", "is neither a named pattern nor rows"},
       }) {
    Result<Pattern> pattern = ParsePattern(text);
    ASSERT_FALSE(pattern.ok()) << text;
    EXPECT_NE(pattern.error().message.find(message), std::string::npos)
        << text << ": " << pattern.error().message;
  }
}

struct ChannelCase {
  const char* name;
  std::string text;
  // Each channel's name and positions, row-major.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> channels;
};

class PatternChannels : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(PatternChannels, SortsEveryPositionIntoOneChannel) {
  const ChannelCase& c = GetParam();
  const Pattern pattern = ParsePattern(c.text).value();
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> got;
  // The list is compared whole at the end, so the order of the channels counts as well as their
  // contents: red, green, blue, then infrared or white.
  for (const PatternChannel& channel : ChannelsOf(pattern)) {
    got.emplace_back(channel.name, channel.positions);
    for (std::uint8_t p : channel.positions)
      EXPECT_EQ(pattern.letters[p], channel.letter) << channel.name;
  }
  EXPECT_EQ(got, c.channels);
}

// A position is row * tile width + column. quad-bggr is BBGG/BBGG/GGRR/GGRR, so its first red, at
// row 2, column 2, is 2 * 4 + 2 = 10. Greens in rows with red are Gr and those in rows with blue
// are Gb; a tile with a single green keeps plain G.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PatternChannels,
    ::testing::Values(
        ChannelCase{"Rggb", "rggb", {{"R", {0}}, {"Gr", {1}}, {"Gb", {2}}, {"B", {3}}}},
        ChannelCase{"Gbrg", "gbrg", {{"R", {2}}, {"Gr", {3}}, {"Gb", {0}}, {"B", {1}}}},
        ChannelCase{"Mono", "mono", {{"W", {0}}}},
        ChannelCase{"QuadBggr",
                    "quad-bggr",
                    {{"R", {10, 11, 14, 15}},
                     {"Gr", {8, 9, 12, 13}},
                     {"Gb", {2, 3, 6, 7}},
                     {"B", {0, 1, 4, 5}}}},
        // Green shares rows with both red and blue: one channel.
        ChannelCase{"RgbIr",
                    "BGRG/GIGI/RGBG/GIGI",
                    {{"R", {2, 8}},
                     {"G", {1, 3, 4, 6, 9, 11, 12, 14}},
                     {"B", {0, 10}},
                     {"I", {5, 7, 13, 15}}}},
        ChannelCase{"RgbIr2x2", "RGIB", {{"R", {0}}, {"G", {1}}, {"B", {3}}, {"I", {2}}}},
        ChannelCase{"Rgbw", "RG/BW", {{"R", {0}}, {"G", {1}}, {"B", {2}}, {"W", {3}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// White passes as the sole letter but not beside colours, and the 3x3 tile shows that red, green
// and blue need not form a Bayer square.
TEST(PatternDng, CarriesRedGreenBlueAndMonochromeOnly) {
  for (const char* text : {"rggb", "mono", "quad-grbg", "RGB/GBR/BRG"})
    EXPECT_TRUE(DngCarries(ParsePattern(text).value()).ok()) << text;
  for (const char* text : {"RGIB", "RG/BW", "BGRG/GIGI/RGBG/GIGI"}) {
    Status carried = DngCarries(ParsePattern(text).value());
    ASSERT_FALSE(carried.ok()) << text;
    EXPECT_NE(carried.error().message.find("a DNG cannot carry"), std::string::npos);
  }
}

}  // namespace
}  // namespace mirelva
