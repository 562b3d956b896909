// mirelva-cli stack against plain computations on the same frames, the
// float TIFFs read back with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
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

constexpr int kWidth = 6;
constexpr int kHeight = 3;  // odd: the last row is stacked too

// 12-bit samples in the low bits of little-endian words.
std::vector<std::vector<int>> MakeFrames(int count) {
  std::vector<std::vector<int>> frames(count, std::vector<int>(kWidth * kHeight));
  unsigned state = 12345;
  for (int k = 0; k < count; ++k)
    for (int i = 0; i < kWidth * kHeight; ++i) {
      state = state * 1103515245u + 12345u;
      // Photosite i has its own level and a little noise, and frame 3 a hot
      // pixel at photosite 4, which the clipped mean leaves out.
      frames[k][i] = 100 * i + static_cast<int>(state >> 16) % 40 + (k == 3 && i == 4 ? 3000 : 0);
    }
  return frames;
}

Bytes Encode(const std::vector<std::vector<int>>& frames, std::size_t first, std::size_t end) {
  Bytes bytes;
  for (std::size_t k = first; k < end; ++k)
    for (int v : frames[k]) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  return bytes;
}

std::vector<float> ReadFloatTiff(const fs::path& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(tif, nullptr) << path;
  if (!tif) return {};
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 0, format = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
  EXPECT_EQ(width, static_cast<std::uint32_t>(kWidth));
  EXPECT_EQ(height, static_cast<std::uint32_t>(kHeight));
  EXPECT_EQ(bits, 32);
  EXPECT_EQ(format, SAMPLEFORMAT_IEEEFP);
  std::vector<float> samples(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y)
    TIFFReadScanline(tif, samples.data() + std::size_t{y} * width, y);
  TIFFClose(tif);
  return samples;
}

struct Plain {
  std::vector<double> mean, deviation, median, clipped;
};

// The textbook formulas, two passes in double.
Plain Compute(const std::vector<std::vector<int>>& frames) {
  Plain p;
  const std::size_t n = frames.size();
  for (int i = 0; i < kWidth * kHeight; ++i) {
    std::vector<double> v;
    for (const auto& f : frames)
      v.push_back(f[i]);
    double mean = 0;
    for (double x : v)
      mean += x;
    mean /= n;
    double squares = 0;
    for (double x : v)
      squares += (x - mean) * (x - mean);
    const double deviation = std::sqrt(squares / (n - 1));
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const double median = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    double kept = 0;
    int count = 0;
    for (double x : v)
      if (std::abs(x - mean) <= 3 * deviation) kept += x, ++count;
    p.mean.push_back(mean);
    p.deviation.push_back(deviation);
    p.median.push_back(median);
    p.clipped.push_back(kept / count);
  }
  return p;
}

TEST(Stack, AgainstPlainComputations) {
  TempDir dir;
  // Frames in two files, each frame followed by 5 bytes of gap but the last
  // of each file; the stack takes frames 1-7 of each. Fourteen frames are
  // enough for one hot sample to lie more than 3 deviations out.
  const std::vector<std::vector<int>> frames = MakeFrames(24);
  const auto file = [&](std::size_t first, std::size_t end, std::uint8_t fill) {
    Bytes bytes;
    for (std::size_t k = first; k < end; ++k) {
      const Bytes frame = Encode(frames, k, k + 1);
      bytes.insert(bytes.end(), frame.begin(), frame.end());
      if (k + 1 < end) bytes.insert(bytes.end(), 5, fill);
    }
    return bytes;
  };
  WriteFile(dir / "a.raw", file(0, 16, 0xEE));
  WriteFile(dir / "b.raw", file(16, 24, 0x11));
  std::vector<std::vector<int>> chosen(frames.begin() + 1, frames.begin() + 8);
  chosen.insert(chosen.end(), frames.begin() + 17, frames.end());
  const Plain plain = Compute(chosen);

  const std::vector<std::string> layout = {"--width",   "6",    "--height", "3",  "--depth", "12",
                                           "--packing", "word", "--frames", "1-7"};
  for (const char* method : {"mean", "median", "clipped"}) {
    SCOPED_TRACE(method);
    std::vector<std::string> args = {"stack",
                                     "--method",
                                     method,
                                     "--frame-gap",
                                     "5",
                                     "--out",
                                     (dir / "value.tif").string(),
                                     "--std",
                                     (dir / "std.tif").string()};
    args.insert(args.end(), layout.begin(), layout.end());
    args.insert(args.end(), {(dir / "a.raw").string(), (dir / "b.raw").string()});
    const testing::CliRun run = RunCli(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<float> value = ReadFloatTiff(dir / "value.tif");
    const std::vector<float> deviation = ReadFloatTiff(dir / "std.tif");
    const std::vector<double>& expected = std::string(method) == "mean"     ? plain.mean
                                          : std::string(method) == "median" ? plain.median
                                                                            : plain.clipped;
    for (int i = 0; i < kWidth * kHeight; ++i) {
      // Exact to float rounding.
      EXPECT_EQ(value[i], static_cast<float>(expected[i])) << i;
      EXPECT_NEAR(deviation[i], plain.deviation[i], 1e-5 * plain.deviation[i]) << i;
    }
  }
  // The hot sample (3000 above photosite 4's level of 400..439) moves the
  // mean and not the clipped mean, so the comparison above saw it left out.
  EXPECT_GT(plain.mean[4], 600);
  EXPECT_LT(plain.clipped[4], 440);
}

TEST(Stack, NeedsItsOutput) {
  TempDir dir;
  WriteFile(dir / "a.raw", Bytes(72, 0));
  const testing::CliRun run =
      RunCli({"stack", "--width", "6", "--height", "3", (dir / "a.raw").string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("stack needs --out FILE.tif"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace mirelva::cli
