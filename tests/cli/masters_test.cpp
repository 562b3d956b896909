// Masters that cannot be used: every command that reads captures refuses
// them before it reads a capture, with the reason, and writes nothing.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_cli.h"

namespace mirelva::cli {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;

// The capture: 8 x 6 photosites of 12 bits in words, two frames.
constexpr int kWidth = 8;
// One frame is 8 x 6 samples of two bytes, which gives the 96 bytes named in the reason for the
// short raw master.
constexpr int kHeight = 6;

// Writes a one-channel TIFF with every sample zero, so size, depth and sample format are all that
// set one master apart from another. It has to return void because ASSERT_NE leaves the function
// with a plain return.
void WriteTiff(const fs::path& path, int width, int height, int bits, int format) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  // Puts the whole image into one strip.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
  // Bytes in one row: 10 samples of 32 bits take 40, and 8 of 16 bits take 16.
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * bits / 8, 0);
  for (int y = 0; y < height; ++y)
    TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
  // Writes out the image directory and frees the handle; the file is not a complete TIFF before
  // this.
  TIFFClose(tif);
}

// One unusable master: how to make it, which option takes it and what the error must say. The
// reason is searched for as a part of the error text, so it may leave out the path in front.
struct BadMaster {
  const char* name;
  const char* option;
  // Receives the full path inside the temporary directory. A plain function pointer is enough
  // because the lambdas in the table capture nothing.
  void (*write)(const fs::path& path);
  const char* file;
  const char* reason;
};

const BadMaster kBadMasters[] = {
    {"FloatTiffOfAnotherSize", "--dark",
     [](const fs::path& p) { WriteTiff(p, kWidth + 2, kHeight - 1, 32, SAMPLEFORMAT_IEEEFP); },
     "dark.tif", "dark.tif is 10x5, the capture 8x6"},
    {"TiffOfWholeNumbers", "--flat",
     [](const fs::path& p) { WriteTiff(p, kWidth, kHeight, 16, SAMPLEFORMAT_UINT); }, "flat.tif",
     "a TIFF of 1 sample(s) of 16 bits, not a 32-bit float TIFF"},
    {"ShortRawCapture", "--dark", [](const fs::path& p) { WriteFile(p, Bytes(40, 7)); }, "dark.raw",
     "dark.raw holds 40 bytes, a 8x6 capture in this layout 96"},
    {"PngImage", "--flat",
     [](const fs::path& p) { fs::copy_file(fs::path(MIRELVA_TEST_IMAGES) / "photo.png", p); },
     "flat.png", "is a PNG image, not a raw capture nor a 32-bit float TIFF"},
    {"Missing", "--dark", [](const fs::path&) {}, "none.raw", "none.raw: cannot read"},
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of BadMaster. Without
// it a failure would print the struct's raw bytes.
void PrintTo(const BadMaster& bad, std::ostream* out) {
  *out << bad.name;
}

class MasterRefused : public ::testing::TestWithParam<BadMaster> {};

TEST_P(MasterRefused, NamesTheCauseAndWritesNothing) {
  const BadMaster& bad = GetParam();
  TempDir dir;
  // Two frames of 96 bytes, so the capture itself fits the layout and the master is the only cause
  // for refusal.
  WriteFile(dir / "cap.raw", testing::Noise(2 * 2 * kWidth * kHeight, 5));
  // Must come before the listing, or the master itself would count as a new file.
  bad.write(dir / bad.file);
  const std::vector<fs::path> before = {fs::directory_iterator(dir.path()), {}};
  const std::vector<std::string> layout = {
      "--width",   "8",    "--height", "6",   "--depth",  "12",
      "--packing", "word", "--frames", "all", bad.option, (dir / bad.file).string()};
  // Each command is taken by value because the shared options and the capture are appended to it.
  for (std::vector<std::string> command : {std::vector<std::string>{"bmp"},
                                           {"raw"},
                                           {"dng"},
                                           {"stats", "--temporal"},
                                           {"stack", "--out", (dir / "mean.tif").string()}}) {
    SCOPED_TRACE(command[0]);
    command.insert(command.end(), layout.begin(), layout.end());
    command.push_back((dir / "cap.raw").string());
    const testing::CliRun run = RunCli(command);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find(std::string(bad.option) + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(bad.reason), std::string::npos) << run.err;
    // Counted again after every command, so a leftover output, such as the stack command's
    // mean.tif, is reported under the command that made it.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir.path()), {}).size(), before.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Masters, MasterRefused, ::testing::ValuesIn(kBadMasters),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva::cli
