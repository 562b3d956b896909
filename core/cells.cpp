#include "core/cells.h"

#include <algorithm>
#include <array>

namespace mirelva {
namespace {

// Everything a cell row needs, resolved once per file.
class CellRecipe {
 public:
  CellRecipe(const CfaOrder& order, const RawSettings& settings, const GammaTable& table)
      : order_(order), offset_(settings.obOffset), table_(IsIdentity(table) ? nullptr : &table) {
    const std::array<std::uint32_t, 4> byChannel = {settings.gainR, settings.gainG,
                                                    settings.gainG, settings.gainB};
    for (int p = 0; p < 4; ++p) gain_[p] = byChannel[order.at[p]];
  }

  // Builds one row of cells from the plane rows 2cy (top) and 2cy + 1.
  void BuildRow(const std::uint16_t* top, const std::uint16_t* bottom, std::size_t cellWidth,
                BayerCell* out) const {
    if (table_) {
      BuildRowWith<true>(top, bottom, cellWidth, out);
    } else {
      BuildRowWith<false>(top, bottom, cellWidth, out);
    }
  }

 private:
  template <bool kLookUp>
  void BuildRowWith(const std::uint16_t* top, const std::uint16_t* bottom, std::size_t cellWidth,
                    BayerCell* out) const {
    for (std::size_t cx = 0; cx < cellWidth; ++cx) {
      const std::array<std::uint16_t, 4> block = {top[2 * cx], top[2 * cx + 1], bottom[2 * cx],
                                                  bottom[2 * cx + 1]};
      std::array<std::uint16_t, 4> channels;
      for (int p = 0; p < 4; ++p) {
        // Offset first, wrapping modulo 65536; then the gain, saturating;
        // then the curve.
        const std::uint32_t shifted = static_cast<std::uint16_t>(block[p] + offset_);
        std::uint32_t v = std::min<std::uint32_t>((shifted * gain_[p]) >> 8, 65535);
        if constexpr (kLookUp) v = table_->entries[v];
        channels[order_.at[p]] = static_cast<std::uint16_t>(v);
      }
      out[cx] = {channels[kR], channels[kGr], channels[kGb], channels[kB]};
    }
  }

  const CfaOrder& order_;
  std::uint16_t offset_;
  std::array<std::uint32_t, 4> gain_;  // by block position
  const GammaTable* table_;            // null for the identity curve
};

Result<const CfaOrder*> FindOrder(CfaPattern cfa) {
  if (const CfaOrder* order = FindCfaOrder(cfa)) return order;
  if (cfa == CfaPattern::kNone) return Error{"no Bayer order selected"};
  return Error{"unknown Bayer order code " + std::to_string(static_cast<unsigned>(cfa))};
}

}  // namespace

Result<CellImage> AllocateCellImage(std::uint16_t cellWidth, std::uint16_t cellHeight) {
  Result<LargeBuffer<BayerCell>> cells =
      LargeBuffer<BayerCell>::Allocate(std::size_t{cellWidth} * cellHeight);
  if (!cells) return cells.error();
  CellImage image;
  image.cells = std::move(cells.value());
  image.cellWidth = cellWidth;
  image.cellHeight = cellHeight;
  return image;
}

Result<CellImage> BuildCellImage(SamplePlane plane, const RawSettings& settings,
                                 const GammaTable& table) {
  Result<const CfaOrder*> order = FindOrder(settings.cfa);
  if (!order) return order.error();
  Result<CellImage> image = AllocateCellImage(plane.planeWidth / 2, plane.planeHeight / 2);
  if (!image) return image.error();

  const CellRecipe recipe(*order.value(), settings, table);
  const Array2DRef<const std::uint16_t> samples = plane.View();
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  for (std::size_t cy = 0; cy < cells.height; ++cy)
    recipe.BuildRow(samples.Row(2 * cy), samples.Row(2 * cy + 1), cells.width, cells.Row(cy));
  plane.samples.Release();
  return image;
}

Result<CellImage> DecodeRawFile(const RawSettings& settings, const GammaTable& table,
                                std::string* warning) {
  Result<const CfaOrder*> order = FindOrder(settings.cfa);
  if (!order) return order.error();
  Result<RawRowReader> reader = RawRowReader::Open(settings);
  if (!reader) return reader.error();
  RawRowReader& rows = reader.value();

  Result<CellImage> image = AllocateCellImage(rows.planeWidth() / 2, rows.height() / 2);
  if (!image) return image.error();
  Result<LargeBuffer<std::uint16_t>> pair =
      LargeBuffer<std::uint16_t>::Allocate(2 * std::size_t{rows.planeWidth()});
  if (!pair) return pair.error();

  const CellRecipe recipe(*order.value(), settings, table);
  std::uint16_t* top = pair.value().data();
  std::uint16_t* bottom = top + rows.planeWidth();
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  for (std::size_t cy = 0; cy < cells.height; ++cy) {
    rows.ReadRow(top);
    rows.ReadRow(bottom);
    recipe.BuildRow(top, bottom, cells.width, cells.Row(cy));
  }
  Status finished = rows.Finish(warning);
  if (!finished) return finished.error();
  return image;
}

}  // namespace mirelva
