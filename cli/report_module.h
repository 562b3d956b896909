// The report of `emva`, written through the module that holds its charts.
#pragma once

#include <string>

#include "analysis/emva_results.h"
#include "core/result.h"

namespace mirelva::cli {

// Loads the report module on first use and writes the report of `results` to
// `path`. A module that is missing or cannot be loaded is an error naming
// where it was looked for.
Status WriteEmvaReportFile(const emva::Results& results, const std::string& path);

}  // namespace mirelva::cli
