/*
 * Converts between viewport pixels and photosite coordinates and works out new views for fitting,
 * zooming, panning and resizing. Each operation returns a changed copy of the view, in which left
 * and top are in photosites and zoom is in screen pixels per photosite.
 */
#include "view/view_geometry.h"

#include <algorithm>
#include <cmath>

namespace mirelva {

ImagePoint ToImage(const ViewGeometry& view, double sx, double sy) {
  return {view.left + sx / view.zoom, view.top + sy / view.zoom};
}

ImagePoint ToScreen(const ViewGeometry& view, double x, double y) {
  return {(x - view.left) * view.zoom, (y - view.top) * view.zoom};
}

ViewGeometry FitView(std::size_t imageWidth, std::size_t imageHeight, std::size_t width,
                     std::size_t height) {
  ViewGeometry view;
  view.width = width;
  view.height = height;
  if (imageWidth == 0 || imageHeight == 0 || width == 0 || height == 0) return view;
  view.zoom = std::min({static_cast<double>(width) / static_cast<double>(imageWidth),
                        static_cast<double>(height) / static_cast<double>(imageHeight), kMaxZoom});
  // Negative when the viewport shows more than the image: 100 photosites in 400 pixels at zoom 2
  // start at (100 - 200) / 2 = -50.
  view.left = (static_cast<double>(imageWidth) - static_cast<double>(width) / view.zoom) / 2;
  view.top = (static_cast<double>(imageHeight) - static_cast<double>(height) / view.zoom) / 2;
  return view;
}

ViewGeometry ZoomAt(const ViewGeometry& view, double zoom, double sx, double sy, double smallest) {
  const ImagePoint fixed = ToImage(view, sx, sy);
  ViewGeometry zoomed = view;
  // `smallest` is capped as well, since std::clamp needs its lower bound no higher than its upper.
  zoomed.zoom = std::clamp(zoom, std::min(smallest, kMaxZoom), kMaxZoom);
  zoomed.left = fixed.x - sx / zoomed.zoom;
  zoomed.top = fixed.y - sy / zoomed.zoom;
  // At whole zooms a photosite edge stays on a pixel edge, so every
  // photosite is drawn the same number of pixels wide.
  if (zoomed.zoom >= 1) {
    // This moves the fixed point by half a screen pixel at most: 10.3 at zoom 4 becomes 41 / 4 =
    // 10.25.
    zoomed.left = std::round(zoomed.left * zoomed.zoom) / zoomed.zoom;
    zoomed.top = std::round(zoomed.top * zoomed.zoom) / zoomed.zoom;
  }
  return zoomed;
}

ViewGeometry OneToOne(const ViewGeometry& view) {
  return ZoomAt(view, 1, static_cast<double>(view.width) / 2, static_cast<double>(view.height) / 2,
                1);
}

double ZoomInStep(double zoom) {
  // From 3 the next step is 4, from 4 it is 8. The 1e-9 keeps a logarithm that falls just short of
  // a whole number from repeating the same zoom.
  return std::min(kMaxZoom, std::exp2(std::floor(std::log2(zoom) + 1e-9) + 1));
}

double ZoomOutStep(double zoom) {
  return std::exp2(std::ceil(std::log2(zoom) - 1e-9) - 1);
}

ViewGeometry PanBy(const ViewGeometry& view, double dx, double dy) {
  ViewGeometry moved = view;
  moved.left -= dx / view.zoom;
  moved.top -= dy / view.zoom;
  return moved;
}

ViewGeometry Resized(const ViewGeometry& view, std::size_t width, std::size_t height) {
  ViewGeometry resized = view;
  resized.width = width;
  resized.height = height;
  return resized;
}

void MapAxis(std::vector<std::int64_t>& out, std::size_t count, double start, double zoom,
             std::size_t extent) {
  out.resize(count);
  for (std::size_t s = 0; s < count; ++s) {
    // Floor, not a cast, which would bring -0.25 to photosite 0 instead of outside the image.
    const double p = std::floor(start + (static_cast<double>(s) + 0.5) / zoom);
    out[s] = p >= 0 && p < static_cast<double>(extent) ? static_cast<std::int64_t>(p) : -1;
  }
}

}  // namespace mirelva
