// A characterisation's images named one by one rather than by a descriptor:
// dark and bright files (raw captures of one or more frames, or grey PNG and
// TIFF images), the exposure time of each file or of each image, and, when
// the irradiance was measured, the photons of each bright one. Images of one
// kind, exposure time and photon count form a series: two, a temporal pair;
// more, a stack.
#pragma once

#include <string>
#include <vector>

#include "analysis/emva.h"
#include "core/result.h"

namespace mirelva::emva {

struct ImageFiles {
  std::vector<std::string> dark;
  std::vector<std::string> bright;
  // One per file or one per image, the dark ones first; ns.
  std::vector<double> exposureNs;
  // One per bright file or per bright image, photons per photosite; empty
  // when the irradiance was not measured.
  std::vector<double> photons;
};

// The series `files` make, read with `how` (its width, height and depth are
// the images'), in the order their first images are given; or why the
// files, times and counts do not go together.
Result<std::vector<ListedSeries>> SeriesOfFiles(const ImageFiles& files, const ImageReading& how,
                                                std::vector<std::string>* warnings);

}  // namespace mirelva::emva
