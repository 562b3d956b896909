// What no single option's value shows, checked once every value is read:
// options the command refuses, and values that only go together with
// others (a layout and its width, levels and the depth, a pattern and what
// its command makes, windows and the grid).
#pragma once

#include <optional>
#include <span>

#include "core/options.h"
#include "core/run_options.h"

namespace mirelva {

// The first fault of `options` as filled from `given`, or none.
std::optional<OptionError> CheckTogether(const RunOptions& options,
                                         std::span<const GivenOption> given);

}  // namespace mirelva
