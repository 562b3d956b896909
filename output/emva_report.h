// The report of a sensor characterisation: one HTML file that a browser
// opens offline, with the dataset, how the figures were found, every
// channel's figures side by side, and the charts they come from.
//
// The page carries everything it shows: its style and its charts (SVG drawn
// by PLplot) are inline, and it loads nothing, so it can be mailed or
// archived with the captures.
#pragma once

#include <string>

#include "analysis/emva_results.h"
#include "core/result.h"

namespace mirelva {

// The page as text. Fails only when the charts cannot be drawn.
Result<std::string> EmvaReportHtml(const emva::Results& results);

// Writes the page to `path` the way every output is written: a failed
// report leaves no file of its own and any earlier one as it was.
Status WriteEmvaReport(const emva::Results& results, const std::string& path);

}  // namespace mirelva
