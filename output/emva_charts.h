// The charts of a sensor characterisation for one channel, as plots ready to
// draw: the curves the figures were fitted on, the fits and their ranges,
// the saturation point, the non-uniformity and the defective photosites.
#pragma once

#include <string>
#include <vector>

#include "analysis/emva_results.h"
#include "output/svg_plot.h"

namespace mirelva {

struct EmvaChart {
  std::string title;        // the same for every channel
  std::string explanation;  // one sentence on how to read it
  std::string whenEmpty;    // what stands in its place when it has no points
  Plot plot;
};

// Every channel gets the same charts in the same order, so that a page can
// set a chart of each channel side by side.
std::vector<EmvaChart> EmvaCharts(const emva::Results& results, const emva::ChannelResult& channel);

}  // namespace mirelva
