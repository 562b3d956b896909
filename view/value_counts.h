// How often each 16-bit value occurs, four tables side by side: by position
// in the 2x2 block for raw samples, or by channel for processed ones.
//
// Offset, gains and curve act on each sample alone, so the counts of the
// processed channels follow from the raw counts by the processing table,
// without visiting the plane again.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/array2d.h"
#include "core/cells.h"
#include "core/formats.h"
#include "core/region.h"

namespace mirelva {

inline constexpr std::size_t kValues = 65536;

struct ValueCounts {
  std::vector<std::uint32_t> counts = std::vector<std::uint32_t>(4 * kValues);
  // Of each channel's samples, those whose raw value was at or above
  // `clipLevel` (16-bit, as the plane holds it). A photosite is clipped by
  // what the sensor recorded: an offset or a gain below 1 carries it off the
  // top, a gain above 1 lifts unclipped ones to it. Filled by CountByChannel.
  std::array<std::uint64_t, 4> clipped{};
  std::uint16_t clipLevel = 0xFFFF;

  std::span<std::uint32_t, kValues> operator[](unsigned table) {
    return std::span<std::uint32_t, kValues>(counts.data() + table * kValues, kValues);
  }
  std::span<const std::uint32_t, kValues> operator[](unsigned table) const {
    return std::span<const std::uint32_t, kValues>(counts.data() + table * kValues, kValues);
  }
};

// Counts the samples of `region` of the plane by their position in the 2x2
// block (0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right), position
// taken from the plane's own coordinates. The region must lie inside.
ValueCounts CountByPosition(Array2DRef<const std::uint16_t> plane, const Region& region);

// The raw samples at or above this value count as clipped: the largest
// sample of `bits` bits, left-justified as the plane holds it.
constexpr std::uint16_t ClipLevel(unsigned bits) {
  return static_cast<std::uint16_t>(0xFFFFu << (16 - bits));
}

// The counts of the processed channels: a sample v at position p counts as
// the value `table[v]` holds for channel order.at[p], and as clipped in that
// channel when v is at or above `clipLevel`.
ValueCounts CountByChannel(const ValueCounts& byPosition, const CfaOrder& order,
                           const BayerCell* table, std::uint16_t clipLevel);

}  // namespace mirelva
