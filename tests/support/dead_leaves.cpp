/*
 * Paints opaque grey discs one after another into a mid-grey frame, each covering what lies under
 * it, then darkens the result towards the corners. The blur works on a finished scene and returns
 * a new one, in two passes through an intermediate image.
 */
#include "tests/support/dead_leaves.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace mirelva::testing {
namespace {

constexpr double kSmallest = 3;   // radius in photosites
constexpr double kLargest = 100;  // radius in photosites
// Enough discs to cover a frame about three times over.
constexpr double kCover = 3;

}  // namespace

Scene DeadLeaves(unsigned width, unsigned height, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Scene scene{width, height, std::vector<double>(std::size_t{width} * height, 0.5)};
  // Radii drawn by inverting the r^-3 distribution's cumulative function.
  const double a = 1 / (kSmallest * kSmallest);
  const double b = 1 / (kLargest * kLargest);
  // The mean disc area under the r^-3 law is pi times the mean of r squared, here about 198
  // photosites. A 640 x 480 frame then gets 3 * 307200 / 198, some 4640 discs.
  const double meanArea = 3.14159265 * 2 * std::log(kLargest / kSmallest) / (a - b);
  const auto discs = static_cast<int>(kCover * width * height / meanArea);
  for (int i = 0; i < discs; ++i) {
    // A draw of 0 gives the smallest radius, 3, and a draw close to 1 gives nearly 100.
    const double r = 1 / std::sqrt(a - unit(random) * (a - b));
    const double cx = unit(random) * width;
    const double cy = unit(random) * height;
    const double grey = 0.05 + 0.9 * unit(random);
    const int x0 = std::max(0, static_cast<int>(cx - r));
    const int x1 = std::min(static_cast<int>(width) - 1, static_cast<int>(cx + r));
    const int y0 = std::max(0, static_cast<int>(cy - r));
    const int y1 = std::min(static_cast<int>(height) - 1, static_cast<int>(cy + r));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r)
          scene.light[std::size_t(y) * width + x] = grey;
  }
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      // Both run from -1 to 1 across the frame, so the factor is 1 in the centre and 0.7 in the
      // corner where both are -1.
      const double u = 2.0 * x / width - 1, v = 2.0 * y / height - 1;
      scene.light[std::size_t{y} * width + x] *= 1 - 0.3 * (u * u + v * v) / 2;
    }
  }
  return scene;
}

Scene Blurred(const Scene& scene, double sigma) {
  if (sigma <= 0) return scene;
  // Sigma 2 gives a reach of 6 and 13 weights, normalised below so that flat areas keep their
  // level.
  const int reach = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel;
  double sum = 0;
  for (int i = -reach; i <= reach; ++i)
    sum += kernel.emplace_back(std::exp(-i * i / (2 * sigma * sigma)));
  for (double& k : kernel)
    k /= sum;
  // Index -1 maps to 1 and n to n - 2, without repeating the edge photosite. It reflects once, so
  // the reach must stay below both sides of the scene.
  const auto mirror = [](int i, int n) { return i < 0 ? -i : i >= n ? 2 * n - 2 - i : i; };
  const int w = static_cast<int>(scene.width), h = static_cast<int>(scene.height);
  Scene across{scene.width, scene.height, std::vector<double>(scene.light.size())};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double value = 0;
      for (int i = -reach; i <= reach; ++i)
        value += kernel[i + reach] * scene.light[std::size_t(y) * w + mirror(x + i, w)];
      across.light[std::size_t(y) * w + x] = value;
    }
  Scene out{scene.width, scene.height, std::vector<double>(scene.light.size())};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double value = 0;
      for (int i = -reach; i <= reach; ++i)
        value += kernel[i + reach] * across.light[std::size_t(mirror(y + i, h)) * w + x];
      out.light[std::size_t(y) * w + x] = value;
    }
  return out;
}

}  // namespace mirelva::testing
