#include "core/side_by_side.h"

#include <system_error>
#include <thread>
#include <vector>

namespace mirelva {

void RunSideBySide(std::size_t count, const std::function<void(std::size_t)>& part) {
  if (count == 0) return;
  // Joined on the way out, also when part(0) throws.
  std::vector<std::jthread> others;
  std::size_t started = 1;
  try {
    for (; started < count; ++started)
      others.emplace_back(std::cref(part), started);
  } catch (const std::system_error&) {
    // No thread to be had: the calling thread runs the rest as well.
  }
  part(0);
  for (std::size_t i = started; i < count; ++i)
    part(i);
}

}  // namespace mirelva
