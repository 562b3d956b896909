// One chart drawn as SVG text by PLplot, for pages that carry their charts
// inline.
//
// PLplot keeps the stream it draws on in global state, so PlotSvg draws one
// chart at a time: it opens a stream, draws, closes it, and holds a lock the
// whole while. Any thread may call it; calls wait for each other.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace mirelva {

// The colours a chart draws with, kept few so that the same colour means the
// same thing on every chart of a page.
enum class PlotColour { kMeasured, kFit, kModel, kIdeal, kSecond, kWarning, kMuted };

struct PlotCurve {
  enum class Style {
    kPoints,  // a mark at each point
    kLine,    // a line through the points
    kDashed,  // a dashed line through the points
    kSteps,   // a histogram: a step centred on each x
  };
  std::vector<double> x = {};
  std::vector<double> y = {};
  Style style = Style::kPoints;
  PlotColour colour = PlotColour::kMeasured;
  std::string label = {};  // its legend entry; none when empty
  // The mark of kPoints, a glyph the page's sans-serif font has; empty for
  // a small dot.
  std::string mark = {};
};

// A vertical line across the chart at `x`, such as the saturation point.
struct PlotMarker {
  double x = 0;
  PlotColour colour = PlotColour::kWarning;
  std::string label;
};

struct Plot {
  // Prefixes the names the chart gives its parts (its clipping regions), so
  // that charts on one page never take each other's: a name stands for the
  // first element of that name on the whole page.
  std::string id;
  std::string xLabel;
  std::string yLabel;
  bool logX = false;
  bool logY = false;
  // Sensor coordinates: y grows downwards, as the rows of a capture do.
  bool yDown = false;
  // The axis ranges; without them, the range of the points.
  std::optional<double> xMin, xMax, yMin, yMax;
  // The x range shaded behind the points, such as the range a line was
  // fitted on.
  std::optional<double> bandFrom, bandTo;
  std::string bandLabel;
  std::vector<PlotCurve> curves;
  std::vector<PlotMarker> markers;
};

// Whether the chart has a point to draw: some curve has one whose
// coordinates are finite and, on a logarithmic axis, positive. A chart
// without one would be empty axes.
bool HasPoints(const Plot& plot);

// The chart as one <svg> element, sized by its viewBox so that a page can
// scale it. Fails when PLplot cannot draw SVG on this system. The chart must
// have points.
Result<std::string> PlotSvg(const Plot& plot);

}  // namespace mirelva
