#include "core/decode.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/raw_reader.h"
#include "core/setting_limits.h"
#include "core/side_by_side.h"

namespace mirelva {
namespace {

// Below this many samples a band decodes in less time than a thread takes
// to start and its reader takes to fill its first window.
constexpr std::size_t kMinBandSamples = std::size_t{1} << 21;

// Makes cell rows [firstCell, endCell) of `cells` from the reader of their
// plane rows.
Status DecodeBand(RawRowReader& rows, const CellRowBuilder& builder,
                  const Array2DRef<BayerCell>& cells, std::uint16_t firstCell,
                  std::uint16_t endCell, std::string* warning) {
  Result<Buffer<std::uint16_t>> pair =
      Buffer<std::uint16_t>::Allocate(2 * std::size_t{rows.planeWidth()});
  if (!pair) return pair.error();
  std::uint16_t* top = pair.value().data();
  std::uint16_t* bottom = top + rows.planeWidth();
  for (std::size_t cy = firstCell; cy < endCell; ++cy) {
    rows.ReadRow(top);
    rows.ReadRow(bottom);
    builder.BuildRow(top, bottom, cells.width, cells.Row(cy));
  }
  return rows.Finish(warning);
}

Result<RawRowReader> OpenBand(const RawSettings& settings, std::uint16_t firstCell,
                              std::uint16_t endCell) {
  return RawRowReader::Open(settings, static_cast<std::uint16_t>(2 * firstCell),
                            static_cast<std::uint16_t>(2 * endCell));
}

}  // namespace

Result<const CfaOrder*> DecodableOrder(const RawSettings& settings) {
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
  return order;
}

Result<CellImage> DecodeRawFile(const RawSettings& settings, const GammaTable& table,
                                std::string* warning, int bands) {
  Result<const CfaOrder*> order = DecodableOrder(settings);
  if (!order) return order.error();
  const std::uint16_t cellHeight = settings.height / 2;
  const std::size_t count = std::clamp<std::size_t>(bands, 1, cellHeight);
  auto bandStart = [&](std::size_t band) {
    return static_cast<std::uint16_t>(cellHeight * band / count);
  };
  // The first band's reader checks the settings and the file before any
  // image is allocated.
  Result<RawRowReader> first = OpenBand(settings, 0, bandStart(1));
  if (!first) return first.error();
  Result<CellImage> image = AllocateCellImage(first.value().planeWidth() / 2, cellHeight);
  if (!image) return image.error();
  const Array2DRef<BayerCell> cells = image.value().MutableView();
  const CellRowBuilder builder(*order.value(), settings, table);

  // Every band reads the same file, so the first band's warning speaks for
  // all; an error in any band fails the file.
  std::vector<Status> statuses(count, Ok());
  auto decodeBand = [&](std::size_t band) {
    Result<RawRowReader> rows = OpenBand(settings, bandStart(band), bandStart(band + 1));
    statuses[band] = rows ? DecodeBand(rows.value(), builder, cells, bandStart(band),
                                       bandStart(band + 1), nullptr)
                          : Status(rows.error());
  };
  RunSideBySide(count, [&](std::size_t band) {
    if (band == 0) {
      statuses[0] = DecodeBand(first.value(), builder, cells, 0, bandStart(1), warning);
    } else {
      decodeBand(band);
    }
  });
  for (Status& status : statuses) {
    if (!status) return status.error();
  }
  return image;
}

int DecodeBands(const RawSettings& settings, int threads) {
  const std::size_t samples = std::size_t{settings.width} * settings.height;
  const std::size_t worth = std::max<std::size_t>(1, samples / kMinBandSamples);
  return static_cast<int>(std::clamp<std::size_t>(worth, 1, std::max(threads, 1)));
}

}  // namespace mirelva
