#include "analysis/sample_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/analysis/memory_file.h"

namespace mirelva::analysis {
namespace {

struct FormatCase {
  std::string name;
  RawLayout written;
  RawLayout found;  // the format chosen first
};

class ChooseFormatsTest : public ::testing::TestWithParam<FormatCase> {};

// A scene written in each format reads smoothest in that format; samples in
// words are named by the bits they leave unused.
TEST_P(ChooseFormatsTest, ThePhotographIsSmoothestInItsOwnFormat) {
  const FormatCase& c = GetParam();
  MemoryFile file(SceneFile(352, 240, c.written, CfaPattern::kGrbg, 4));
  Result<FormatChoice> choice = ChooseFormats(file.reader);
  ASSERT_TRUE(choice.ok()) << choice.error().message;
  const std::vector<FormatCost>& formats = choice.value().formats;
  EXPECT_EQ(formats.front().format, c.found);
  for (std::size_t i = 1; i < formats.size(); ++i)
    EXPECT_GE(formats[i].bitsPerByte, formats[i - 1].bitsPerByte) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ChooseFormatsTest,
    ::testing::Values(
        FormatCase{"Bytes", {.depth = 8}, {.depth = 8}},
        // A bit stream reads the same aligned or packed; aligned names it.
        FormatCase{"Stream12",
                   {.depth = 12, .packing = Packing::kPacked},
                   {.depth = 12, .packing = Packing::kAligned}},
        FormatCase{"Stream14",
                   {.depth = 14, .packing = Packing::kAligned},
                   {.depth = 14, .packing = Packing::kAligned}},
        FormatCase{"Mipi10",
                   {.depth = 10, .packing = Packing::kMipi},
                   {.depth = 10, .packing = Packing::kMipi}},
        FormatCase{"Words16Big",
                   {.depth = 16, .endian = ByteOrder::kBig},
                   {.depth = 16, .endian = ByteOrder::kBig}},
        FormatCase{
            "Word12HighBig",
            {.depth = 12, .packing = Packing::kWord, .msb = true, .endian = ByteOrder::kBig},
            {.depth = 12, .packing = Packing::kWord, .msb = true, .endian = ByteOrder::kBig}},
        // Eight bits at the top of a word are eight at the bottom of a word
        // of the other byte order.
        FormatCase{"Word8High",
                   {.depth = 8, .packing = Packing::kWord, .msb = true},
                   {.depth = 8, .packing = Packing::kWord, .endian = ByteOrder::kBig}}),
    [](const auto& info) { return info.param.name; });

// 10-bit samples low in words read as 12-bit ones that never reach their
// top bits: the next depth up is the runner-up, a little less likely.
TEST(ChooseFormatsTest, OffersTheNextDepthUpForLowWords) {
  MemoryFile file(SceneFile(352, 240, {.depth = 10, .packing = Packing::kWord}));
  Result<FormatChoice> choice = ChooseFormats(file.reader);
  ASSERT_TRUE(choice.ok());
  ASSERT_TRUE(choice.value().wider);
  const std::vector<FormatCost>& formats = choice.value().formats;
  ASSERT_GE(formats.size(), 2u);
  EXPECT_EQ(formats[0].format, (RawLayout{.depth = 10, .packing = Packing::kWord}));
  EXPECT_EQ(formats[1].format, (RawLayout{.depth = 12, .packing = Packing::kWord}));
  EXPECT_GT(formats[1].bitsPerByte, formats[0].bitsPerByte);
  // No other word format competes: they are the same reading.
  for (std::size_t i = 2; i < formats.size(); ++i)
    EXPECT_FALSE(ReadsWords(formats[i].format)) << i;
}

// A word's high byte varies like the picture and its low byte like noise
// (or not at all where unused); bytes and bit streams mix their kinds of
// byte at both parities.
TEST(WordParityTest, TellsWordsFromBytesAndStreams) {
  const struct {
    const char* name;
    RawLayout layout;
    bool words;
  } cases[] = {
      {"bytes", {.depth = 8}, false},
      {"mipi10", {.depth = 10, .packing = Packing::kMipi}, false},
      {"stream12", {.depth = 12, .packing = Packing::kPacked}, false},
      {"stream14", {.depth = 14, .packing = Packing::kAligned}, false},
      {"words16", {.depth = 16}, true},
      {"words16big", {.depth = 16, .endian = ByteOrder::kBig}, true},
      {"word10", {.depth = 10, .packing = Packing::kWord}, true},
      {"word12high", {.depth = 12, .packing = Packing::kWord, .msb = true}, true},
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> bytes = SceneFile(352, 240, c.layout, CfaPattern::kGbrg, 3);
    std::vector<Bytes> pieces;
    std::vector<std::uint64_t> offsets;
    // Pieces at odd offsets too: the parity is the file's, not the piece's.
    for (std::uint64_t offset = 4097; offset + 1024 < bytes.size(); offset += 8191) {
      Bytes piece(1024);
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 1024, piece.data());
      pieces.push_back(std::move(piece));
      offsets.push_back(offset);
    }
    const double parity = WordParity(pieces, offsets);
    if (c.words)
      EXPECT_GT(parity, 2.0) << c.name;
    else
      EXPECT_LT(parity, 1.3) << c.name;
  }
}

TEST(ChooseFormatsTest, ConstantBytesHoldNoImage) {
  MemoryFile file(std::vector<std::uint8_t>(50000, 0x5A));
  Result<FormatChoice> choice = ChooseFormats(file.reader);
  ASSERT_FALSE(choice.ok());
  EXPECT_EQ(choice.error().message, "holds no image: every byte read is the same");
}

// Bits a word format leaves unused cost what they hold: noise in them makes
// the format dearer than the same samples with those bits clear.
TEST(PieceCostTest, SetUnusedBitsCost) {
  const RawLayout format = {.depth = 10, .packing = Packing::kWord};
  const std::vector<std::uint8_t> clean = SceneFile(512, 2, format);
  std::vector<std::uint8_t> dirty = clean;
  std::mt19937 random(5);
  for (std::size_t i = 1; i < dirty.size(); i += 2)
    dirty[i] = static_cast<std::uint8_t>(dirty[i] | (random() & 0xFC));
  Bytes a(1024), b(1024);
  std::copy_n(clean.begin(), 1024, a.data());
  std::copy_n(dirty.begin(), 1024, b.data());
  Samples scratch;
  EXPECT_GT(PieceCost(format, b, scratch), PieceCost(format, a, scratch) + 2);
}

struct FloorCase {
  std::string name;
  double pedestal;  // of 4095
  double scale;     // of the scene's light
  bool pedestalOfWider;
};

class FloorTest : public ::testing::TestWithParam<FloorCase> {};

// A dark 12-bit capture read as 10-bit words: its black pedestal sits at a
// share of the 10-bit scale no 10-bit sensor uses, with the unlit pixels
// piled on it; a lit floor lies higher or falls off softly.
TEST_P(FloorTest, TellsAWiderPedestalFromALitFloor) {
  const FloorCase& c = GetParam();
  constexpr unsigned kWidth = 344, kHeight = 200;
  auto samples = testing::BayerScene(kWidth, kHeight, 12, CfaPattern::kRggb, 3);
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (std::uint16_t& sample : samples) {
    const double lit = std::max(0.0, sample - 0.35 * 4095);
    sample = static_cast<std::uint16_t>(
        std::clamp(std::lround(c.pedestal + c.scale * lit + noise(random)), 1l, 1023l));
  }
  const RawLayout narrow = {.depth = 10, .packing = Packing::kWord};
  MemoryFile file(testing::EncodeLayout(samples, kWidth, kHeight, narrow, false));
  EXPECT_EQ(FloorIsWiderPedestal(file.reader, narrow), c.pedestalOfWider);
}

INSTANTIATE_TEST_SUITE_P(Floors, FloorTest,
                         ::testing::Values(FloorCase{"Pedestal200", 200, 0.1, true},
                                           FloorCase{"OwnPedestal40", 40, 0.2, false},
                                           FloorCase{"FloorAtAThird", 340, 0.1, false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace mirelva::analysis
