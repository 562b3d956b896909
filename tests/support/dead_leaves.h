// A scene for sharpness tests: "dead leaves", discs of random grey laid one
// over another with radii spread as r^-3, which gives edges at every scale
// and the scale-free statistics of photographs; under a light that falls off
// towards the corners, as through a lens. Values in linear light, 0..1, one
// per photosite, row-major.
#pragma once

#include <vector>

namespace mirelva::testing {

struct Scene {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<double> light;

  double At(unsigned x, unsigned y) const { return light[std::size_t{y} * width + x]; }
};

Scene DeadLeaves(unsigned width, unsigned height, unsigned seed);

// The scene through a lens out of focus: a Gaussian blur of `sigma`
// photosites, the edges mirrored.
Scene Blurred(const Scene& scene, double sigma);

}  // namespace mirelva::testing
