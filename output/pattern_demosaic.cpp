#include "output/pattern_demosaic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>

#include "core/pattern_plane.h"
#include "output/demosaic.h"
#include "output/image_outputs.h"

namespace mirelva {
namespace {

// A tile of up to 8 photosites a side holds every letter it holds within 4
// of every photosite of the sensor.
constexpr unsigned kMaxReach = kMaxTileSide / 2;
// A weighted sum is below 2^26: 16-bit samples times the largest tent's
// weights, 25 x 25.
constexpr unsigned kSumBits = 26;

constexpr std::string_view kColours = "RGB";

// Whether the photosite at `position` of the tile records colour `c`; every
// photosite of a monochrome sensor records all three.
bool Records(const Pattern& pattern, std::size_t position, std::size_t c) {
  return IsMonochrome(pattern) || pattern.letters[position] == kColours[c];
}

// The letter position of the tile at (row + dy, column + dx), the tile
// repeated in every direction.
std::size_t PositionAt(const Pattern& pattern, std::size_t row, std::size_t column, int dy,
                       int dx) {
  const int h = pattern.height, w = pattern.width;
  const auto y = static_cast<std::size_t>(((static_cast<int>(row) + dy) % h + h) % h);
  const auto x = static_cast<std::size_t>(((static_cast<int>(column) + dx) % w + w) % w);
  return y * pattern.width + x;
}

// The least reach at which every position of the tile finds colour `c`; 0
// when the pattern has none of it.
unsigned ReachOf(const Pattern& pattern, std::size_t c) {
  for (unsigned reach = 0; reach <= kMaxReach; ++reach) {
    bool everywhere = true;
    for (std::size_t p = 0; p < pattern.size() && everywhere; ++p) {
      bool found = false;
      for (int dy = -int(reach); dy <= int(reach) && !found; ++dy)
        for (int dx = -int(reach); dx <= int(reach) && !found; ++dx)
          found = Records(pattern,
                          PositionAt(pattern, p / pattern.width, p % pattern.width, dy, dx), c);
      everywhere = found;
    }
    if (everywhere) return reach;
  }
  return 0;
}

}  // namespace

std::size_t PatternColourRows::Window(const Pattern& pattern) {
  return std::max<std::size_t>(Reach(pattern), std::max(pattern.width, pattern.height) - 1u);
}

std::size_t PatternColourRows::Reach(const Pattern& pattern) {
  unsigned reach = 0;
  for (std::size_t c = 0; c < 3; ++c)
    reach = std::max(reach, ReachOf(pattern, c));
  return reach;
}

PatternColourRows::PatternColourRows(PlaneRows& plane, const Pattern& pattern, std::size_t width)
    : plane_(plane),
      pattern_(pattern),
      width_(std::min<std::size_t>(width, plane.width())),
      reach_(Reach(pattern)),
      window_(Window(pattern)),
      kernels_(3 * pattern.size()),
      rows_(2 * window_ + 1),
      out_(3 * width_) {
  for (std::size_t c = 0; c < 3; ++c) {
    const unsigned reach = ReachOf(pattern, c);
    const int r = static_cast<int>(reach);
    for (std::size_t p = 0; p < pattern.size(); ++p) {
      Kernel& kernel = kernels_[3 * p + c];
      kernel.reach = reach;
      if (Records(pattern, p, c)) {
        kernel.own = true;
        continue;
      }
      for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
          if (Records(pattern, PositionAt(pattern, p / pattern.width, p % pattern.width, dy, dx),
                      c)) {
            const auto weight =
                static_cast<std::uint32_t>((r + 1 - std::abs(dx)) * (r + 1 - std::abs(dy)));
            kernel.taps.push_back({dy, dx, weight});
            kernel.total += weight;
          }
      if (kernel.total == 0) continue;
      // n / d exactly for every n below 2^kSumBits: m = ceil(2^k / d) with
      // k = kSumBits + ceil(log2 d) leaves an error below 1 / d.
      kernel.shift = kSumBits + static_cast<unsigned>(std::bit_width(kernel.total - 1));
      kernel.magic = ((std::uint64_t{1} << kernel.shift) + kernel.total - 1) / kernel.total;
    }
  }
}

std::uint16_t PatternColourRows::AtEdge(const Kernel& kernel, std::size_t c, std::size_t x,
                                        std::size_t y) const {
  const auto w = static_cast<std::ptrdiff_t>(window_);
  if (kernel.own) return rows_[window_][x];
  if (kernel.taps.empty()) return 0;
  // The kernel's reach first; where none of its photosites lies inside, the
  // square grows until one does, which a whole tile inside makes certain.
  for (auto reach = static_cast<std::ptrdiff_t>(kernel.reach); reach <= w; ++reach) {
    std::uint32_t sum = 0, total = 0;
    for (std::ptrdiff_t dy = -reach; dy <= reach; ++dy) {
      const std::uint16_t* row = rows_[static_cast<std::size_t>(w + dy)];
      if (!row) continue;
      for (std::ptrdiff_t dx = -reach; dx <= reach; ++dx) {
        const std::ptrdiff_t column = static_cast<std::ptrdiff_t>(x) + dx;
        if (column < 0 || column >= static_cast<std::ptrdiff_t>(width_) ||
            !Records(pattern_,
                     PositionAt(pattern_, y % pattern_.height, x % pattern_.width,
                                static_cast<int>(dy), static_cast<int>(dx)),
                     c))
          continue;
        const auto weight =
            static_cast<std::uint32_t>((reach + 1 - std::abs(dx)) * (reach + 1 - std::abs(dy)));
        sum += weight * row[column];
        total += weight;
      }
    }
    if (total > 0) return static_cast<std::uint16_t>((sum + total / 2) / total);
  }
  return 0;
}

const std::uint16_t* PatternColourRows::Row(std::size_t y) {
  const std::size_t height = plane_.height();
  // The newest row first: the older ones stay available behind it.
  const std::size_t last = std::min(y + window_, height - 1);
  plane_.Row(last);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const std::ptrdiff_t row =
        static_cast<std::ptrdiff_t>(y + i) - static_cast<std::ptrdiff_t>(window_);
    rows_[i] = row < 0 || row >= static_cast<std::ptrdiff_t>(height)
                   ? nullptr
                   : plane_.Row(static_cast<std::size_t>(row));
  }
  const std::size_t tileRow = y % pattern_.height;
  std::uint16_t* out = out_.data();
  for (std::size_t column = 0; column < pattern_.width && column < width_; ++column) {
    const std::size_t position = tileRow * pattern_.width + column;
    for (std::size_t c = 0; c < 3; ++c) {
      const Kernel& kernel = KernelAt(position, c);
      const std::size_t r = kernel.reach;
      if (kernel.own) {
        const std::uint16_t* here = rows_[window_];
        for (std::size_t x = column; x < width_; x += pattern_.width)
          out[3 * x + c] = here[x];
        continue;
      }
      if (kernel.taps.empty()) {
        for (std::size_t x = column; x < width_; x += pattern_.width)
          out[3 * x + c] = 0;
        continue;
      }
      // Inside, every photosite in reach is there: the weights sum to the
      // kernel's total.
      const bool rowsInside = y >= r && y + r < height;
      const std::size_t begin = rowsInside ? r : width_;
      const std::size_t end = rowsInside && width_ > r ? width_ - r : 0;
      // Each tap's row, and how far along it the tap lies; inside, x + dx
      // is never below 0.
      constexpr std::size_t kMaxTaps = (2 * kMaxReach + 1) * (2 * kMaxReach + 1);
      std::array<const std::uint16_t*, kMaxTaps> rowOf{};
      std::array<std::ptrdiff_t, kMaxTaps> dxOf{};
      const std::size_t count = kernel.taps.size();
      for (std::size_t t = 0; t < count; ++t) {
        rowOf[t] = rows_[static_cast<std::size_t>(static_cast<std::ptrdiff_t>(window_) +
                                                  kernel.taps[t].dy)];
        dxOf[t] = kernel.taps[t].dx;
      }
      for (std::size_t x = column; x < width_; x += pattern_.width) {
        if (x < begin || x >= end) {
          out[3 * x + c] = AtEdge(kernel, c, x, y);
          continue;
        }
        std::uint32_t sum = kernel.total / 2;
        for (std::size_t t = 0; t < count; ++t)
          sum += kernel.taps[t].weight *
                 rowOf[t][static_cast<std::size_t>(static_cast<std::ptrdiff_t>(x) + dxOf[t])];
        out[3 * x + c] = static_cast<std::uint16_t>((sum * kernel.magic) >> kernel.shift);
      }
    }
  }
  return out;
}

BinnedCellRows::BinnedCellRows(PlaneRows& plane, const CfaOrder& order)
    : plane_(plane),
      order_(order),
      width_(static_cast<std::uint16_t>(plane.width() / 4)),
      height_(static_cast<std::uint16_t>(plane.height() / 4)),
      sums_(4 * std::size_t{width_}),
      ring_(kSlots * std::size_t{width_}) {}

const BayerCell* BinnedCellRows::Row(std::size_t cy) {
  assert(cy < height_);
  for (; made_ <= cy; ++made_) {
    std::fill(sums_.begin(), sums_.end(), 0u);
    for (std::size_t r = 0; r < 4; ++r) {
      const std::uint16_t* row = plane_.Row(4 * made_ + r);
      // Columns 4cx and 4cx + 1 are the left block of the cell's row r / 2,
      // 4cx + 2 and 4cx + 3 the right one.
      const std::uint8_t left = order_.at[2 * (r / 2)], right = order_.at[2 * (r / 2) + 1];
      for (std::size_t cx = 0; cx < width_; ++cx) {
        const std::uint16_t* block = row + 4 * cx;
        sums_[4 * cx + left] += std::uint32_t{block[0]} + block[1];
        sums_[4 * cx + right] += std::uint32_t{block[2]} + block[3];
      }
    }
    BayerCell* cells = ring_.data() + made_ % kSlots * width_;
    for (std::size_t cx = 0; cx < width_; ++cx) {
      auto* samples = reinterpret_cast<std::uint16_t*>(&cells[cx]);
      for (std::size_t channel = 0; channel < 4; ++channel)
        samples[channel] = static_cast<std::uint16_t>(sums_[4 * cx + channel] / 4);
    }
  }
  assert(cy + kSlots >= made_);
  return ring_.data() + cy % kSlots * width_;
}

Status WritePatternColourImage(const std::string& path, PlaneRows& plane, const Pattern& pattern,
                               std::uint16_t width, std::uint16_t bmpWidth, ImageFormat format,
                               Demosaic method) {
  const std::string name = path + std::string(FormatName(format).extension);
  const auto finish = [&] { return plane.Finish(); };
  if (method == Demosaic::kBinned) {
    const CfaOrder* order = QuadOrderOf(pattern);
    if (!order) return Error{"binning needs a Quad Bayer pattern, not " + TypedForm(pattern)};
    BinnedCellRows cells(plane, *order);
    ColourRows rows(cells, *order, (width + 1u) / 2u, Demosaic::kMhc);
    return WriteColourRows(name, rows, rows.width(), rows.height(),
                           std::min<std::size_t>(bmpWidth / 2u, 2u * std::size_t{cells.width()}),
                           format, 2 * cells.bandRows(), finish);
  }
  PatternColourRows rows(plane, pattern, width);
  return WriteColourRows(name, rows, rows.width(), rows.height(),
                         std::min<std::size_t>(bmpWidth, plane.width()), format, kDefaultBandRows,
                         finish);
}

}  // namespace mirelva
