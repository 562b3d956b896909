#include "core/cell_rows.h"

#include <algorithm>
#include <cassert>
#include <system_error>
#include <utility>

#include "core/decode.h"

namespace mirelva {
namespace {

// Rows before the newest band that stay available.
constexpr std::size_t kKeptRows = 2;

}  // namespace

Result<DecodedCellRows> DecodedCellRows::Open(const RawSettings& settings, const GammaTable& table,
                                              std::size_t bandRows, int threads) {
  Result<const CfaOrder*> order = DecodableOrder(settings);
  if (!order) return order.error();
  const auto cellHeight = static_cast<std::uint16_t>(settings.height / 2);
  // An odd last plane row belongs to no cell and is not read.
  Result<RawRowReader> reader =
      RawRowReader::Open(settings, 0, static_cast<std::uint16_t>(2 * cellHeight));
  if (!reader) return reader.error();
  bandRows = std::clamp<std::size_t>(bandRows, 1, std::max<std::size_t>(cellHeight, 1));
  // A file of one band has nothing to decode ahead of its output.
  const bool ahead = threads >= 2 && cellHeight > bandRows;
  DecodedCellRows rows(std::move(reader.value()), *order.value(), settings, table, bandRows, ahead);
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
                                 std::size_t bandRows, bool ahead)
    : reader_(std::move(reader)),
      builder_(order, settings, table),
      width_(static_cast<std::uint16_t>(reader_.planeWidth() / 2)),
      height_(static_cast<std::uint16_t>(settings.height / 2)),
      bandRows_(bandRows),
      slots_((ahead ? 2 * bandRows : bandRows) + kKeptRows),
      ahead_(ahead ? std::make_unique<Ahead>() : nullptr) {}

DecodedCellRows::~DecodedCellRows() {
  StopDecoding();
}

void DecodedCellRows::MakeBand(std::size_t first) {
  std::uint16_t* top = pair_.data();
  std::uint16_t* bottom = top + reader_.planeWidth();
  const std::size_t end = std::min<std::size_t>(first + bandRows_, height_);
  for (std::size_t cy = first; cy < end; ++cy) {
    reader_.ReadRow(top);
    reader_.ReadRow(bottom);
    builder_.BuildRow(top, bottom, width_, ring_.data() + cy % slots_ * width_);
  }
}

// The decoding thread makes each band once the output has been shown the
// one before it. The band it makes takes the slots of rows that lie more
// than a band and the kept rows behind the rows shown, which the output no
// longer reads.
void DecodedCellRows::DecodeAhead() {
  Ahead& a = *ahead_;
  for (std::size_t first = 0; first < height_; first += bandRows_) {
    {
      std::unique_lock lock(a.mutex);
      a.changed.wait(lock, [&] { return a.stop || first <= a.shown; });
      if (a.stop) return;
    }
    MakeBand(first);
    {
      const std::lock_guard lock(a.mutex);
      a.made = std::min<std::size_t>(first + bandRows_, height_);
    }
    a.changed.notify_all();
  }
}

// Shows the output every row before `end`, a band end.
void DecodedCellRows::Show(std::size_t end) {
  if (!ahead_) {
    for (; shown_ < end; shown_ = std::min<std::size_t>(shown_ + bandRows_, height_))
      MakeBand(shown_);
    return;
  }
  Ahead& a = *ahead_;
  // Started at the first row asked for, when the object has found its place.
  if (!a.thread.joinable()) {
    try {
      a.thread = std::thread([this] { DecodeAhead(); });
    } catch (const std::system_error&) {
      // No thread to be had: the rows are made here, as with one thread.
      ahead_.reset();
      Show(end);
      return;
    }
  }
  std::unique_lock lock(a.mutex);
  a.shown = end;
  a.changed.notify_all();
  a.changed.wait(lock, [&] { return a.made >= end; });
  shown_ = end;
}

void DecodedCellRows::StopDecoding() {
  if (!ahead_ || !ahead_->thread.joinable()) return;
  {
    const std::lock_guard lock(ahead_->mutex);
    ahead_->stop = true;
  }
  ahead_->changed.notify_all();
  ahead_->thread.join();
}

const BayerCell* DecodedCellRows::Row(std::size_t cy) {
  assert(cy < height_);
  if (cy >= shown_) Show(std::min<std::size_t>((cy / bandRows_ + 1) * bandRows_, height_));
  // Rows further back than the ring holds have been made over.
  assert(cy + slots_ >= shown_);
  return ring_.data() + cy % slots_ * width_;
}

Status DecodedCellRows::Finish() {
  if (shown_ < height_) Show(height_);
  StopDecoding();
  return reader_.Finish(&warning_);
}

}  // namespace mirelva
