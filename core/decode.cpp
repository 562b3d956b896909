#include "core/decode.h"

#include <string>
#include <utility>

#include "core/raw_reader.h"
#include "core/setting_limits.h"

namespace mirelva {

Result<CellImage> DecodeRawFile(const RawSettings& settings, const GammaTable& table,
                                std::string* warning) {
  Result<const CfaOrder*> order = RequireCfaOrder(settings.cfa);
  if (!order) return order.error();
  // Below one 2x2 cell the outputs would be images no viewer opens, and
  // would replace good ones of the same name.
  for (auto [name, size] :
       {std::pair{"width", settings.width}, std::pair{"height", settings.height}}) {
    if (size < setting::kMinGeometry)
      return Error{std::string(name) + " " + std::to_string(size) + " is below " +
                   std::to_string(setting::kMinGeometry) + ": no 2x2 cell fits"};
  }
  Result<RawRowReader> reader = RawRowReader::Open(settings);
  if (!reader) return reader.error();
  RawRowReader& rows = reader.value();

  Result<CellImage> image = AllocateCellImage(rows.planeWidth() / 2, rows.height() / 2);
  if (!image) return image.error();
  Result<Buffer<std::uint16_t>> pair =
      Buffer<std::uint16_t>::Allocate(2 * std::size_t{rows.planeWidth()});
  if (!pair) return pair.error();

  const CellRowBuilder builder(*order.value(), settings, table);
  std::uint16_t* top = pair.value().data();
  std::uint16_t* bottom = top + rows.planeWidth();
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  for (std::size_t cy = 0; cy < cells.height; ++cy) {
    rows.ReadRow(top);
    rows.ReadRow(bottom);
    builder.BuildRow(top, bottom, cells.width, cells.Row(cy));
  }
  Status finished = rows.Finish(warning);
  if (!finished) return finished.error();
  return image;
}

}  // namespace mirelva
