// What the user is told after a batch command.
#pragma once

#include <string>
#include <vector>

#include "core/batch.h"

namespace mirelva {

// One line per failed row ("PATH: reason") under a count of the failures,
// then the rows converted with a warning (a short or long file) under a
// heading of their own; empty when every row converted cleanly.
std::string FailureReport(const std::vector<RowOutcome>& outcomes);

}  // namespace mirelva
