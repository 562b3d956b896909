/*
 * Decodes a file front to back, a band at a time, into a ring of rows that later bands overwrite.
 * Open checks the settings, opens the file and sizes the ring; Row makes bands until the wanted
 * row exists and returns a pointer into the ring. Finish makes the rows left over before it asks
 * the reader how the reading went.
 */
#include "core/plane_rows.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "core/pattern_plane.h"

namespace mirelva {

Result<DecodedPlaneRows> DecodedPlaneRows::Open(const RawSettings& settings,
                                                const GammaTable& table, std::size_t reach,
                                                std::size_t bandRows) {
  Result<Pattern> pattern = DecodablePattern(settings);
  if (!pattern) return pattern.error();
  Result<RawRowReader> reader = RawRowReader::Open(settings);
  if (!reader) return reader.error();
  const std::size_t height = reader.value().height();
  // At least 1, since an empty band would never move `made_` and Row would loop without end.
  bandRows = std::clamp<std::size_t>(bandRows, 1, std::max<std::size_t>(height, 1));
  // In a tall file, bands of 16 with a reach of 4 take 20 slots: rows 12 to 31 once the second
  // band is made.
  const std::size_t slots = std::min(bandRows + reach, std::max<std::size_t>(height, 1));
  DecodedPlaneRows rows(std::move(reader.value()), pattern.value(), settings, table, slots,
                        bandRows);
  Result<Buffer<std::uint16_t>> ring =
      Buffer<std::uint16_t>::Allocate(slots * std::size_t{rows.reader_.planeWidth()});
  if (!ring) return ring.error();
  rows.ring_ = std::move(ring.value());
  return rows;
}

// Keeps a reference to `table`, which must outlive the object.
DecodedPlaneRows::DecodedPlaneRows(RawRowReader reader, const Pattern& pattern,
                                   const RawSettings& settings, const GammaTable& table,
                                   std::size_t slots, std::size_t bandRows)
    : reader_(std::move(reader)),
      pattern_(pattern),
      settings_(settings),
      table_(table),
      slots_(slots),
      bandRows_(bandRows) {}

void DecodedPlaneRows::MakeBand() {
  const std::size_t width = reader_.planeWidth();
  const std::size_t end = std::min<std::size_t>(made_ + bandRows_, height());
  for (; made_ < end; ++made_) {
    std::uint16_t* row = ring_.data() + made_ % slots_ * width;
    reader_.ReadRow(row);
    // `made_` gives this one-row plane its place in the tile; without it each row would take the
    // gains of tile row 0.
    ProcessPlane({row, width, 1}, pattern_, settings_, table_, made_);
  }
}

const std::uint16_t* DecodedPlaneRows::Row(std::size_t y) {
  assert(y < height());
  while (y >= made_)
    MakeBand();
  // Rows further back than the ring holds have been made over.
  assert(y + slots_ >= made_);
  return ring_.data() + y % slots_ * std::size_t{reader_.planeWidth()};
}

Status DecodedPlaneRows::Finish() {
  while (made_ < height())
    MakeBand();
  return reader_.Finish(&warning_);
}

}  // namespace mirelva
