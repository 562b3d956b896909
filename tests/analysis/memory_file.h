// A raw file in memory for the detective's stages, and scenes written to
// one in any layout.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "analysis/file_sample.h"
#include "core/formats.h"
#include "core/layout.h"
#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"

namespace mirelva::analysis {

struct MemoryFile {
  explicit MemoryFile(std::vector<std::uint8_t> contents)
      : bytes(std::move(contents)),
        input{bytes.size(),
              [this](std::uint64_t offset, std::span<std::uint8_t> out) -> Status {
                std::memcpy(out.data(), bytes.data() + offset, out.size());
                return Ok();
              }},
        reader(input) {}
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::vector<std::uint8_t> bytes;
  GuessInput input;
  FileReader reader;
};

// A scene of `width` x `height` samples written in `layout`; the header and
// any padding are zero bytes.
inline std::vector<std::uint8_t> SceneFile(unsigned width, unsigned height, const RawLayout& layout,
                                           CfaPattern cfa = CfaPattern::kRggb, unsigned seed = 7) {
  return testing::EncodeLayout(testing::BayerScene(width, height, layout.depth, cfa, seed), width,
                               height, layout, false);
}

// A scene whose every sign shows plainly, for stages that read one sign
// alone: detail that changes over some rows and more slowly along them, a
// ramp across
// each row so that a row's end differs from the next row's start, green
// bright and its two samples agreeing, red dim and even, blue swinging more
// for its level and brighter towards the top; a level of noise. Samples of
// `depth` bits.
inline std::vector<std::uint16_t> PlainScene(unsigned width, unsigned height, unsigned depth,
                                             CfaPattern cfa, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double full = (1 << depth) - 1;
  const CfaOrder& order = *FindCfaOrder(cfa);
  std::vector<std::uint16_t> samples(std::size_t{width} * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const double detail =
          0.5 + 0.3 * std::sin(0.1 * y + 0.02 * x) + 0.1 * std::sin(0.05 * x - 0.13 * y);
      const double ramp = 0.25 * x / width;
      const double sky = 1.0 - double(y) / height;
      const Channel channel = order.at[(y % 2) * 2 + x % 2];
      double level = 0.15 + ramp + 0.45 * detail;
      if (channel == kR) level = 0.08 + 0.5 * ramp + 0.15 * detail;
      if (channel == kB) level = 0.05 + 0.5 * ramp + (0.2 + 0.4 * sky) * detail * detail;
      samples[std::size_t{y} * width + x] = static_cast<std::uint16_t>(
          std::clamp(std::round(level * full + noise(random)), 0.0, full));
    }
  }
  return samples;
}

inline std::vector<std::uint8_t> PlainFile(unsigned width, unsigned height, const RawLayout& layout,
                                           CfaPattern cfa = CfaPattern::kRggb) {
  return testing::EncodeLayout(PlainScene(width, height, layout.depth, cfa), width, height, layout,
                               false);
}

}  // namespace mirelva::analysis
