// A characterisation's figures as text a person reads and as the JSON object
// scripts read: {"channels": {"R": {KEY: value or null, ..., "notes": {KEY:
// why}, "defects": [...]}, ...}, "method": [...]}.
#pragma once

#include <string>

#include "analysis/emva_results.h"

namespace mirelva::commands {

std::string EmvaText(const emva::Results& results);

// One line, without the newline.
std::string EmvaJson(const emva::Results& results);

}  // namespace mirelva::commands
