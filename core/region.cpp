/*
 * Parses the four comma-separated numbers of a rectangle in one pass, refusing text with anything
 * else around or between them.
 */
#include "core/region.h"

#include <array>
#include <charconv>
#include <string>

namespace mirelva {

Result<Region> ParseRegion(std::string_view text) {
  std::array<std::size_t, 4> numbers{};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  bool ok = true;
  for (std::size_t i = 0; i < numbers.size() && ok; ++i) {
    if (i > 0) ok = at != end && *at++ == ',';
    // Takes digits only, so a sign or a space fails, as does a number too large for std::size_t.
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    ok = ok && error == std::errc() && next != at;
    at = next;
  }
  if (!ok || at != end || numbers[2] == 0 || numbers[3] == 0)
    return Error{"region \"" + std::string(text) +
                 "\" is not X,Y,W,H: four whole numbers, width and height above 0"};
  return Region{numbers[0], numbers[1], numbers[2], numbers[3]};
}

}  // namespace mirelva
