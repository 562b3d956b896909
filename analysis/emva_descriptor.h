// The descriptor of a characterisation dataset: the depth and size of the
// images, then series of images, each taken at one exposure time with a
// photon count (bright) or without light (dark).
//
//   v 4.0
//   n BITS WIDTH HEIGHT
//   b EXPOSURE_NS PHOTONS     a bright series, photons per photosite
//   i PATH                    two images: a temporal pair; more: a stack
//   i PATH
//   d EXPOSURE_NS             a dark series
//   i PATH ...
//
// Blank lines and lines starting with '#' are skipped. A number may carry a
// decimal comma, as datasets written on some systems do. Paths are relative
// to the descriptor's folder; a backslash separates folders as a slash does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mirelva::emva {

// Depths a descriptor may give.
inline constexpr unsigned kMinBits = 1;
inline constexpr unsigned kMaxBits = 16;

struct ImageSeries {
  bool bright = false;
  double exposureNs = 0;
  std::optional<double> photons;  // per photosite; none for a dark series
  std::vector<std::string> images;
  unsigned line = 0;  // of its b or d, for messages
};

struct Descriptor {
  std::string version;  // as given, empty when there is no v line
  unsigned bits = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<ImageSeries> series;  // in the order given
};

// Reads descriptor text; `folder` is prefixed to every relative image path.
// An error names the line ("line 7: 'b' needs EXPOSURE_NS PHOTONS").
Result<Descriptor> ParseDescriptor(std::string_view text, const std::string& folder);

// Reads the descriptor file at `path`.
Result<Descriptor> ReadDescriptor(const std::string& path);

}  // namespace mirelva::emva
