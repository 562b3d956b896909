#include "core/cell_rows.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "core/decode.h"

namespace mirelva {
namespace {

// Rows before the newest band that stay available.
constexpr std::size_t kKeptRows = 2;

}  // namespace

Result<DecodedCellRows> DecodedCellRows::Open(const RawSettings& settings, const GammaTable& table,
                                              std::size_t bandRows) {
  Result<const CfaOrder*> order = DecodableOrder(settings);
  if (!order) return order.error();
  const auto cellHeight = static_cast<std::uint16_t>(settings.height / 2);
  // An odd last plane row belongs to no cell and is not read.
  Result<RawRowReader> reader =
      RawRowReader::Open(settings, 0, static_cast<std::uint16_t>(2 * cellHeight));
  if (!reader) return reader.error();
  DecodedCellRows rows(std::move(reader.value()), *order.value(), settings, table,
                       std::clamp<std::size_t>(bandRows, 1, std::max<std::size_t>(cellHeight, 1)));
  Result<Buffer<std::uint16_t>> pair =
      Buffer<std::uint16_t>::Allocate(2 * std::size_t{rows.reader_.planeWidth()});
  if (!pair) return pair.error();
  rows.pair_ = std::move(pair.value());
  Result<Buffer<BayerCell>> ring = Buffer<BayerCell>::Allocate(rows.slots_ * rows.width_);
  if (!ring) return ring.error();
  rows.ring_ = std::move(ring.value());
  return rows;
}

DecodedCellRows::DecodedCellRows(RawRowReader reader, const CfaOrder& order,
                                 const RawSettings& settings, const GammaTable& table,
                                 std::size_t bandRows)
    : reader_(std::move(reader)),
      builder_(order, settings, table),
      width_(static_cast<std::uint16_t>(reader_.planeWidth() / 2)),
      height_(static_cast<std::uint16_t>(settings.height / 2)),
      bandRows_(bandRows),
      slots_(bandRows + kKeptRows) {}

void DecodedCellRows::MakeBand() {
  std::uint16_t* top = pair_.data();
  std::uint16_t* bottom = top + reader_.planeWidth();
  const std::size_t end = std::min<std::size_t>(made_ + bandRows_, height_);
  for (; made_ < end; ++made_) {
    reader_.ReadRow(top);
    reader_.ReadRow(bottom);
    builder_.BuildRow(top, bottom, width_, ring_.data() + made_ % slots_ * width_);
  }
}

const BayerCell* DecodedCellRows::Row(std::size_t cy) {
  assert(cy < height_);
  while (cy >= made_)
    MakeBand();
  // Rows further back than the ring holds have been made over.
  assert(cy + slots_ >= made_);
  return ring_.data() + cy % slots_ * width_;
}

Status DecodedCellRows::Finish() {
  while (made_ < height_)
    MakeBand();
  return reader_.Finish(&warning_);
}

}  // namespace mirelva
