// Every output made from cell rows decoded one band at a time is the same,
// byte for byte, whatever the band height: one cell row a band, the
// default, or the whole cell image decoded first; and whether the next band
// is decoded on a thread of its own meanwhile or not. A band edge that drops,
// repeats or misplaces a row, a BMP band placed at the wrong offset or a
// demosaic neighbourhood cut at a band edge shows as a difference.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/batch.h"
#include "output/steps.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

struct Capture {
  const char* name;
  unsigned width, height;
  InputDepth depth;
  unsigned bits;
  bool packed;
  CfaPattern cfa;
};

// Heights that leave a last band short and one of odd plane rows; widths
// that are not multiples of the widening or of a BMP row's words.
constexpr Capture kCaptures[] = {
    {"Aligned16Rggb70x47", 70, 47, InputDepth::k16, 16, false, CfaPattern::kRggb},
    {"Packed12Gbrg98x130", 98, 130, InputDepth::k12, 12, true, CfaPattern::kGbrg},
    {"Aligned8Bggr34x6", 34, 6, InputDepth::k8, 8, false, CfaPattern::kBggr},
    {"Packed10Grbg66x2", 66, 2, InputDepth::k10, 10, true, CfaPattern::kGrbg},
};

struct StepCase {
  const char* name;
  FileStep (*make)(const GammaTable&);
};

const StepCase kSteps[] = {
    {"Preview", [](const GammaTable&) { return ColourPreviewStep(); }},
    {"Split", [](const GammaTable&) { return ChannelSplitStep(); }},
    {"Reencode", [](const GammaTable& t) { return ReencodeStep(t); }},
    {"BmpMhc",
     [](const GammaTable&) { return ColourImageStep(ImageFormat::kBmp, Demosaic::kMhc); }},
    {"TiffBilinear",
     [](const GammaTable&) { return ColourImageStep(ImageFormat::kTiff, Demosaic::kBilinear); }},
    {"PngCells",
     [](const GammaTable&) { return ColourImageStep(ImageFormat::kPng, Demosaic::kCells); }},
    {"PngMhc",
     [](const GammaTable&) { return ColourImageStep(ImageFormat::kPng, Demosaic::kMhc); }},
    {"SplitTiff", [](const GammaTable&) { return ChannelImagesStep(ImageFormat::kTiff); }},
    {"SplitPng", [](const GammaTable&) { return ChannelImagesStep(ImageFormat::kPng); }},
};

class BandRows : public ::testing::TestWithParam<std::tuple<Capture, StepCase>> {};

// Every file in `folder` but the input, by name.
std::map<std::string, Bytes> Outputs(const fs::path& folder) {
  std::map<std::string, Bytes> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().filename() != "in.raw")
      files[entry.path().filename().string()] = testing::ReadFile(entry.path());
  return files;
}

TEST_P(BandRows, OutputsAreTheSameWhateverTheBandHeight) {
  const auto& [capture, stepCase] = GetParam();
  const std::size_t samples = std::size_t{capture.width} * capture.height;
  const unsigned bits = capture.bits;
  const Bytes raw = testing::EncodeRaw(testing::RandomSamples(samples, bits, capture.width),
                                       capture.width, capture.height, bits, capture.packed);
  testing::FakeSettings source;
  source.SetGeometry(capture.width, capture.height, capture.depth, capture.packed, capture.cfa);
  // Gains and an offset, so that the cells differ from the samples.
  source.values.gainR = 300;
  source.values.gainB = 200;
  source.values.obOffset = -100;
  GammaTable table;
  const FileStep step = stepCase.make(table);

  testing::TempDir oneRow, byDefault, oneRowAhead, byDefaultAhead, wholeImage;
  for (const fs::path& folder : {oneRow.path(), byDefault.path(), oneRowAhead.path(),
                                 byDefaultAhead.path(), wholeImage.path()})
    testing::WriteFile(folder / "in.raw", raw);
  // Two jobs for one file decode it ahead of its output.
  auto run = [&](const fs::path& folder, std::size_t bandRows, int jobs) {
    testing::FakeList list({(folder / "in.raw").string()});
    const std::vector<RowOutcome> outcomes =
        RunBatch(list, source, table, step, nullptr, jobs, bandRows);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].state, RowState::kDone) << outcomes[0].reason;
  };
  run(oneRow.path(), 1, 1);
  run(byDefault.path(), kDefaultBandRows, 1);
  run(oneRowAhead.path(), 1, 2);
  run(byDefaultAhead.path(), kDefaultBandRows, 2);
  // The same step handed the whole cell image, as a step on images is.
  const FileStep onImage = [&step](const std::string& path, CellImage cells,
                                   const RawSettings& settings) {
    return step(path, std::move(cells), settings);
  };
  {
    testing::FakeList list({(wholeImage.path() / "in.raw").string()});
    ASSERT_EQ(RunBatch(list, source, table, onImage).at(0).state, RowState::kDone);
  }

  const std::map<std::string, Bytes> expected = Outputs(wholeImage.path());
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(Outputs(oneRow.path()) == expected) << "one cell row a band";
  EXPECT_TRUE(Outputs(byDefault.path()) == expected) << "the default band height";
  EXPECT_TRUE(Outputs(oneRowAhead.path()) == expected) << "one cell row a band, decoded ahead";
  EXPECT_TRUE(Outputs(byDefaultAhead.path()) == expected) << "the default band height, ahead";
}

INSTANTIATE_TEST_SUITE_P(Captures, BandRows,
                         ::testing::Combine(::testing::ValuesIn(kCaptures),
                                            ::testing::ValuesIn(kSteps)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace mirelva
