/*
 * Paints a smooth pattern of sines, scales it by the gain of the filter over each photosite, then
 * adds noise and rounds to whole samples. One noise value is drawn per sample in row order, so
 * equal arguments repeat the frame.
 */
#include "tests/support/bayer_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace mirelva::testing {

std::vector<std::uint16_t> BayerScene(unsigned width, unsigned height, unsigned depth,
                                      CfaPattern cfa, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  const double full = (1 << depth) - 1;
  const CfaOrder& order = *FindCfaOrder(cfa);
  std::vector<std::uint16_t> samples(std::size_t{width} * height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      const double shapes = 0.45 + 0.2 * std::sin(7 * u + 3 * v) * std::cos(5 * v - 2 * u) +
                            0.1 * std::sin(40 * u * v + 9 * u) +
                            0.05 * std::sin(0.9 * x + 0.4 * y) * (u > 0.5);
      const double sky = 1.0 - v;  // 1 at the top
      const Channel channel = order.at[(y % 2) * 2 + x % 2];
      double gain = 1.0;
      // At the top sky is 1, so red gets 0.55 * 0.6 = 0.33 and blue 0.6 * 1.5 = 0.9; green stays
      // at 1.
      if (channel == kR) gain = 0.55 * (1 - 0.4 * sky);
      if (channel == kB) gain = 0.6 * (1 + 0.5 * sky);
      const double signal = 0.05 + 0.8 * shapes * gain;
      // The variance grows with the signal, like shot noise.
      const double value = signal * full + noise(random) * std::sqrt(signal * full / 64 + 1);
      samples[std::size_t{y} * width + x] =
          static_cast<std::uint16_t>(std::clamp(std::round(value), 0.0, full));
    }
  }
  return samples;
}

}  // namespace mirelva::testing
