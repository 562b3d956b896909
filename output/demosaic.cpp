#include "output/demosaic.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/target_clones.h"

namespace mirelva {
namespace {

static_assert(offsetof(BayerCell, R) == 2 * kR && offsetof(BayerCell, Gr) == 2 * kGr &&
                  offsetof(BayerCell, Gb) == 2 * kGb && offsetof(BayerCell, B) == 2 * kB,
              "a cell's samples lie in the order of the channel codes");

// Index `i` mirrored into [0, n) about the first and last element, which
// keeps its parity and so the Bayer order. A single row or column has no
// neighbour of the other colour and stands in for it.
std::ptrdiff_t Reflect(std::ptrdiff_t i, std::ptrdiff_t n) {
  if (n <= 1) return 0;
  while (i < 0 || i >= n)
    i = i < 0 ? -i : 2 * (n - 1) - i;
  return i;
}

inline std::uint16_t Clamp16(std::int32_t v) {
  return static_cast<std::uint16_t>(std::clamp(v, 0, 0xFFFF));
}

// The 5x5 neighbourhood of the photosites of one column parity in one row:
// same[r] holds rows y - 2 + r at the columns of that parity, centre at
// [k + 1]; other[r] the same rows at the other parity, the left neighbour
// at [k] and the right one at [k + 1].
struct Neighbours {
  const std::uint16_t* same[5];
  const std::uint16_t* other[5];
};

// The three colours at each photosite of one column parity of a row, all
// holding `kSite`. Every missing colour is found at the cross (the four
// nearest), the diagonals, or left and right or above and below.
template <Channel kSite, Demosaic kMethod>
MIRELVA_TARGET_CLONES void Interpolate(const Neighbours& at, std::size_t count,
                                       std::uint16_t* __restrict red,
                                       std::uint16_t* __restrict green,
                                       std::uint16_t* __restrict blue) {
  const std::uint16_t* __restrict s0 = at.same[0];
  const std::uint16_t* __restrict s1 = at.same[1];
  const std::uint16_t* __restrict s2 = at.same[2];
  const std::uint16_t* __restrict s3 = at.same[3];
  const std::uint16_t* __restrict s4 = at.same[4];
  const std::uint16_t* __restrict t1 = at.other[1];
  const std::uint16_t* __restrict t2 = at.other[2];
  const std::uint16_t* __restrict t3 = at.other[3];
  for (std::size_t k = 0; k < count; ++k) {
    const std::int32_t c = s2[k + 1];
    const std::int32_t west = t2[k], east = t2[k + 1];
    const std::int32_t north = s1[k + 1], south = s3[k + 1];
    const std::int32_t diagonals = t1[k] + t1[k + 1] + t3[k] + t3[k + 1];
    std::uint16_t cross, diagonal, across, upDown;
    if constexpr (kMethod == Demosaic::kBilinear) {
      cross = static_cast<std::uint16_t>((north + south + west + east + 2) >> 2);
      diagonal = static_cast<std::uint16_t>((diagonals + 2) >> 2);
      across = static_cast<std::uint16_t>((west + east + 1) >> 1);
      upDown = static_cast<std::uint16_t>((north + south + 1) >> 1);
    } else {
      // The kernels in sixteenths; the terms at distance 2 carry the
      // recorded colour's curvature into the missing ones.
      const std::int32_t farWestEast = s2[k] + s2[k + 2];
      const std::int32_t farNorthSouth = s0[k + 1] + s4[k + 1];
      cross = Clamp16(
          (8 * c + 4 * (north + south + west + east) - 2 * (farWestEast + farNorthSouth) + 8) >> 4);
      diagonal = Clamp16((12 * c + 4 * diagonals - 3 * (farWestEast + farNorthSouth) + 8) >> 4);
      across = Clamp16(
          (10 * c + 8 * (west + east) - 2 * farWestEast - 2 * diagonals + farNorthSouth + 8) >> 4);
      upDown = Clamp16(
          (10 * c + 8 * (north + south) - 2 * farNorthSouth - 2 * diagonals + farWestEast + 8) >>
          4);
    }
    const auto centre = static_cast<std::uint16_t>(c);
    if constexpr (kSite == kR) {
      red[k] = centre, green[k] = cross, blue[k] = diagonal;
    } else if constexpr (kSite == kB) {
      red[k] = diagonal, green[k] = cross, blue[k] = centre;
    } else if constexpr (kSite == kGr) {  // red beside it, blue above and below
      red[k] = across, green[k] = centre, blue[k] = upDown;
    } else {
      red[k] = upDown, green[k] = centre, blue[k] = across;
    }
  }
}

using Interpolator = void (*)(const Neighbours&, std::size_t, std::uint16_t*, std::uint16_t*,
                              std::uint16_t*);

template <Demosaic kMethod>
constexpr std::array<Interpolator, 4> kInterpolators = {
    Interpolate<kR, kMethod>, Interpolate<kGr, kMethod>, Interpolate<kGb, kMethod>,
    Interpolate<kB, kMethod>};

// Pixels 2k and 2k + 1 from the even and odd column planes.
MIRELVA_TARGET_CLONES void Interleave(const std::array<std::vector<std::uint16_t>, 6>& planes,
                                      std::size_t pairs, std::uint16_t* __restrict out) {
  const std::uint16_t* __restrict r0 = planes[0].data();
  const std::uint16_t* __restrict g0 = planes[1].data();
  const std::uint16_t* __restrict b0 = planes[2].data();
  const std::uint16_t* __restrict r1 = planes[3].data();
  const std::uint16_t* __restrict g1 = planes[4].data();
  const std::uint16_t* __restrict b1 = planes[5].data();
  for (std::size_t k = 0; k < pairs; ++k) {
    out[6 * k + 0] = r0[k];
    out[6 * k + 1] = g0[k];
    out[6 * k + 2] = b0[k];
    out[6 * k + 3] = r1[k];
    out[6 * k + 4] = g1[k];
    out[6 * k + 5] = b1[k];
  }
}

using U16x8 = std::uint16_t __attribute__((vector_size(16)));

// Each cell as two pixels of red, the greens' mean rounded down and blue,
// four cells (48 bytes) in three stores of shuffled lanes.
MIRELVA_TARGET_CLONES void PaintCells(const BayerCell* __restrict cells, std::size_t count,
                                      std::uint16_t* __restrict out) {
  // The mean without a 17-bit sum: lanes R and B meet themselves.
  const auto means = [](U16x8 v) {
    const U16x8 partner = __builtin_shufflevector(v, v, 0, 2, 1, 3, 4, 6, 5, 7);
    return (v & partner) + ((v ^ partner) >> 1);
  };
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4, out += 24) {
    U16x8 first, second;
    std::memcpy(&first, cells + k, sizeof first);
    std::memcpy(&second, cells + k + 2, sizeof second);
    const U16x8 a = means(first), b = means(second);
    // Cell c's red, green and blue are lanes 4c, 4c + 1 and 4c + 3 of a|b.
    const U16x8 out0 = __builtin_shufflevector(a, b, 0, 1, 3, 0, 1, 3, 4, 5);
    const U16x8 out1 = __builtin_shufflevector(a, b, 7, 4, 5, 7, 8, 9, 11, 8);
    const U16x8 out2 = __builtin_shufflevector(a, b, 9, 11, 12, 13, 15, 12, 13, 15);
    std::memcpy(out, &out0, sizeof out0);
    std::memcpy(out + 8, &out1, sizeof out1);
    std::memcpy(out + 16, &out2, sizeof out2);
  }
  for (; k < count; ++k, out += 6) {
    const auto green = static_cast<std::uint16_t>((std::uint32_t{cells[k].Gr} + cells[k].Gb) >> 1);
    out[0] = out[3] = cells[k].R;
    out[1] = out[4] = green;
    out[2] = out[5] = cells[k].B;
  }
}

}  // namespace

ColourRows::ColourRows(Array2DRef<const BayerCell> cells, const CfaOrder& order, std::size_t width,
                       Demosaic method)
    : ColourRows(cells, nullptr, order, width, method) {}

ColourRows::ColourRows(CellRows& cells, const CfaOrder& order, std::size_t width, Demosaic method)
    : ColourRows({}, &cells, order, width, method) {}

ColourRows::ColourRows(Array2DRef<const BayerCell> image, CellRows* cells, const CfaOrder& order,
                       std::size_t width, Demosaic method)
    : image_(image),
      cells_(cells ? *cells : image_),
      order_(order),
      width_(std::min(width, 2 * std::size_t{cells_.width()})),
      pairs_((width_ + 1) / 2),
      method_(method),
      out_(6 * pairs_) {
  if (method_ == Demosaic::kCells) return;
  for (MosaicRow& row : mosaic_) {
    row.even.resize(pairs_ + 2);
    row.odd.resize(pairs_ + 2);
  }
  for (std::vector<std::uint16_t>& plane : planes_)
    plane.resize(pairs_);
}

const ColourRows::MosaicRow& ColourRows::Mosaic(std::ptrdiff_t y) {
  y = Reflect(y, static_cast<std::ptrdiff_t>(height()));
  MosaicRow& row = mosaic_[static_cast<std::size_t>(y) % mosaic_.size()];
  if (row.y == y) return row;
  row.y = y;
  const auto* samples = reinterpret_cast<const std::uint16_t*>(cells_.Row(y / 2));
  const std::size_t top = 2 * (y % 2);
  const std::size_t evenField = order_.at[top], oddField = order_.at[top + 1];
  const auto width = static_cast<std::ptrdiff_t>(width_);
  // Column 2j - 2 is cell j - 1's even sample, 2j - 1 its odd one; columns
  // outside the image are mirrored in.
  const std::size_t inside = width_ / 2;  // cells with both columns inside
  for (std::size_t j = 1; j <= inside; ++j) {
    row.even[j] = samples[4 * (j - 1) + evenField];
    row.odd[j] = samples[4 * (j - 1) + oddField];
  }
  const auto mirrored = [&](std::ptrdiff_t x) {
    const auto column = static_cast<std::size_t>(Reflect(x, width));
    return samples[4 * (column / 2) + (column % 2 == 0 ? evenField : oddField)];
  };
  row.even[0] = mirrored(-2);
  row.odd[0] = mirrored(-1);
  for (std::size_t j = inside + 1; j < pairs_ + 2; ++j) {
    row.even[j] = mirrored(2 * static_cast<std::ptrdiff_t>(j) - 2);
    row.odd[j] = mirrored(2 * static_cast<std::ptrdiff_t>(j) - 1);
  }
  return row;
}

const std::uint16_t* ColourRows::Row(std::size_t y) {
  if (width_ == 0) return out_.data();  // a row of no pixels
  if (method_ == Demosaic::kCells) {
    // Both pixel rows of a cell row are the same.
    if (paintedCellRow_ != y / 2) {
      PaintCells(cells_.Row(y / 2), pairs_, out_.data());
      paintedCellRow_ = y / 2;
    }
    return out_.data();
  }
  const auto centre = static_cast<std::ptrdiff_t>(y);
  const MosaicRow* rows[5];
  for (std::ptrdiff_t r = 0; r < 5; ++r)
    rows[r] = &Mosaic(centre + r - 2);
  const std::size_t top = 2 * (y % 2);
  const auto& interpolators = method_ == Demosaic::kBilinear ? kInterpolators<Demosaic::kBilinear>
                                                             : kInterpolators<Demosaic::kMhc>;
  for (std::size_t parity = 0; parity < 2; ++parity) {
    Neighbours at;
    for (std::size_t r = 0; r < 5; ++r) {
      at.same[r] = (parity == 0 ? rows[r]->even : rows[r]->odd).data();
      // Even columns' neighbours are odd columns 2k - 1 and 2k + 1, at [k]
      // and [k + 1]; odd columns' are even columns 2k and 2k + 2, one on.
      at.other[r] = parity == 0 ? rows[r]->odd.data() : rows[r]->even.data() + 1;
    }
    interpolators[order_.at[top + parity]](at, pairs_, planes_[3 * parity].data(),
                                           planes_[3 * parity + 1].data(),
                                           planes_[3 * parity + 2].data());
  }
  Interleave(planes_, pairs_, out_.data());
  return out_.data();
}

}  // namespace mirelva
