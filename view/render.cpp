/*
 * Paints the viewport in three steps: a 65536-entry table maps processed samples to 8-bit display
 * values, two axis maps give the photosite behind each screen column and row, and stripes of
 * screen rows are then filled from both. RowPainter paints the mosaic and cell views straight from
 * the capture's plane, while the demosaiced view takes interpolated rows made from the capture's
 * cells. A negative entry in an axis map means background. The table and maps live in the Renderer
 * and must be complete before the stripes start, as these only read them.
 */
#include "view/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "output/channels.h"
#include "output/demosaic.h"
#include "view/parallel.h"
#include "view/statistics.h"
#include "view/view_geometry.h"

namespace mirelva {
namespace {

// Each component must be at most 255: nothing is masked, so a larger one would spill into its
// neighbour.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | r << 16 | g << 8 | b;
}

// Grid lines: photosite edges halfway to a dark grey, cell edges light grey.
constexpr std::uint32_t PhotositeEdge(std::uint32_t pixel) {
  // Clearing each component's lowest bit first keeps the shift from pushing it into the component
  // below. The sum cannot carry either: white gives 0x7F + 0x28 = 0xA7, black 0x28.
  return 0xFF000000u | (((pixel & 0xFEFEFEu) >> 1) + 0x282828u);
}
constexpr std::uint32_t kCellEdge = 0xFFC0C0C0;

double Srgb(double t) {
  return t <= 0.0031308 ? 12.92 * t : 1.055 * std::pow(t, 1 / 2.4) - 0.055;
}

// As stored, a value shows its top 8 bits, as in the colour preview; stretched,
// `low` shows black and `high` white.
void MakeDisplayTable(std::array<std::uint8_t, 65536>& table, std::uint16_t low, std::uint16_t high,
                      bool stretch, bool gamma) {
  for (std::uint32_t v = 0; v < 65536; ++v) {
    double t = static_cast<double>(v) / 65535;
    std::uint32_t plain = v >> 8;
    if (stretch) {
      // Needs `high` above `low`. With low 1000 and high 3000, a value of 2000 gives t = 0.5 and
      // shows as 128; values outside the range clamp to black or white.
      t = std::clamp((static_cast<double>(v) - low) / (high - low), 0.0, 1.0);
      plain = static_cast<std::uint32_t>(std::lround(255 * t));
    }
    // Gamma works from the unrounded `t`, not from `plain`, so dark steps are not first reduced to
    // 8 bits.
    table[v] = static_cast<std::uint8_t>(gamma ? std::lround(255 * Srgb(t)) : plain);
  }
}

}  // namespace

std::uint32_t MosaicTint(char letter, std::uint8_t d) {
  switch (letter) {
    case 'R':
      return Rgb(d, 0, 0);
    case 'G':
      return Rgb(0, d, 0);
    case 'B':
      return Rgb(0, 0, d);
    case 'I':
      return Rgb(d, 0, d);
    default:
      return Rgb(d, d, d);
  }
}

namespace {

// Paints the screen row showing photosite row y.
class RowPainter {
 public:
  RowPainter(const Capture& capture, ViewKind kind, const std::uint8_t* display)
      : capture_(capture), kind_(kind), display_(display) {
    // Inverts the order's table, from channel to position in the cell, where position is row * 2 +
    // column. If blue is at position 0, positionOf_[kB] is 0. Other patterns leave it zero, as
    // their mosaic branch does not read it.
    if (!capture.isBayer()) return;
    for (unsigned p = 0; p < 4; ++p)
      positionOf_[capture.order().at[p]] = p;
  }

  void Paint(std::size_t y, const std::int64_t* columns, std::size_t width,
             std::uint32_t* out) const {
    const auto plane = capture_.plane();
    // The two photosite rows of the cell holding y: 5 gives rows 4 and 5, and so does 4.
    const std::uint16_t* rows[2] = {plane.Row(y & ~std::size_t{1}), plane.Row(y | 1)};
    if (kind_ == ViewKind::kMosaic && !capture_.isBayer()) {
      const std::uint16_t* row = plane.Row(y);
      const Pattern& pattern = capture_.pattern();
      // The letters are row-major, so this points at the tile row that y falls on; the column is
      // then taken modulo the tile's width.
      const char* letters = &pattern.letters[(y % pattern.height) * pattern.width];
      for (std::size_t s = 0; s < width; ++s) {
        const std::int64_t x = columns[s];
        if (x < 0) {
          out[s] = kBackground;
          continue;
        }
        const char letter = letters[static_cast<std::size_t>(x) % pattern.width];
        out[s] = MosaicTint(letter, display_[capture_.ProcessedAs(letter, row[x])]);
      }
      return;
    }
    if (kind_ == ViewKind::kMosaic) {
      const std::uint16_t* row = rows[y & 1];
      const auto& at = capture_.order().at;
      for (std::size_t s = 0; s < width; ++s) {
        const std::int64_t x = columns[s];
        if (x < 0) {
          out[s] = kBackground;
          continue;
        }
        const Channel channel = at[(y & 1) * 2 + (x & 1)];
        const std::uint32_t d = display_[Sample(capture_.Processed(row[x]), channel)];
        out[s] = channel == kR ? Rgb(d, 0, 0) : channel == kB ? Rgb(0, 0, d) : Rgb(0, d, 0);
      }
      return;
    }
    // Cell views: neighbouring screen pixels of one cell share its pixel.
    std::int64_t painted = -1;
    // With `painted` at -1, which no cell column equals, the first visible column computes its
    // pixel before this value could be shown.
    std::uint32_t pixel = kBackground;
    for (std::size_t s = 0; s < width; ++s) {
      const std::int64_t x = columns[s];
      if (x < 0) {
        out[s] = kBackground;
        continue;
      }
      const std::int64_t cx = x >> 1;
      if (cx != painted) {
        pixel = CellPixel(rows, static_cast<std::size_t>(cx));
        painted = cx;
      }
      out[s] = pixel;
    }
  }

 private:
  std::uint16_t Value(const std::uint16_t* const rows[2], std::size_t cx, Channel channel) const {
    const unsigned p = positionOf_[channel];
    // Position 2 of cell 3 is read from the lower row at column 6. The channel picks its own
    // result from the processed sample.
    return Sample(capture_.Processed(rows[p / 2][2 * cx + p % 2]), channel);
  }

  std::uint32_t CellPixel(const std::uint16_t* const rows[2], std::size_t cx) const {
    switch (kind_) {
      case ViewKind::kColour: {
        // The colour preview's rule: green is the mean of the two greens,
        // rounded down.
        const std::uint32_t green =
            (std::uint32_t{Value(rows, cx, kGr)} + Value(rows, cx, kGb)) >> 1;
        return Rgb(display_[Value(rows, cx, kR)], display_[green], display_[Value(rows, cx, kB)]);
      }
      default: {
        const std::uint32_t d = display_[Value(rows, cx, ShownChannel(kind_))];
        return Rgb(d, d, d);
      }
    }
  }

 public:
  // Public because Render also uses it, to choose which channel's counts set the stretch. Kinds
  // that are not a single channel fall to kR, so ask IsChannelView first where that matters.
  static Channel ShownChannel(ViewKind kind) {
    switch (kind) {
      case ViewKind::kChannelGr:
        return kGr;
      case ViewKind::kChannelGb:
        return kGb;
      case ViewKind::kChannelB:
        return kB;
      default:
        return kR;
    }
  }

 private:
  const Capture& capture_;
  ViewKind kind_;
  const std::uint8_t* display_;
  std::array<unsigned, 4> positionOf_{};
};

bool IsChannelView(ViewKind kind) {
  return kind == ViewKind::kChannelR || kind == ViewKind::kChannelGr ||
         kind == ViewKind::kChannelGb || kind == ViewKind::kChannelB;
}

// The views in which all four photosites of a cell look alike, so Render may reuse a painted row
// for both photosite rows.
bool IsCellView(ViewKind kind) {
  return kind != ViewKind::kMosaic && kind != ViewKind::kDemosaiced;
}

// Paints one screen row from an interpolated row of `width` red, green and
// blue samples; the widening columns beyond it show the background.
void PaintInterpolated(const std::uint16_t* rgb, std::size_t width, const std::int64_t* columns,
                       std::size_t count, const std::uint8_t* display, std::uint32_t* out) {
  for (std::size_t s = 0; s < count; ++s) {
    const std::int64_t x = columns[s];
    if (x < 0 || static_cast<std::size_t>(x) >= width) {
      out[s] = kBackground;
      continue;
    }
    const std::uint16_t* p = rgb + 3 * x;
    out[s] = Rgb(display[p[0]], display[p[1]], display[p[2]]);
  }
}

}  // namespace

Status Renderer::Render(Capture& capture, const DisplayOptions& options, const ViewGeometry& view,
                        Frame& frame) {
  // The negated test also refuses a NaN zoom.
  if (!(view.zoom > 0)) return Error{"zoom must be positive"};
  // Other patterns have no 2x2 cells to paint or interpolate from.
  if (!capture.isBayer() && options.view != ViewKind::kMosaic)
    return Error{"the " + PatternName(capture.pattern()) +
                 " pattern is shown as the raw mosaic: this view needs a 2x2 Bayer order"};
  const CellImage* cells = nullptr;
  if (options.view == ViewKind::kDemosaiced) {
    Result<const CellImage*> made = capture.Cells();
    if (!made) return made.error();
    cells = made.value();
  }

  // Without stretch the levels stay 0, so a change of view alone does not force a new table.
  DisplayKey key{0, 0, options.stretch, options.gamma};
  // Levels the capture supplies take precedence; only without them are the samples counted.
  if (const auto levels = capture.DisplayLevels(); options.stretch && levels) {
    key.low = (*levels)[0];
    key.high = (*levels)[1];
  } else if (options.stretch) {
    const unsigned mask =
        IsChannelView(options.view) ? 1u << RowPainter::ShownChannel(options.view) : 0xFu;
    const ValueCounts& counts = capture.ChannelCounts();
    key.low = ValueAtFraction(counts, mask, 0.001);
    key.high = ValueAtFraction(counts, mask, 0.999);
    // Keeps `high` above `low` when the samples are all alike. If all are 500, the range becomes
    // 500 to 501; if all are 65535, `low` drops to 65534 so that low + 1 still fits 16 bits.
    if (key.low == 0xFFFF) key.low = 0xFFFE;
    if (key.high <= key.low) key.high = static_cast<std::uint16_t>(key.low + 1);
  }
  // The initial key equals that of a plain view without gamma, so the flag is needed: by the key
  // alone, the first such frame would use the zeroed table.
  if (!displayMade_ || !(key == displayKey_)) {
    MakeDisplayTable(display_, key.low, key.high, key.stretch, key.gamma);
    displayKey_ = key;
    displayMade_ = true;
  }

  frame.width = view.width;
  frame.height = view.height;
  frame.pixels.resize(view.width * view.height);
  // A viewport with no area, as a window folded away has, shows nothing.
  if (frame.pixels.empty()) return Ok();
  MapAxis(columns_, view.width, view.left, view.zoom, capture.imageWidth());
  MapAxis(rows_, view.height, view.top, view.zoom, capture.imageHeight());

  const bool grid = options.grid && view.zoom >= kGridZoom;
  std::vector<std::size_t> edges;  // screen columns where a photosite begins
  if (grid)
    for (std::size_t s = 1; s < view.width; ++s)
      if (columns_[s] >= 0 && columns_[s] != columns_[s - 1]) edges.push_back(s);

  // Cell edges are those of the pattern's tile.
  const std::int64_t tileWidth = capture.pattern().width;
  const std::int64_t tileHeight = capture.pattern().height;
  const RowPainter painter(capture, options.view, display_.data());
  // Cell views repeat a screen row for both photosite rows of a cell.
  const int rowShift = IsCellView(options.view) ? 1 : 0;
  // Each stripe has its own line buffer and interpolator and writes only its own screen rows; what
  // the stripes share is only read.
  ForEachStripe(view.height, 32, [&](std::size_t begin, std::size_t end, unsigned) {
    std::vector<std::uint32_t> line(view.width);
    // Interpolated rows are made from the cells for the rows this stripe
    // shows, top to bottom, as the demosaic is cheapest asked.
    std::optional<ColourRows> colour;
    if (cells)
      colour.emplace(cells->View(), capture.order(), capture.storedWidth(), Demosaic::kBilinear);
    std::int64_t lineKey = -1;
    for (std::size_t sy = begin; sy < end; ++sy) {
      std::uint32_t* out = frame.pixels.data() + sy * view.width;
      const std::int64_t y = rows_[sy];
      if (y < 0) {
        std::fill(out, out + view.width, kBackground);
        continue;
      }
      // The key is the photosite row, or the cell row in cell views: there, rows 6 and 7 both give
      // 3 and share one painted line.
      if ((y >> rowShift) != lineKey) {
        if (colour)
          PaintInterpolated(colour->Row(static_cast<std::size_t>(y)), colour->width(),
                            columns_.data(), view.width, display_.data(), line.data());
        else
          painter.Paint(static_cast<std::size_t>(y), columns_.data(), view.width, line.data());
        lineKey = y >> rowShift;
      }
      // The grid is drawn on this copy, not on `line`, which must stay without edges for the next
      // screen row that reuses it.
      std::memcpy(out, line.data(), view.width * sizeof *out);
      if (!grid) continue;
      // A screen row where a new photosite row begins is all edge. It compares with the shared row
      // map, so this also holds at a stripe's first row. Skipping the vertical edges keeps
      // crossings from being blended twice.
      if (sy > 0 && y != rows_[sy - 1]) {
        for (std::size_t s = 0; s < view.width; ++s)
          if (columns_[s] >= 0) out[s] = y % tileHeight == 0 ? kCellEdge : PhotositeEdge(out[s]);
        continue;
      }
      for (const std::size_t s : edges)
        out[s] = columns_[s] % tileWidth == 0 ? kCellEdge : PhotositeEdge(out[s]);
    }
  });
  return Ok();
}

}  // namespace mirelva
