#include "analysis/layout_guess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::analysis {
namespace {

// A whole file in `layout`: header bytes that are no image, the rows,
// trailing bytes.
std::vector<std::uint8_t> EncodeFile(const std::vector<std::uint16_t>& samples, unsigned width,
                                     unsigned height, const RawLayout& layout,
                                     std::size_t trailing) {
  std::vector<std::uint8_t> file =
      mirelva::testing::EncodeLayout(samples, width, height, layout, false);
  for (std::size_t i = 0; i < layout.header; ++i)
    file[i] = static_cast<std::uint8_t>(i * 37 + 11);
  file.insert(file.end(), trailing, 0);
  return file;
}

GuessInput InMemory(const std::vector<std::uint8_t>& bytes) {
  return {bytes.size(), [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> Status {
            std::memcpy(out.data(), bytes.data() + offset, out.size());
            return Ok();
          }};
}

// The candidates for `samples` written as a file in `layout`.
Result<std::vector<LayoutCandidate>> GuessWritten(const std::vector<std::uint16_t>& samples,
                                                  unsigned width, unsigned height,
                                                  const RawLayout& layout,
                                                  std::size_t trailing = 0) {
  const auto file = EncodeFile(samples, width, height, layout, trailing);
  return GuessLayouts(InMemory(file), 5);
}

struct GuessCase {
  std::string name;
  unsigned width, height;
  RawLayout layout;
  CfaPattern cfa;
  std::size_t trailing = 0;
};

bool GreenOnMainDiagonal(CfaPattern cfa) {
  return cfa == CfaPattern::kGrbg || cfa == CfaPattern::kGbrg;
}

class GuessTest : public ::testing::TestWithParam<GuessCase> {};

TEST_P(GuessTest, FindsTheLayoutAndOrder) {
  const GuessCase& c = GetParam();
  const auto samples = mirelva::testing::BayerScene(c.width, c.height, c.layout.depth, c.cfa, 7);
  Result<std::vector<LayoutCandidate>> guessed =
      GuessWritten(samples, c.width, c.height, c.layout, c.trailing);
  ASSERT_TRUE(guessed.ok()) << guessed.error().message;
  ASSERT_FALSE(guessed.value().empty());
  const LayoutCandidate& best = guessed.value().front();
  EXPECT_EQ(best.width, c.width);
  EXPECT_EQ(best.height, c.height);
  EXPECT_EQ(best.layout, c.layout);
  // Green's place shows plainly in the data; red against blue is a weak
  // sign (a scene's colours decide it), so the true order must be the best
  // or the next guess for the same layout, which swaps only red and blue.
  EXPECT_EQ(GreenOnMainDiagonal(best.cfa), GreenOnMainDiagonal(c.cfa));
  std::vector<CfaPattern> orders;
  for (const LayoutCandidate& candidate : guessed.value()) {
    if (candidate.SameLayout(best)) orders.push_back(candidate.cfa);
  }
  orders.resize(std::min<std::size_t>(orders.size(), 2));
  EXPECT_NE(std::find(orders.begin(), orders.end(), c.cfa), orders.end());
  EXPECT_GT(best.score, 0.0);
  EXPECT_LE(best.score, 1.0);
  for (std::size_t i = 1; i < guessed.value().size(); ++i)
    EXPECT_LE(guessed.value()[i].score, guessed.value()[i - 1].score);
}

// Captures in words whose samples never reach the words' top bits: the
// narrower depth reads them exactly, so only the samples' floor can say which
// depth the sensor had, and the other depth stays the runner-up.
struct DarkWordsCase {
  std::string name;
  unsigned sceneDepth;  // of the scene's samples
  double cutoff;        // share of the scene's full scale left unlit
  double scale;         // of the lit scene
  double pedestal;      // added to every sample
  double noise;         // read noise, added to every sample
  unsigned depth;       // of the words
  unsigned best, runnerUp;
  std::uint64_t stride = 0;  // bytes a row, zero-padded
};

class GuessDarkWords : public ::testing::TestWithParam<DarkWordsCase> {};

TEST_P(GuessDarkWords, ReadsTheFloorForTheDepth) {
  const DarkWordsCase& c = GetParam();
  constexpr unsigned kWidth = 344, kHeight = 200;
  auto samples = mirelva::testing::BayerScene(kWidth, kHeight, c.sceneDepth, CfaPattern::kRggb, 3);
  const double full = (1 << c.sceneDepth) - 1;
  std::mt19937 random(11);
  std::normal_distribution<double> readNoise(0.0, 1.0);
  for (std::uint16_t& sample : samples) {
    const double lit = std::max(0.0, sample - c.cutoff * full);
    const double value = c.pedestal + c.scale * lit + c.noise * readNoise(random);
    sample = static_cast<std::uint16_t>(std::lround(std::max(0.0, value)));
  }
  const RawLayout layout = {.depth = c.depth, .packing = Packing::kWord, .stride = c.stride};
  Result<std::vector<LayoutCandidate>> guessed = GuessWritten(samples, kWidth, kHeight, layout);
  ASSERT_TRUE(guessed.ok()) << guessed.error().message;
  const LayoutCandidate& best = guessed.value().front();
  EXPECT_EQ(best.width, kWidth);
  EXPECT_EQ(best.height, kHeight);
  EXPECT_EQ(best.layout.stride, c.stride);
  EXPECT_EQ(best.layout.depth, c.best);
  EXPECT_TRUE(
      std::any_of(guessed.value().begin(), guessed.value().end(), [&](const LayoutCandidate& o) {
        return o.width == kWidth && o.height == kHeight && o.layout.depth == c.runnerUp &&
               o.layout.packing == Packing::kWord;
      }));
}

INSTANTIATE_TEST_SUITE_P(Floors, GuessDarkWords,
                         ::testing::Values(
                             // A dark 12-bit capture: part of the picture unlit, on a pedestal of
                             // 200 with read noise; under 1024 throughout.
                             DarkWordsCase{"Dark12OnPedestal", 12, 0.35, 0.1, 200, 4, 12, 12, 10},
                             // The same in rows padded with zero words, which are no floor.
                             DarkWordsCase{"Dark12OnPedestalPadded", 12, 0.35, 0.1, 200, 4, 12, 12,
                                           10, 768},
                             // A dim 10-bit capture under 256 whose darkest part is lit just
                             // above a tenth of that: nothing says it is not 8-bit.
                             DarkWordsCase{"Dim10Lit", 8, 0, 1, 0, 0, 10, 8, 10},
                             // A flat 10-bit scene whose darkest part lies at a third of full
                             // scale, far above any pedestal.
                             DarkWordsCase{"Flat10HighFloor", 10, 0, 0.25, 300, 0, 10, 10, 12}),
                         [](const auto& info) { return info.param.name; });

// Rows clipped at full scale across the top and bottom edges (a sky blown
// out) are image rows, not a header or trailing bytes, however constant.
TEST(GuessClippedEdges, KeepsClippedRowsInTheImage) {
  constexpr unsigned kWidth = 342, kHeight = 200;
  auto samples = mirelva::testing::BayerScene(kWidth, kHeight, 12, CfaPattern::kGrbg, 5);
  for (unsigned y : {0u, 1u, kHeight - 1}) {
    std::fill_n(samples.begin() + std::size_t{y} * kWidth, kWidth, std::uint16_t{4095});
  }
  const RawLayout layout = {.depth = 12, .packing = Packing::kPacked, .header = 512};
  Result<std::vector<LayoutCandidate>> guessed = GuessWritten(samples, kWidth, kHeight, layout);
  ASSERT_TRUE(guessed.ok()) << guessed.error().message;
  const LayoutCandidate& best = guessed.value().front();
  EXPECT_EQ(best.width, kWidth);
  EXPECT_EQ(best.height, kHeight);
  EXPECT_EQ(best.layout, layout);
}

RawLayout L(unsigned depth, Packing packing, std::uint64_t header = 0, std::uint64_t stride = 0) {
  return {.depth = depth, .packing = packing, .header = header, .stride = stride};
}
RawLayout W(unsigned depth, bool msb, ByteOrder endian, std::uint64_t header = 0) {
  return {
      .depth = depth, .packing = Packing::kWord, .msb = msb, .endian = endian, .header = header};
}

// Widths that are no common sensor's, so the rows must be found in the data.
INSTANTIATE_TEST_SUITE_P(
    Families, GuessTest,
    ::testing::Values(
        GuessCase{"Aligned8", 328, 200, L(8, Packing::kAligned), CfaPattern::kRggb},
        GuessCase{"Aligned10", 360, 210, L(10, Packing::kAligned, 512), CfaPattern::kGrbg},
        // A header of a hundred short rows.
        GuessCase{"Aligned12LongHeader", 328, 200, L(12, Packing::kAligned, 49200),
                  CfaPattern::kGbrg},
        GuessCase{"Packed12", 342, 200, L(12, Packing::kPacked), CfaPattern::kGbrg, 100},
        GuessCase{"Stream14Stride", 330, 190, L(14, Packing::kAligned, 0, 640), CfaPattern::kBggr},
        // Rows a byte short of a whole word: one zero byte ends each.
        GuessCase{"Aligned14OneBytePad", 340, 200, L(14, Packing::kAligned), CfaPattern::kGrbg},
        GuessCase{"Mipi10", 400, 220, L(10, Packing::kMipi, 2048), CfaPattern::kRggb},
        GuessCase{"Mipi12Stride", 344, 200, L(12, Packing::kMipi, 0, 576), CfaPattern::kGbrg},
        GuessCase{"Mipi14", 352, 200, L(14, Packing::kMipi), CfaPattern::kGrbg},
        GuessCase{"Words16Big",
                  336,
                  200,
                  {.depth = 16, .endian = ByteOrder::kBig, .header = 128},
                  CfaPattern::kBggr},
        GuessCase{"Word10Low", 360, 200, W(10, false, ByteOrder::kLittle), CfaPattern::kRggb},
        // Every other byte zero: a start a byte along reads rows of one value.
        GuessCase{"Word8LowHeader", 344, 200, W(8, false, ByteOrder::kLittle, 32),
                  CfaPattern::kGrbg},
        // A header of several rows' length whose bytes set the words' unused
        // bits: no part of it is image.
        GuessCase{"Word12LongHeader", 344, 200, W(12, false, ByteOrder::kLittle, 3000),
                  CfaPattern::kGbrg},
        GuessCase{"Word12HighBig", 344, 220, W(12, true, ByteOrder::kBig, 4096), CfaPattern::kGrbg},
        // Words from an odd byte on, in padded rows.
        GuessCase{"Word10BigOddHeader",
                  344,
                  200,
                  {.depth = 10,
                   .packing = Packing::kWord,
                   .endian = ByteOrder::kBig,
                   .header = 683,
                   .stride = 768},
                  CfaPattern::kRggb}),
    [](const ::testing::TestParamInfo<GuessCase>& info) { return info.param.name; });

TEST(GuessErrorTest, SaysWhyInsteadOfGuessing) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> noise(200000);
  for (auto& b : noise)
    b = static_cast<std::uint8_t>(random());
  const struct {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  } cases[] = {
      {"empty", {}, "too small"},
      {"tiny", std::vector<std::uint8_t>(300, 7), "too small"},
      {"constant", std::vector<std::uint8_t>(100000, 0), "every byte read is the same"},
      {"noise", noise, "no rows"},
  };
  for (const auto& c : cases) {
    Result<std::vector<LayoutCandidate>> guessed = GuessLayouts(InMemory(c.bytes), 5);
    ASSERT_FALSE(guessed.ok()) << c.name;
    EXPECT_NE(guessed.error().message.find(c.reason), std::string::npos)
        << c.name << ": " << guessed.error().message;
  }
}

TEST(GuessErrorTest, ReadFailuresAndMissingFilesAreErrors) {
  const std::vector<std::uint8_t> file =
      EncodeFile(mirelva::testing::BayerScene(320, 200, 12, CfaPattern::kRggb, 1), 320, 200,
                 L(12, Packing::kPacked), 0);
  GuessInput failing = InMemory(file);
  failing.read = [](std::uint64_t, std::span<std::uint8_t>) -> Status {
    return Error{"read error: Input/output error"};
  };
  Result<std::vector<LayoutCandidate>> guessed = GuessLayouts(failing, 5);
  ASSERT_FALSE(guessed.ok());
  EXPECT_EQ(guessed.error().message, "read error: Input/output error");

  mirelva::testing::TempDir dir;
  Result<std::vector<LayoutCandidate>> missing = GuessFileLayouts(dir / "absent.raw", 5);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, "cannot open: No such file or directory");
  Result<std::vector<LayoutCandidate>> folder = GuessFileLayouts(dir.path(), 5);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().message, "is a directory, not a raw file");
}

}  // namespace
}  // namespace mirelva::analysis
