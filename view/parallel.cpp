#include "view/parallel.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace mirelva {
namespace {

constexpr unsigned kMaxStripes = 2;
std::atomic<unsigned> requested{0};

}  // namespace

unsigned StripeCount() {
  const unsigned count = requested.load(std::memory_order_relaxed);
  if (count != 0) return std::min(count, kMaxStripes);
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
  if (stripes == 1) {
    work(0, count, 0);
    return;
  }
  std::vector<std::thread> others;
  std::size_t started = 1;
  try {
    for (; started < stripes; ++started)
      others.emplace_back(work, count * started / stripes, count * (started + 1) / stripes,
                          static_cast<unsigned>(started));
  } catch (const std::system_error&) {
    // No thread to be had: the caller does the rest itself.
  }
  work(0, count / stripes, 0);
  for (std::size_t s = started; s < stripes; ++s)
    work(count * s / stripes, count * (s + 1) / stripes, static_cast<unsigned>(s));
  for (std::thread& other : others)
    other.join();
}

}  // namespace mirelva
