// Amounts that are not whole numbers, as options take them: an exposure
// time with its unit and a count of photons.
#pragma once

#include <string_view>

#include "core/result.h"

namespace mirelva {

// A decimal number of at least 0 and nothing else ("1500", "0.25", "1e4"),
// or why `text` is none, in words that follow "--name: ".
Result<double> ParseAmount(std::string_view text);

// A time in ns from a decimal number and its unit, s, ms, us or ns ("10ms",
// "250 us"); a number alone is ns, as a descriptor's exposure times are.
Result<double> ParseTimeNs(std::string_view text);

}  // namespace mirelva
