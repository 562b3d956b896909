// Image-wide loops split into stripes, one per core.
//
// Invariants: every stripe writes only what belongs to its own range (or to
// its own stripe index); the stripes are the parts of RunSideBySide
// (core/side_by_side.h), so the caller's thread runs the first stripe itself
// and all have ended before the call returns.
#pragma once

#include <cstddef>
#include <functional>

namespace mirelva {

// Stripes a loop is split into: one per core, at most two. Benchmarks set 1
// to measure the plain path beside the split one; 0 goes back to one per
// core.
unsigned StripeCount();
void SetStripeCount(unsigned count);

// Stripes ForEachStripe cuts a loop of `count` into.
std::size_t StripesFor(std::size_t count, std::size_t minimum);

// Calls work(begin, end, stripe) over [0, count) cut into consecutive ranges.
// A loop shorter than `minimum` per stripe is not split.
void ForEachStripe(std::size_t count, std::size_t minimum,
                   const std::function<void(std::size_t, std::size_t, unsigned)>& work);

}  // namespace mirelva
