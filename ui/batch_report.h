// What the user is told after a batch command.
#pragma once

#include <string>
#include <vector>

#include "core/batch.h"

namespace mirelva {

// One line per failed row ("PATH: reason") under a count of the failures;
// empty when no row failed. Warnings alone are not worth a message.
std::string FailureReport(const std::vector<RowOutcome>& outcomes);

}  // namespace mirelva
