/*
 * Runs the output steps as a batch does: RunBatch takes the file list, the settings source and the
 * gamma table, decodes each row and hands its cells to the step, which writes files beside the
 * input. The tests compare the whole directory listing, so a missing file and an extra one both
 * fail, and then look into some of the outputs. One test calls the steps directly to tell the
 * row's path from the path in the settings, and another blocks an output to show that the other
 * row still completes.
 */
#include "output/steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "tests/output/bmp_reading.h"
#include "tests/support/raw_encoder.h"

namespace mirelva {
namespace {

namespace fs = std::filesystem;
using testing::FakeList;
using testing::FakeSettings;
using testing::Listing;
using testing::ReadFile;
using testing::TempDir;

// Two 8-bit inputs of 40 x 5 samples: each decodes to 32 x 2 cells, the
// width widened to 64 and the odd last row left out.
class ImageSteps : public ::testing::Test {
 protected:
  ImageSteps() {
    source.SetGeometry(40, 5, InputDepth::k8, false, CfaPattern::kRggb);
    for (const char* name : {"a.raw", "b.raw"}) {
      // Each input is flat and filled with the first letter of its own name, so an output pixel
      // tells which file it came from.
      std::vector<std::uint16_t> samples(40 * 5, name[0]);
      testing::WriteFile(dir / name, testing::EncodeRaw(samples, 40, 5, 8, false));
    }
  }
  std::string At(const std::string& name) const { return (dir / name).string(); }

  // Must be declared before list, whose initialiser builds its paths through At.
  TempDir dir;
  FakeSettings source;
  GammaTable table;
  FakeList list{{At("a.raw"), At("b.raw")}};
};

TEST_F(ImageSteps, PreviewIsNamedAfterTheInputAndSpansTheWidenedCells) {
  const std::vector<RowOutcome> outcomes = RunBatch(list, source, table, ColourPreviewStep());
  ASSERT_EQ(outcomes.size(), 2u);
  for (const RowOutcome& outcome : outcomes)
    EXPECT_EQ(outcome.state, RowState::kDone);
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"a.raw", "b.raw", "a.raw.bmp", "b.raw.bmp"}));
  const testing::BmpImage preview = testing::ParseBmp(ReadFile(dir / "b.raw.bmp"));
  EXPECT_EQ(preview.width, 64u);
  EXPECT_EQ(preview.height, 4u);
  // The 8-bit sample ends up in the high byte of the cell, so 'b' comes back unchanged; for green,
  // (0x6200 + 0x6200) / 512 is 0x62 again.
  EXPECT_EQ(preview.At(0, 0), (testing::Rgb{'b', 'b', 'b'}));
  EXPECT_EQ(preview.At(63, 3), (testing::Rgb{0, 0, 0})) << "widened columns are black";
}

TEST_F(ImageSteps, SplitWritesFourImagesPerInput) {
  const std::vector<RowOutcome> outcomes = RunBatch(list, source, table, ChannelSplitStep());
  ASSERT_EQ(outcomes.size(), 2u);
  std::set<std::string> expected = {"a.raw", "b.raw"};
  for (const char* input : {"a.raw", "b.raw"}) {
    for (const char* suffix : {"_R.bmp", "_Gr.bmp", "_Gb.bmp", "_B.bmp"}) {
      expected.insert(std::string(input) + suffix);
      // 54 bytes of headers and three bytes per pixel for 32 x 2 cells. A row is 96 bytes, a
      // multiple of four, so no row padding is added.
      EXPECT_EQ(fs::file_size(dir / (std::string(input) + suffix)), 54u + 3 * 32 * 2);
    }
  }
  EXPECT_EQ(Listing(dir.path()), expected);
}

TEST_F(ImageSteps, ReencodeWritesOneRawFilePerInput) {
  // One byte per sample, so an index into the output is also a sample position: byte 63 below is
  // the last column of the first row.
  source.values.outputDepth = 8;
  const std::vector<RowOutcome> outcomes = RunBatch(list, source, table, ReencodeStep(table));
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"a.raw", "b.raw", "a_(64x4)_RGB(256-256-256)_8Bits.raw",
                                   "b_(64x4)_RGB(256-256-256)_8Bits.raw"}));
  const std::vector<std::uint8_t> bytes = ReadFile(dir / "a_(64x4)_RGB(256-256-256)_8Bits.raw");
  ASSERT_EQ(bytes.size(), 64u * 4);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[63], 0) << "widened columns are zero";
}

// The BMP steps take the name from the path of their settings, which the
// dialog reads back from its current-path field, not from the row's path
// they are handed.
TEST_F(ImageSteps, BmpStepsNameTheirFilesAfterTheCurrentPathField) {
  // No file exists at this path or at row.raw. The steps are called without decoding, so nothing
  // has to be read.
  const RawSettings settings = source.ForRow(At("field.raw"));
  for (const FileStep& step : {ColourPreviewStep(), ChannelSplitStep()}) {
    // Allocated anew for each step, since the call moves the cells away.
    Result<CellImage> cells = AllocateCellImage(16, 1);
    ASSERT_TRUE(cells.ok());
    Status written = step(At("row.raw"), std::move(cells.value()), settings);
    ASSERT_TRUE(written.ok()) << written.error().message;
  }
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"a.raw", "b.raw", "field.raw.bmp", "field.raw_R.bmp",
                                   "field.raw_Gr.bmp", "field.raw_Gb.bmp", "field.raw_B.bmp"}));
}

TEST_F(ImageSteps, AnOutputThatCannotBeWrittenFailsItsRowOnly) {
  // A directory under the output's name makes opening that file for writing fail, while the input
  // stays readable.
  fs::create_directory(dir / "a.raw.bmp");
  const std::vector<RowOutcome> outcomes = RunBatch(list, source, table, ColourPreviewStep());
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(outcomes[0].state, RowState::kFailed);
  EXPECT_EQ(Describe(outcomes[0]),
            At("a.raw") + ": cannot write " + At("a.raw.bmp") + ": Is a directory");
  EXPECT_EQ(outcomes[1].state, RowState::kDone);
  EXPECT_TRUE(fs::is_regular_file(dir / "b.raw.bmp"));
}

TEST_F(ImageSteps, ColourImageInBmpWithCellsIsThePreviewByteForByte) {
  RunBatch(list, source, table, ColourPreviewStep());
  // Has to be read before the second batch, which writes to the same name.
  const std::vector<std::uint8_t> preview = ReadFile(dir / "a.raw.bmp");
  RunBatch(list, source, table, ColourImageStep(ImageFormat::kBmp, Demosaic::kCells));
  EXPECT_EQ(ReadFile(dir / "a.raw.bmp"), preview);
}

// A flat capture stays flat whatever interpolates it; the BMP keeps its
// widened width, black past the input's own.
TEST_F(ImageSteps, DemosaicedBmpIsFlatUpToTheInputsWidth) {
  const std::vector<RowOutcome> outcomes =
      RunBatch(list, source, table, ColourImageStep(ImageFormat::kBmp, Demosaic::kMhc));
  for (const RowOutcome& outcome : outcomes)
    EXPECT_EQ(outcome.state, RowState::kDone);
  const testing::BmpImage image = testing::ParseBmp(ReadFile(dir / "b.raw.bmp"));
  ASSERT_EQ(image.width, 64u);
  ASSERT_EQ(image.height, 4u);
  // Column 39 must still be exactly 'b', so the black columns beside it may not leak into the
  // interpolation at the input's edge.
  for (unsigned y = 0; y < 4; ++y)
    for (unsigned x = 0; x < 64; ++x)
      ASSERT_EQ(image.At(x, y), (x < 40 ? testing::Rgb{'b', 'b', 'b'} : testing::Rgb{0, 0, 0}))
          << x << "," << y;
}

// Both batches write into one directory: two TIFF files and eight PNG files join the two inputs.
// Just the names are compared here, not the image contents.
TEST_F(ImageSteps, SixteenBitImagesAreNamedWithTheirFormat) {
  RunBatch(list, source, table, ColourImageStep(ImageFormat::kTiff, Demosaic::kBilinear));
  RunBatch(list, source, table, ChannelImagesStep(ImageFormat::kPng));
  EXPECT_EQ(Listing(dir.path()),
            (std::set<std::string>{"a.raw", "b.raw", "a.raw.tiff", "b.raw.tiff", "a.raw_R.png",
                                   "a.raw_Gr.png", "a.raw_Gb.png", "a.raw_B.png", "b.raw_R.png",
                                   "b.raw_Gr.png", "b.raw_Gb.png", "b.raw_B.png"}));
}

}  // namespace
}  // namespace mirelva
