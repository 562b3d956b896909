// The outputs of a capture kept as one plane of photosites, for every
// colour filter pattern other than a 2x2 Bayer order (core/pattern_plane.h).
// They follow the cell outputs' rules: BMP files keep the widened width and
// 8-bit samples, PNG and TIFF the input's own width and 16-bit samples.
#pragma once

#include <string>

#include "core/formats.h"
#include "core/gamma_table.h"
#include "core/pattern.h"
#include "core/raw_reader.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// `path` + the format's extension: each whole tile painted in one colour,
// red, green and blue each the mean of the tile's photosites of that colour
// (0 for a colour the pattern lacks; infrared and clear photosites colour
// nothing). A monochrome plane is grey per photosite. `width` is the
// input's own, what PNG and TIFF keep.
Status WritePatternPreview(const std::string& path, const SamplePlane& plane,
                           const Pattern& pattern, std::uint16_t width, ImageFormat format);

// `path` + "_" + channel name + the format's extension for each channel of
// the pattern, one grey pixel per whole tile holding the mean of the
// channel's photosites in it. All are attempted even when one fails.
Status WritePatternChannels(const std::string& path, const SamplePlane& plane,
                            const Pattern& pattern, std::uint16_t width, ImageFormat format);

// The processed photosites re-encoded at the output depth of `settings`,
// `width` photosites a row (the widened width, or the input's own), named as
// the cell path names its files.
Status WritePatternRaw(const std::string& path, const SamplePlane& plane,
                       const RawSettings& settings, const GammaTable& table, std::uint16_t width);

}  // namespace mirelva
