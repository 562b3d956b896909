/*
 * Counts how often each raw value occurs at each position of the 2x2 block, then carries those
 * counts through the processing table into counts by channel. The first step is the only one that
 * visits the plane, in stripes; the second needs just the counts, so new gains or a new curve can
 * reuse them.
 */
#include "view/value_counts.h"

#include "output/channels.h"
#include "view/parallel.h"

namespace mirelva {

ValueCounts CountByPosition(Array2DRef<const std::uint16_t> plane, const Region& region) {
  assert(region.x + region.width <= plane.width && region.y + region.height <= plane.height);
  // Each stripe counts into tables of its own, added up at the end.
  std::vector<ValueCounts> stripes(StripesFor(region.height, 64));
  ForEachStripe(region.height, 64, [&](std::size_t begin, std::size_t end, unsigned stripe) {
    ValueCounts& counts = stripes[stripe];
    for (std::size_t r = begin; r < end; ++r) {
      const std::size_t y = region.y + r;
      const std::uint16_t* row = plane.Row(y);
      // Even and odd columns of a row hold two positions of the block.
      std::uint32_t* even = counts[(y & 1) * 2 + (region.x & 1)].data();
      // Even and odd count from the region's left edge: at region.x 3 on row 2, `even` is table 1
      // and `odd` table 0.
      std::uint32_t* odd = counts[(y & 1) * 2 + ((region.x + 1) & 1)].data();
      std::size_t x = region.x;
      const std::size_t stop = region.x + region.width;
      for (; x + 1 < stop; x += 2) {
        ++even[row[x]];
        ++odd[row[x + 1]];
      }
      if (x < stop) ++even[row[x]];
    }
  });
  ValueCounts& total = stripes[0];
  for (std::size_t s = 1; s < stripes.size(); ++s)
    for (std::size_t i = 0; i < total.counts.size(); ++i)
      total.counts[i] += stripes[s].counts[i];
  // `total` is a reference, so without the move its tables would be copied.
  return std::move(total);
}

ValueCounts CountByChannel(const ValueCounts& byPosition, const CfaOrder& order,
                           const BayerCell* table, std::uint16_t clipLevel) {
  ValueCounts byChannel;
  byChannel.clipLevel = clipLevel;
  for (unsigned p = 0; p < 4; ++p) {
    const Channel channel = order.at[p];
    const auto from = byPosition[p];
    const auto to = byChannel[channel];
    for (std::size_t v = 0; v < kValues; ++v) {
      if (from[v] == 0) continue;
      // Added, not assigned, as several raw values may share one processed value.
      to[Sample(table[v], channel)] += from[v];
      if (v >= clipLevel) byChannel.clipped[channel] += from[v];
    }
  }
  return byChannel;
}

}  // namespace mirelva
