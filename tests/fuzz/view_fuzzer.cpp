// The viewer's image code on any capture, region, zoom and pan: statistics
// count exactly the photosites of the region cut to the image, histograms
// hold every sample once, the rendered frame is the viewport's size with
// nothing but background outside the image, the zoom steps keep the point
// under the cursor, and the focus map's windows lie inside the image.
//
// Input: bytes for the width less one (modulo 128), the height less one
// (modulo 64), the layout (depth, packing, byte order, msb), the Bayer
// order; words for the three gains and the offset; words for the region
// (x, y, width, height); bytes for the viewport (width, height), the zoom
// (a power of two, 2^-8 to 2^8), the view kind and display switches; words
// for the pan; a byte for the focus map's grid (bit 0: 16 windows a side,
// else 8) and the stripes (bit 1: two); the rest is the file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>

#include "core/gamma_table.h"
#include "core/layout.h"
#include "core/settings.h"
#include "tests/fuzz/fuzz_support.h"
#include "view/capture.h"
#include "view/focus_map.h"
#include "view/parallel.h"
#include "view/render.h"
#include "view/statistics.h"
#include "view/value_counts.h"
#include "view/view_geometry.h"

namespace mirelva {
namespace {

// Photosites of [start, start + length) with coordinate parity `parity`.
std::size_t OfParity(std::size_t start, std::size_t length, std::size_t parity) {
  const std::size_t firstOdd = start % 2 == parity ? 0 : 1;
  return length > firstOdd ? (length - firstOdd + 1) / 2 : 0;
}

FUZZ_NOT_TRACED void CheckStatistics(Capture& capture, const Region& region) {
  const Region image = capture.WholeImage();
  Region cut;
  cut.x = std::min(region.x, image.width);
  cut.y = std::min(region.y, image.height);
  cut.width = std::min(region.width, image.width - cut.x);
  cut.height = std::min(region.height, image.height - cut.y);
  const std::size_t area = cut.width * cut.height;

  Result<RegionStatistics> stats = MeasureRegion(capture, region);
  FUZZ_CHECK(stats.ok() == (area > 0));
  if (area == 0) return;
  const Region& used = stats.value().region;
  FUZZ_CHECK(used.x == cut.x && used.y == cut.y && used.width == cut.width &&
             used.height == cut.height);
  std::uint64_t counted = 0;
  for (const ChannelStatistics& channel : stats.value().channels) {
    counted += channel.count;
    if (channel.count == 0) continue;
    FUZZ_CHECK(channel.min <= channel.max);
    FUZZ_CHECK(channel.mean >= channel.min - 1e-9 && channel.mean <= channel.max + 1e-9);
    FUZZ_CHECK(channel.deviation >= 0 && channel.deviation <= channel.max - channel.min + 1e-9);
    FUZZ_CHECK(channel.clippedPercent >= 0 && channel.clippedPercent <= 100);
  }
  FUZZ_CHECK(counted == area);

  // Each position of the 2x2 block holds the photosites of its parity.
  const ValueCounts byPosition = CountByPosition(capture.plane(), cut);
  for (unsigned p = 0; p < 4; ++p) {
    const auto table = byPosition[p];
    const std::uint64_t total = std::accumulate(table.begin(), table.end(), std::uint64_t{0});
    FUZZ_CHECK(total == OfParity(cut.x, cut.width, p & 1) * OfParity(cut.y, cut.height, p >> 1));
  }

  Result<ValueCounts> byChannel = capture.RegionCounts(region);
  FUZZ_CHECK(byChannel.ok());
  std::uint64_t histogrammed = 0;
  for (const ChannelHistogram& h : MakeHistograms(byChannel.value(), capture.depthBits())) {
    FUZZ_CHECK(std::accumulate(h.linear.begin(), h.linear.end(), std::uint64_t{0}) == h.count);
    FUZZ_CHECK(std::accumulate(h.log.begin(), h.log.end(), std::uint64_t{0}) == h.count);
    FUZZ_CHECK(h.zeros <= h.count && h.clipped <= h.count);
    histogrammed += h.count;
  }
  FUZZ_CHECK(histogrammed == area);
}

FUZZ_NOT_TRACED void CheckFrame(const Capture& capture, const ViewGeometry& view,
                                const Frame& frame) {
  FUZZ_CHECK(frame.width == view.width && frame.height == view.height);
  FUZZ_CHECK(frame.pixels.size() == view.width * view.height);
  const auto inside = [&](std::size_t s, double start, std::size_t extent) {
    const double p = std::floor(start + (static_cast<double>(s) + 0.5) / view.zoom);
    return p >= 0 && p < static_cast<double>(extent);
  };
  for (std::size_t sy = 0; sy < frame.height; ++sy) {
    const bool rowInside = inside(sy, view.top, capture.imageHeight());
    for (std::size_t sx = 0; sx < frame.width; ++sx) {
      const std::uint32_t pixel = frame.At(sx, sy);
      FUZZ_CHECK(pixel >> 24 == 0xFF);
      if (!rowInside || !inside(sx, view.left, capture.imageWidth()))
        FUZZ_CHECK(pixel == kBackground);
    }
  }
}

bool Near(double a, double b, double tolerance) {
  return std::abs(a - b) <= tolerance + 1e-9 * (std::abs(a) + std::abs(b));
}

FUZZ_NOT_TRACED void CheckGeometry(const ViewGeometry& view, double zoom, const Capture& capture) {
  const double sx = static_cast<double>(view.width) / 3;
  const double sy = static_cast<double>(view.height) / 5;
  const ImagePoint before = ToImage(view, sx, sy);
  const ImagePoint back = ToScreen(view, before.x, before.y);
  FUZZ_CHECK(Near(back.x, sx, 1e-6) && Near(back.y, sy, 1e-6));

  const double smallest = 1.0 / 16;
  const ViewGeometry zoomed = ZoomAt(view, zoom, sx, sy, smallest);
  FUZZ_CHECK(zoomed.zoom >= smallest && zoomed.zoom <= kMaxZoom);
  FUZZ_CHECK(zoomed.width == view.width && zoomed.height == view.height);
  // At whole zooms the pan snaps to a pixel: at most half a pixel off.
  const ImagePoint after = ToImage(zoomed, sx, sy);
  const double slack = 0.5 / zoomed.zoom;
  FUZZ_CHECK(Near(after.x, before.x, slack) && Near(after.y, before.y, slack));

  const double in = ZoomInStep(view.zoom);
  const double out = ZoomOutStep(view.zoom);
  FUZZ_CHECK(in <= kMaxZoom && (in > view.zoom || view.zoom >= kMaxZoom));
  FUZZ_CHECK(out < view.zoom);

  const ViewGeometry panned = PanBy(view, 7, -3);
  const ImagePoint moved = ToScreen(panned, before.x, before.y);
  FUZZ_CHECK(Near(moved.x, sx + 7, 1e-6) && Near(moved.y, sy - 3, 1e-6));

  const ViewGeometry fit =
      FitView(capture.imageWidth(), capture.imageHeight(), view.width, view.height);
  if (view.width > 0 && view.height > 0) {
    FUZZ_CHECK(fit.zoom > 0 && fit.zoom <= kMaxZoom);
    const ImagePoint topLeft = ToScreen(fit, 0, 0);
    const ImagePoint bottomRight = ToScreen(fit, static_cast<double>(capture.imageWidth()),
                                            static_cast<double>(capture.imageHeight()));
    FUZZ_CHECK(topLeft.x >= -1e-6 && topLeft.y >= -1e-6);
    FUZZ_CHECK(bottomRight.x <= static_cast<double>(view.width) + 1e-6 &&
               bottomRight.y <= static_cast<double>(view.height) + 1e-6);
  }
}

FUZZ_NOT_TRACED void CheckFocusMap(const FocusMap& map, const CellImage& cells) {
  FUZZ_CHECK(map.figures.size() == static_cast<std::size_t>(map.gridSize) * map.gridSize);
  for (int gy = 0; gy < map.gridSize; ++gy) {
    for (int gx = 0; gx < map.gridSize; ++gx) {
      const double shade = map.Shade(gx, gy);
      FUZZ_CHECK(shade >= 0 && shade <= 1);
      const Region window = map.WindowRegion(gx, gy);
      FUZZ_CHECK(window.x + window.width <= 2 * std::size_t{cells.cellWidth});
      FUZZ_CHECK(window.y + window.height <= 2 * std::size_t{cells.cellHeight});
    }
  }
}

}  // namespace
}  // namespace mirelva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  static fuzzing::MemoryFile file;
  static const GammaTable identity;

  fuzzing::InputReader in(data, size);
  RawSettings settings;
  settings.width = static_cast<std::uint16_t>(in.Byte() % 128 + 1);
  settings.height = static_cast<std::uint16_t>(in.Byte() % 64 + 1);
  const std::uint8_t layout = in.Byte();
  settings.layout.depth = kLayoutDepths[layout % 5];
  settings.layout.packing = kPackings[layout / 5 % 4].packing;
  settings.layout.endian = layout & 0x40 ? ByteOrder::kBig : ByteOrder::kLittle;
  settings.layout.msb = settings.layout.packing == Packing::kWord && (layout & 0x80);
  settings.cfa = kCfaOrders[in.Byte() % 4].code;
  settings.gainR = in.Word();
  settings.gainG = in.Word();
  settings.gainB = in.Word();
  settings.obOffset = static_cast<std::int16_t>(in.Word());
  Region region;
  region.x = in.Word() % 160;
  region.y = in.Word() % 96;
  region.width = in.Word();
  region.height = in.Word();
  ViewGeometry view;
  view.width = in.Byte() % 96;
  view.height = in.Byte() % 96;
  view.zoom = std::exp2(static_cast<int>(in.Byte() % 17) - 8);
  const std::uint8_t display = in.Byte();
  view.left = static_cast<std::int16_t>(in.Word()) / 8.0;
  view.top = static_cast<std::int16_t>(in.Word()) / 8.0;
  const std::uint8_t grid = in.Byte();
  const int gridSize = grid & 1 ? 16 : 8;
  // One stripe is the plain path; two split every loop at a row, where a
  // stripe's edge could drop or repeat one. Either way the run is the same
  // every time, as the fuzzer needs.
  SetStripeCount(grid & 2 ? 2 : 1);
  file.Fill(in.rest(), in.restSize());
  settings.path = file.path();

  if (!CheckLayout(settings.layout, settings.width).ok()) return 0;
  std::string warning;
  Result<Capture> opened = Capture::Open(settings, identity, &warning);
  if (!opened) return 0;
  Capture& capture = opened.value();
  FUZZ_CHECK(capture.storedWidth() == settings.width);
  FUZZ_CHECK(capture.imageWidth() >= capture.storedWidth());
  FUZZ_CHECK(capture.imageHeight() == settings.height / 2u * 2u);
  if (capture.imageHeight() == 0) return 0;

  CheckStatistics(capture, region);

  DisplayOptions options;
  options.view = static_cast<ViewKind>(display % 7);
  options.stretch = display & 0x08;
  options.gamma = display & 0x10;
  options.grid = display & 0x20;
  Renderer renderer;
  Frame frame;
  FUZZ_CHECK(renderer.Render(capture, options, view, frame).ok());
  CheckFrame(capture, view, frame);
  CheckGeometry(view, std::exp2(static_cast<int>(display >> 6) * 3 - 4), capture);

  Result<const CellImage*> cells = capture.Cells();
  FUZZ_CHECK(cells.ok());
  CheckFocusMap(ComputeFocusMap(*cells.value(), gridSize, settings.gainG), *cells.value());
  return 0;
}
