// The viewer's image: the visible region of a capture at the current zoom,
// as 32-bit pixels the window paints as they are.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "view/capture.h"
#include "view/view_geometry.h"

namespace mirelva {

enum class ViewKind {
  kColour,      // cell-painted, as the colour preview
  kDemosaiced,  // interpolated colour at every photosite
  kChannelR,    // one channel alone, grey, each cell 2x2 photosites
  kChannelGr,
  kChannelGb,
  kChannelB,
  kMosaic,  // each photosite alone, tinted by its filter's colour
};

// A photosite of display value `d` in the mosaic view: red, green and blue
// in their colours, infrared in magenta, which no filter of a visible colour
// shows, and clear (every photosite of a monochrome sensor) grey.
std::uint32_t MosaicTint(char letter, std::uint8_t d);

struct DisplayOptions {
  ViewKind view = ViewKind::kColour;
  // Between the 0.1% and the 99.9% points of the samples shown, or the
  // capture's display levels where it has them, instead of the top 8 bits
  // of each.
  bool stretch = false;
  bool gamma = false;  // the sRGB curve on top
  bool grid = true;    // photosite and cell edges from kGridZoom on
};

// Pixels as 0xFFRRGGBB words, row-major.
struct Frame {
  std::vector<std::uint32_t> pixels;
  std::size_t width = 0;
  std::size_t height = 0;

  std::uint32_t At(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

inline constexpr std::uint32_t kBackground = 0xFF202020;

// Keeps what one frame leaves for the next: the display table and the pixel
// buffer, so a new frame touches no fresh memory.
class Renderer {
 public:
  // Renders exactly the viewport of `view` into `frame`.
  Status Render(Capture& capture, const DisplayOptions& options, const ViewGeometry& view,
                Frame& frame);

 private:
  struct DisplayKey {
    std::uint16_t low, high;
    bool stretch, gamma;
    bool operator==(const DisplayKey&) const = default;
  };
  std::array<std::uint8_t, 65536> display_{};
  DisplayKey displayKey_{0, 0, false, false};
  bool displayMade_ = false;
  std::vector<std::int64_t> columns_, rows_;
};

}  // namespace mirelva
