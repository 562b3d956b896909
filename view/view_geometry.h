// Where the image lies in the viewport: the zoom and the pan, and the steps
// the window's wheel, keys and drags take through them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace mirelva {

inline constexpr double kMaxZoom = 32;
// From this zoom on, the grid of photosites and cells is drawn.
inline constexpr double kGridZoom = 8;

struct ViewGeometry {
  std::size_t width = 0;  // viewport, screen pixels
  std::size_t height = 0;
  double zoom = 1;  // screen pixels per photosite
  double left = 0;  // photosite coordinate at the viewport's left edge
  double top = 0;   // and at its top edge
};

struct ImagePoint {
  double x = 0;
  double y = 0;
};

// The photosite coordinate under the viewport point (sx, sy).
ImagePoint ToImage(const ViewGeometry& view, double sx, double sy);
// The viewport point of the photosite coordinate (x, y).
ImagePoint ToScreen(const ViewGeometry& view, double x, double y);

// The whole image in the viewport, centred, at most kMaxZoom.
ViewGeometry FitView(std::size_t imageWidth, std::size_t imageHeight, std::size_t width,
                     std::size_t height);
// One photosite per screen pixel, keeping the image point at the viewport's
// centre where it is.
ViewGeometry OneToOne(const ViewGeometry& view);
// `zoom` (kept between `smallest` and kMaxZoom), keeping the image point under
// (sx, sy) where it is.
ViewGeometry ZoomAt(const ViewGeometry& view, double zoom, double sx, double sy, double smallest);
// The zoom steps of the wheel and the + and - keys: the powers of two, the
// next one up or down from `zoom`.
double ZoomInStep(double zoom);
double ZoomOutStep(double zoom);
// A drag by (dx, dy) screen pixels moves the image with the cursor.
ViewGeometry PanBy(const ViewGeometry& view, double dx, double dy);
// The same view in a viewport of a new size, its top-left corner kept.
ViewGeometry Resized(const ViewGeometry& view, std::size_t width, std::size_t height);

// The photosite under the centre of each of `count` screen pixels along one
// axis, from `start` at `zoom`; -1 outside an image of `extent` photosites.
void MapAxis(std::vector<std::int64_t>& out, std::size_t count, double start, double zoom,
             std::size_t extent);

}  // namespace mirelva
