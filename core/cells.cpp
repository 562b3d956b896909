#include "core/cells.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/target_clones.h"

namespace mirelva {
namespace {

// Offset, gain and curve on one plane row, whose even and odd columns hold
// different channels. Offset first, held to 0..65535 so that noise below
// the black level stays black and clipped highlights stay white; then the
// gain, saturating at 65535; then the curve.
MIRELVA_TARGET_CLONES void ScaleRow(const std::uint16_t* in, std::size_t count, std::int32_t offset,
                                    std::uint32_t evenGain, std::uint32_t oddGain,
                                    std::uint16_t* out) {
  const auto shift = [offset](std::uint16_t v) {
    return static_cast<std::uint32_t>(std::clamp<std::int32_t>(v + offset, 0, 65535));
  };
  for (std::size_t x = 0; x + 1 < count; x += 2) {
    const std::uint32_t even = shift(in[x]);
    const std::uint32_t odd = shift(in[x + 1]);
    out[x] = static_cast<std::uint16_t>(std::min<std::uint32_t>((even * evenGain) >> 8, 65535));
    out[x + 1] = static_cast<std::uint16_t>(std::min<std::uint32_t>((odd * oddGain) >> 8, 65535));
  }
}

void LookUpRow(const GammaTable& table, std::size_t count, std::uint16_t* row) {
  for (std::size_t x = 0; x < count; ++x)
    row[x] = table.entries[row[x]];
}

using U16x8 = std::uint16_t __attribute__((vector_size(16)));

// Where field `field` (R, Gr, Gb, B) of cell `cell` of a run of four cells
// lies in the samples of the run, the top row's eight at 0-7 and the bottom
// row's at 8-15.
constexpr int RunLane(std::size_t order, unsigned cell, unsigned field) {
  unsigned position = 0;  // 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
  for (unsigned p = 0; p < 4; ++p)
    if (kCfaOrders[order].at[p] == field) position = p;
  return static_cast<int>((position < 2 ? 0 : 8) + 2 * cell + (position & 1));
}

// Sorts the blocks of two processed rows into cells. The order is a
// compile-time index into the one table of Bayer orders, so a run of four
// cells is two shuffles of its samples.
template <std::size_t kOrder>
MIRELVA_TARGET_CLONES void SortRow(const std::uint16_t* top, const std::uint16_t* bottom,
                                   std::size_t cellWidth, BayerCell* out) {
  constexpr auto lane = [](unsigned cell, unsigned field) { return RunLane(kOrder, cell, field); };
  std::size_t cx = 0;
  for (; cx + 4 <= cellWidth; cx += 4) {
    U16x8 t, b;
    std::memcpy(&t, top + 2 * cx, sizeof t);
    std::memcpy(&b, bottom + 2 * cx, sizeof b);
    const U16x8 first =
        __builtin_shufflevector(t, b, lane(0, kR), lane(0, kGr), lane(0, kGb), lane(0, kB),
                                lane(1, kR), lane(1, kGr), lane(1, kGb), lane(1, kB));
    const U16x8 second =
        __builtin_shufflevector(t, b, lane(2, kR), lane(2, kGr), lane(2, kGb), lane(2, kB),
                                lane(3, kR), lane(3, kGr), lane(3, kGb), lane(3, kB));
    std::memcpy(out + cx, &first, sizeof first);
    std::memcpy(out + cx + 2, &second, sizeof second);
  }
  const auto take = [&](unsigned field, std::size_t c) {
    const int at = RunLane(kOrder, 0, field);
    return (at < 8 ? top : bottom)[2 * c + (at & 1)];
  };
  for (; cx < cellWidth; ++cx)
    out[cx] = {take(kR, cx), take(kGr, cx), take(kGb, cx), take(kB, cx)};
}

using RowSorter = CellRowBuilder::RowSorter;

template <std::size_t... kOrders>
constexpr std::array<RowSorter, sizeof...(kOrders)> MakeSorters(std::index_sequence<kOrders...>) {
  return {&SortRow<kOrders>...};
}

constexpr std::array<RowSorter, kCfaOrders.size()> kSorters =
    MakeSorters(std::make_index_sequence<kCfaOrders.size()>());

}  // namespace

CellRowBuilder::CellRowBuilder(const CfaOrder& order, const RawSettings& settings,
                               const GammaTable& table)
    : sort_(kSorters[&order - kCfaOrders.data()]),
      offset_(settings.obOffset),
      table_(IsIdentity(table) ? nullptr : &table) {
  const std::array<std::uint32_t, 4> byChannel = {
      DecodedGain(settings.gainR), DecodedGain(settings.gainG), DecodedGain(settings.gainG),
      DecodedGain(settings.gainB)};
  for (int p = 0; p < 4; ++p)
    gain_[p] = byChannel[order.at[p]];
  // With unity gains, no offset and the identity curve the samples pass
  // through unchanged, as they do in most conversions.
  passThrough_ = offset_ == 0 && table_ == nullptr &&
                 std::all_of(gain_.begin(), gain_.end(), [](auto g) { return g == 256; });
}

void CellRowBuilder::BuildRow(std::uint16_t* top, std::uint16_t* bottom, std::size_t cellWidth,
                              BayerCell* out) const {
  if (!passThrough_) {
    ScaleRow(top, 2 * cellWidth, offset_, gain_[0], gain_[1], top);
    ScaleRow(bottom, 2 * cellWidth, offset_, gain_[2], gain_[3], bottom);
    if (table_) {
      LookUpRow(*table_, 2 * cellWidth, top);
      LookUpRow(*table_, 2 * cellWidth, bottom);
    }
  }
  sort_(top, bottom, cellWidth, out);
}

Result<const CfaOrder*> RequireCfaOrder(CfaPattern cfa) {
  if (const CfaOrder* order = FindCfaOrder(cfa)) return order;
  if (cfa == CfaPattern::kNone) return Error{"no Bayer order selected"};
  if (cfa == CfaPattern::kTile) return Error{"the colour filter pattern is not a 2x2 Bayer order"};
  return Error{"unknown Bayer order code " + std::to_string(static_cast<unsigned>(cfa))};
}

Result<CellImage> AllocateCellImage(std::uint16_t cellWidth, std::uint16_t cellHeight) {
  Result<Buffer<BayerCell>> cells =
      Buffer<BayerCell>::Allocate(std::size_t{cellWidth} * cellHeight);
  if (!cells) return cells.error();
  CellImage image;
  image.cells = std::move(cells.value());
  image.cellWidth = cellWidth;
  image.cellHeight = cellHeight;
  return image;
}

Result<CellImage> BuildCellImage(SamplePlane plane, const RawSettings& settings,
                                 const GammaTable& table) {
  Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
  if (!order) return order.error();
  Result<CellImage> image = AllocateCellImage(plane.planeWidth / 2, plane.planeHeight / 2);
  if (!image) return image.error();

  const CellRowBuilder builder(*order.value(), settings, table);
  // The plane is ours to consume: its rows are processed in place.
  const Array2DRef<std::uint16_t> samples(plane.samples.data(), plane.planeWidth,
                                          plane.planeHeight);
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  for (std::size_t cy = 0; cy < cells.height; ++cy)
    builder.BuildRow(samples.Row(2 * cy), samples.Row(2 * cy + 1), cells.width, cells.Row(cy));
  plane.samples.Release();
  return image;
}

Result<CellImage> BuildCellImage(Array2DRef<const std::uint16_t> plane, const RawSettings& settings,
                                 const GammaTable& table) {
  Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
  if (!order) return order.error();
  if (plane.width / 2 > 0xFFFF || plane.height / 2 > 0xFFFF)
    return Error{"plane of " + std::to_string(plane.width) + "x" + std::to_string(plane.height) +
                 " samples is too large for a cell image"};
  Result<CellImage> image = AllocateCellImage(static_cast<std::uint16_t>(plane.width / 2),
                                              static_cast<std::uint16_t>(plane.height / 2));
  if (!image) return image.error();
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  Result<Buffer<std::uint16_t>> pair = Buffer<std::uint16_t>::Allocate(4 * cells.width);
  if (!pair) return pair.error();

  const CellRowBuilder builder(*order.value(), settings, table);
  // Each pair of rows is processed in place in a copy, the plane left alone.
  std::uint16_t* top = pair.value().data();
  std::uint16_t* bottom = top + 2 * cells.width;
  for (std::size_t cy = 0; cy < cells.height; ++cy) {
    std::memcpy(top, plane.Row(2 * cy), 2 * cells.width * sizeof *top);
    std::memcpy(bottom, plane.Row(2 * cy + 1), 2 * cells.width * sizeof *bottom);
    builder.BuildRow(top, bottom, cells.width, cells.Row(cy));
  }
  return image;
}

}  // namespace mirelva
