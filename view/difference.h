// The difference of two frames of one geometry, photosite by photosite: the
// frame shown minus a reference frame, of the same file or of another one.
// Both are the samples as read (masters applied, before gains, offset and
// curve), so that the difference of two frames of a steady scene is their
// temporal noise, in DN, whatever processing the view shows. It is drawn
// with a diverging colour map around zero and measured by channel.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/array2d.h"
#include "core/formats.h"
#include "core/region.h"
#include "core/result.h"
#include "view/render.h"
#include "view/view_geometry.h"

namespace mirelva {

// The diverging colour map: blue below zero, a light neutral grey at zero,
// red above, for `t` in [-1, 1]; beyond it, the colour of the end.
std::uint32_t DivergingColour(double t);

// The colours of differences amplified `amplification` times, in steps fine
// enough that one DN of a 16-bit capture amplified 64 times still moves the
// colour. The ends of the map are at plus and minus the full scale of the
// samples once amplified: amplification 16 shows a sixteenth of the full
// scale as the strongest colour.
class DifferenceColours {
 public:
  explicit DifferenceColours(double amplification = 1);

  double amplification() const { return amplification_; }
  // The colour of `difference`, in units of the left-justified 16-bit
  // samples the planes hold.
  std::uint32_t operator()(std::int32_t difference) const {
    const double at = static_cast<double>(difference) * perUnit_;
    const double step = at < -kHalf ? -kHalf : at > kHalf ? kHalf : at;
    return table_[static_cast<std::size_t>(static_cast<std::int32_t>(step + kHalf + 0.5))];
  }

  static constexpr std::int32_t kHalf = 4096;  // table steps on each side of zero

 private:
  double amplification_ = 1;
  double perUnit_ = 0;  // table steps per 16-bit unit
  std::array<std::uint32_t, 2 * kHalf + 1> table_{};
};

// Renders exactly the viewport of `view` of `shown` minus `reference`
// (planes of the same size) into `frame`; `width` x `height` photosites of
// them are the image, the rest is background.
Status RenderDifference(Array2DRef<const std::uint16_t> shown,
                        Array2DRef<const std::uint16_t> reference, std::size_t width,
                        std::size_t height, const DifferenceColours& colours,
                        const ViewGeometry& view, Frame& frame);

struct DifferenceChannel {
  std::uint64_t count = 0;
  // In DN at the capture's depth, exact: the planes' steps below one DN
  // (a master's correction leaves some) are kept as fractions.
  double mean = 0;
  double deviation = 0;  // of the differences themselves
  double min = 0;
  double max = 0;
};

struct DifferenceStatistics {
  Region region;  // the part measured
  unsigned bits = 16;
  std::array<DifferenceChannel, 4> channels;  // R, Gr, Gb, B
};

// The statistics of `shown` minus `reference` over `region` (cut to
// `width` x `height`), by the Bayer channel of `order`; samples are
// left-justified `bits`-bit samples. An error when nothing of the region
// lies in the image.
Result<DifferenceStatistics> MeasureDifference(Array2DRef<const std::uint16_t> shown,
                                               Array2DRef<const std::uint16_t> reference,
                                               std::size_t width, std::size_t height,
                                               const CfaOrder& order, Region region, unsigned bits);

// A few lines: what is taken from what (`what`, "frame 3 minus frame 0"),
// the region and units, one line per channel.
std::string FormatDifferenceText(const std::string& what, const DifferenceStatistics& stats);

}  // namespace mirelva
