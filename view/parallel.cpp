/*
 * Cuts a loop into at most two consecutive ranges and runs them through RunSideBySide, their
 * number taken from the hardware unless SetStripeCount stored another.
 */
#include "view/parallel.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/side_by_side.h"

namespace mirelva {
namespace {

constexpr unsigned kMaxStripes = 2;
std::atomic<unsigned> requested{0};

}  // namespace

unsigned StripeCount() {
  const unsigned count = requested.load(std::memory_order_relaxed);
  if (count != 0) return std::min(count, kMaxStripes);
  // hardware_concurrency() may return 0 when the number is unknown.
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxStripes);
}

void SetStripeCount(unsigned count) {
  requested.store(count, std::memory_order_relaxed);
}

std::size_t StripesFor(std::size_t count, std::size_t minimum) {
  return std::clamp<std::size_t>(count / std::max<std::size_t>(minimum, 1), 1, StripeCount());
}

void ForEachStripe(std::size_t count, std::size_t minimum,
                   const std::function<void(std::size_t, std::size_t, unsigned)>& work) {
  const std::size_t stripes = StripesFor(count, minimum);
  RunSideBySide(stripes, [&](std::size_t s) {
    // Neighbours share a bound, so nothing is skipped or repeated: 5 items in two stripes give [0,
    // 2) and [2, 5).
    work(count * s / stripes, count * (s + 1) / stripes, static_cast<unsigned>(s));
  });
}

}  // namespace mirelva
