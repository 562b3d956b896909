/*
 * Checks how facts given about a raw file steer the guess of its layout. One synthetic Bayer
 * capture is encoded once and shared by the parameterised tests, which pass it to GuessLayouts
 * through an in-memory reader together with different hints. Hints that fit must leave only
 * candidates that agree with them, with the expected layout ranked first; hints that contradict
 * the file or each other must give an exact error message. A last test calls FormatAgrees
 * directly, without the capture.
 */
#include "analysis/hints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/layout_guess.h"
#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::analysis {
namespace {

// A 10-bit capture in MIPI groups behind a header of an odd length, its
// width a few samples off a sensor's own.
constexpr unsigned kWidth = 652, kHeight = 210;
// Four 10-bit samples fill five bytes, so a row takes 652 * 10 / 8 = 815 bytes and the file 37 +
// 210 * 815 = 171187. The cases below spell these numbers out, also inside the expected messages,
// so a change to the size, depth or header must be carried into them.
const RawLayout kLayout = {.depth = 10, .packing = Packing::kMipi, .header = 37};

// Built on the first call and kept for the whole run. Guess's reader holds a reference to these
// bytes, which the static storage keeps valid.
const std::vector<std::uint8_t>& File() {
  static const std::vector<std::uint8_t> file = [] {
    const auto samples =
        mirelva::testing::BayerScene(kWidth, kHeight, kLayout.depth, CfaPattern::kGbrg, 5);
    std::vector<std::uint8_t> bytes =
        mirelva::testing::EncodeLayout(samples, kWidth, kHeight, kLayout, false);
    // The encoded bytes already have room for the header, so this overwrites it in place and
    // leaves the file's length and the rows' offset unchanged. The values step by 37 modulo 256
    // (11, 48, 85 and so on), so the header is not a constant run.
    for (std::size_t i = 0; i < kLayout.header; ++i)
      bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return bytes;
  }();
  return file;
}

Result<std::vector<LayoutCandidate>> Guess(const LayoutHints& hints) {
  const std::vector<std::uint8_t>& bytes = File();
  const GuessInput input{bytes.size(),
                         [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> Status {
                           std::memcpy(out.data(), bytes.data() + offset, out.size());
                           return Ok();
                         }};
  return GuessLayouts(input, 5, hints);
}

struct HintCase {
  std::string name;
  LayoutHints hints;
  // What the best candidate then is.
  std::uint32_t width, height;
  // A stride of 0 means rows without padding. Even the case that gives a stride of 815 expects 0
  // here, because 815 bytes is exactly what 652 samples take.
  std::uint64_t header, stride;
  Packing packing;
  CfaPattern cfa;
};

class HintTest : public ::testing::TestWithParam<HintCase> {};

// Every candidate ranked agrees with the facts given, and the best is the
// layout the facts and the file together say.
TEST_P(HintTest, RanksOnlyWhatAgrees) {
  const HintCase& c = GetParam();
  Result<std::vector<LayoutCandidate>> guessed = Guess(c.hints);
  ASSERT_TRUE(guessed.ok()) << guessed.error().message;
  // Stops the test here when the list is empty, since front() below needs an element.
  ASSERT_FALSE(guessed.value().empty());
  for (const LayoutCandidate& candidate : guessed.value()) {
    // A hint left unset puts no demand on the candidates, so each check runs only when its value
    // is present.
    if (c.hints.width) {
      EXPECT_EQ(candidate.width, *c.hints.width);
    }
    if (c.hints.height) {
      EXPECT_EQ(candidate.height, *c.hints.height);
    }
    if (c.hints.depth) {
      EXPECT_EQ(candidate.layout.depth, *c.hints.depth);
    }
    if (c.hints.header) {
      EXPECT_EQ(candidate.layout.header, *c.hints.header);
    }
    if (c.hints.cfa) {
      EXPECT_EQ(candidate.cfa, *c.hints.cfa);
    }
  }
  const LayoutCandidate& best = guessed.value().front();
  EXPECT_EQ(best.width, c.width);
  EXPECT_EQ(best.height, c.height);
  EXPECT_EQ(best.layout.header, c.header);
  EXPECT_EQ(best.layout.stride, c.stride);
  EXPECT_EQ(best.layout.packing, c.packing);
  // Red against blue is the weak sign and not what the facts decide: green's
  // place is, unless the order itself is given.
  const auto greenOnMain = [](CfaPattern cfa) {
    return cfa == CfaPattern::kGrbg || cfa == CfaPattern::kGbrg;
  };
  // Without an order given, kGrbg passes where kGbrg is expected, as both start the first row with
  // green; kRggb and kBggr fail.
  if (c.hints.cfa)
    EXPECT_EQ(best.cfa, c.cfa);
  else
    EXPECT_EQ(greenOnMain(best.cfa), greenOnMain(c.cfa));
}

// In the case with the longer header, 171187 - 852 = 170335 bytes remain, exactly 209 rows of 815.
// Dropping the first row of kGbrg leaves red and green on top, which is kRggb.
INSTANTIATE_TEST_SUITE_P(
    Facts, HintTest,
    ::testing::Values(
        HintCase{"None", {}, kWidth, kHeight, 37, 0, Packing::kMipi, CfaPattern::kGbrg},
        HintCase{
            "Width", {.width = kWidth}, kWidth, kHeight, 37, 0, Packing::kMipi, CfaPattern::kGbrg},
        HintCase{"DepthAndPacking",
                 {.depth = 10, .packing = Packing::kMipi},
                 kWidth,
                 kHeight,
                 37,
                 0,
                 Packing::kMipi,
                 CfaPattern::kGbrg},
        // The order given though the file says otherwise: the user knows
        // the sensor.
        HintCase{"Order",
                 {.cfa = CfaPattern::kGrbg},
                 kWidth,
                 kHeight,
                 37,
                 0,
                 Packing::kMipi,
                 CfaPattern::kGrbg},
        // A header a row longer moves the first row down: green and the
        // other colours swap rows.
        HintCase{"HeaderARowLonger",
                 {.header = 37 + 815},
                 kWidth,
                 kHeight - 1,
                 37 + 815,
                 0,
                 Packing::kMipi,
                 CfaPattern::kRggb},
        HintCase{
            "FewerRows", {.height = 200}, kWidth, 200, 37, 0, Packing::kMipi, CfaPattern::kGbrg},
        HintCase{
            "Stride", {.stride = 815}, kWidth, kHeight, 37, 0, Packing::kMipi, CfaPattern::kGbrg}),
    [](const auto& info) { return info.param.name; });

struct ContradictionCase {
  std::string name;
  LayoutHints hints;
  // The whole message, compared for equality, so any rewording in the code under test has to be
  // repeated here.
  std::string error;
};

class ContradictionTest : public ::testing::TestWithParam<ContradictionCase> {};

TEST_P(ContradictionTest, SaysWhy) {
  const ContradictionCase& c = GetParam();
  Result<std::vector<LayoutCandidate>> guessed = Guess(c.hints);
  ASSERT_FALSE(guessed.ok());
  EXPECT_EQ(guessed.error().message, c.error);
}

// The first four cases fail on arithmetic alone: 60000 samples of 16 bits need 120000 bytes but
// 171187 - 60000 = 111187 remain; 652 * 12 / 8 = 978 exceeds 900; 171187 / 815 gives 210 whole
// rows, not 300; 400000 lies past the end. The last two widths, 656 and 648, would fit in the file
// and are refused by the rows found in its data.
INSTANTIATE_TEST_SUITE_P(
    Facts, ContradictionTest,
    ::testing::Values(
        ContradictionCase{"RowLongerThanTheFile",
                          {.width = 60000, .depth = 16, .header = 60000},
                          "--width 60000: a row of 60000 samples takes at least 120000 bytes, "
                          "more than the 111187 bytes the file holds after its header"},
        ContradictionCase{"RowLongerThanTheStride",
                          {.width = 652, .depth = 12, .stride = 900},
                          "--width 652: a row of 652 samples takes at least 978 bytes, more "
                          "than the --stride 900"},
        ContradictionCase{"MoreRowsThanTheFileHolds",
                          {.width = 652, .height = 300, .depth = 10, .packing = Packing::kMipi},
                          "--height 300: the file's 171187 bytes hold at most 210 rows of 815 "
                          "bytes or more"},
        ContradictionCase{"HeaderPastTheEnd",
                          {.header = 400000},
                          "--header 400000: the file has only 171187 bytes"},
        // Rows longer than the rows the file repeats at.
        ContradictionCase{"WiderThanTheRows",
                          {.width = kWidth + 4},
                          "the rows found do not agree with the options given: they read best "
                          "as 652 x 210 samples of 10 bits, 815 bytes a row"},
        // The picture goes on past the width given.
        ContradictionCase{"NarrowerThanThePicture",
                          {.width = kWidth - 4},
                          "the rows found do not agree with the options given: they read best "
                          "as 652 x 210 samples of 10 bits, 815 bytes a row"}),
    [](const auto& info) { return info.param.name; });

// The first argument is a complete format, its unnamed fields at their defaults; the second holds
// hints, of which only those set can disagree. At 8 bits a MIPI sample is just one byte, so the
// packing's name makes no difference, while at 12 bits the MIPI grouping places the bits
// differently.
TEST(FormatAgrees, PackingsThatReadTheSameSamplesAgree) {
  EXPECT_TRUE(FormatAgrees({.depth = 8}, {.packing = Packing::kMipi}));
  EXPECT_TRUE(FormatAgrees({.depth = 16}, {.packing = Packing::kWord}));
  EXPECT_TRUE(FormatAgrees({.depth = 12}, {.packing = Packing::kPacked}));
  EXPECT_FALSE(FormatAgrees({.depth = 12}, {.packing = Packing::kMipi}));
  EXPECT_FALSE(FormatAgrees({.depth = 12, .packing = Packing::kWord}, {.msb = true}));
  // Bytes have no order: an endianness given says nothing of them.
  EXPECT_TRUE(FormatAgrees({.depth = 10, .packing = Packing::kMipi}, {.endian = ByteOrder::kBig}));
  // A 16-bit sample spans two bytes, so here the order counts: bytes 01 02 read as 0x0201 in
  // little endian and 0x0102 in big endian.
  EXPECT_FALSE(FormatAgrees({.depth = 16}, {.endian = ByteOrder::kBig}));
}

}  // namespace
}  // namespace mirelva::analysis
