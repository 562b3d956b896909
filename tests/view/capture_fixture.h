// A small asymmetric capture for the viewer's tests: 40 x 7 photosites of 12
// bits, row-aligned (rows widened to 64, the odd last row in no cell), random
// samples with a few zeros and a few at the top of the range, non-unity gains,
// an offset and a curve, so a flip, a swap, a wrong channel or a skipped step
// shows.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "core/cells.h"
#include "core/decode.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::testing {

// A 40 x 32 GRBG capture of 12 bits whose first 315 green photosites, in
// raster order, sit at the top of the range, 4095: the green of rows 0-14
// (8 rows of Gr, 7 of Gb, 20 a row) and the first 15 Gb of row 15, so 160
// of Gr and 155 of Gb. Every red photosite is 4000, just below the top;
// blue and the other greens are random below 4000. Of each channel 320.
inline std::vector<std::uint16_t> GreenPatchSamples() {
  constexpr unsigned kWidth = 40, kHeight = 32;
  std::vector<std::uint16_t> samples = RandomSamples(kWidth * kHeight, 12, 3);
  unsigned atTop = 0;
  for (unsigned y = 0; y < kHeight; ++y)
    for (unsigned x = 0; x < kWidth; ++x) {
      std::uint16_t& s = samples[y * kWidth + x];
      s = static_cast<std::uint16_t>(s % 4000);
      const bool green = (x + y) % 2 == 0;
      if (green && atTop < 315) {
        s = 4095;
        ++atTop;
      }
      if (y % 2 == 0 && x % 2 == 1) s = 4000;
    }
  return samples;
}

class CaptureFixture {
 public:
  static constexpr unsigned kWidth = 40;
  static constexpr unsigned kHeight = 7;
  static constexpr unsigned kBits = 12;

  explicit CaptureFixture(unsigned width = kWidth, unsigned height = kHeight) {
    samples = RandomSamples(std::size_t{width} * height, kBits, 11);
    for (std::size_t i = 0; i < samples.size(); i += 9)
      samples[i] = 0;
    for (std::size_t i = 4; i < samples.size(); i += 13)
      samples[i] = 4095;
    WriteFile(dir / "in.raw", EncodeRaw(samples, width, height, kBits, false));
    std::vector<std::uint8_t> points(256);
    for (int k = 0; k < 256; ++k)
      points[k] = static_cast<std::uint8_t>(k < 128 ? 2 * k : 255);
    WriteFile(dir / "curve.amp", points);
    EXPECT_TRUE(LoadCurve(curve, (dir / "curve.amp").string()).ok());

    settings.path = (dir / "in.raw").string();
    settings.width = static_cast<std::uint16_t>(width);
    settings.height = static_cast<std::uint16_t>(height);
    settings.layout.depth = 12;
    settings.cfa = CfaPattern::kGrbg;
    settings.gainR = 300;
    settings.gainG = 256;
    settings.gainB = 180;
    settings.obOffset = -16;
  }

  // The cells the batch makes with the same settings.
  CellImage BatchCells() const {
    Result<CellImage> cells = DecodeRawFile(settings, curve);
    EXPECT_TRUE(cells.ok());
    return std::move(cells.value());
  }

  std::uint16_t Stored(std::size_t x, std::size_t y) const {
    return x < settings.width ? samples[y * settings.width + x] : 0;
  }

  TempDir dir;
  std::vector<std::uint16_t> samples;  // as stored, 12 bits
  RawSettings settings;
  GammaTable curve;
};

}  // namespace mirelva::testing
