// A simulated camera of the linear model a characterisation measures, and
// the dataset it takes: a descriptor and its images, with the truth every
// figure should come out at.
//
// Each photosite converts photons to electrons with its channel's quantum
// efficiency times (1 + its response non-uniformity), with Poisson shot
// noise; dark current adds Poisson electrons in proportion to the exposure
// time, doubling every `doublingKelvin` above the reference temperature; a
// fixed dark offset image (rows, columns and photosites) and Gaussian read
// noise follow; the well clips at `fullWell`; the gain turns electrons into
// DN, which are rounded and clipped to the depth. Planted defects sit at
// chosen photosites.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/pattern.h"

namespace mirelva::testing {

struct EmvaCamera {
  std::uint32_t width = 128;
  std::uint32_t height = 96;
  unsigned bits = 12;
  Pattern pattern;            // the colour filters
  std::map<char, double> qe;  // per filter letter, a share
  double gain = 0.2;          // DN/e-
  double blackLevel = 100;    // DN
  double readNoise = 8;       // e-
  double darkCurrent = 200;   // e-/s at the reference temperature
  double temperature = 0;     // kelvin above the reference
  double doublingKelvin = 7;
  double fullWell = 16000;                                       // e-
  double dsnuRow = 2, dsnuColumn = 3, dsnuPixel = 5;             // e-
  double prnuRow = 0.003, prnuColumn = 0.005, prnuPixel = 0.01;  // shares
  struct Planted {
    std::uint32_t x, y;
    enum Kind { kHot, kDead, kNoisy } kind;
  };
  std::vector<Planted> defects;
  unsigned seed = 1;
};

struct EmvaSeries {
  bool bright = true;
  double exposureNs = 1e6;
  double photons = 0;  // per photosite
  unsigned images = 2;
};

// What the figures of one channel are, from the realised fixed patterns.
struct EmvaTruth {
  double gain = 0;
  double qe = 0;           // share
  double sigmaYDark = 0;   // DN at zero exposure time, with quantisation
  double darkCurrent = 0;  // e-/s at the camera's temperature
  double dsnu = 0, dsnuRow = 0, dsnuColumn = 0, dsnuPixel = 0;  // e-, of the channel's grid
  double prnu = 0, prnuRow = 0, prnuColumn = 0, prnuPixel = 0;  // %
  std::size_t photosites = 0;                                   // of the channel's grid
  std::uint32_t rows = 0, columns = 0;
};

// The samples of each image in DN, row-major, handed to `write` with the
// series index and image index; it writes the file and returns its path
// relative to the descriptor's folder.
using ImageWriter = std::function<std::string(std::size_t series, std::size_t image,
                                              const std::vector<std::uint16_t>& dn)>;

// Takes the images of `series` and writes the descriptor text to
// `descriptor`. The same camera and series give the same samples.
void TakeDataset(const EmvaCamera& camera, const std::vector<EmvaSeries>& series,
                 const std::filesystem::path& descriptor, const ImageWriter& write);

// The truth of each channel of the camera's pattern, by channel name.
std::map<std::string, EmvaTruth> TruthOf(const EmvaCamera& camera);

// The photons per photosite that fill `share` of the full well of the
// channel of lowest quantum efficiency.
double PhotonsForShare(const EmvaCamera& camera, double share);

}  // namespace mirelva::testing
