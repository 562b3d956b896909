// The characterisation's HTML report: one self-contained file a browser
// opens offline.
#pragma once

#include <string>

#include "analysis/emva_results.h"
#include "core/result.h"

namespace mirelva {

// Writes the report of `results` to `path`, whole or not at all.
Status WriteEmvaReport(const emva::Results& results, const std::string& path);

}  // namespace mirelva
