// How often each 16-bit value occurs, four tables side by side: by position
// in the 2x2 block for raw samples, or by channel for processed ones.
//
// Offset, gains and curve act on each sample alone, so the counts of the
// processed channels follow from the raw counts by the processing table,
// without visiting the plane again.
#pragma once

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

// The counts of the processed channels: a sample v at position p counts as
// the value `table[v]` holds for channel order.at[p].
ValueCounts CountByChannel(const ValueCounts& byPosition, const CfaOrder& order,
                           const BayerCell* table);

}  // namespace mirelva
