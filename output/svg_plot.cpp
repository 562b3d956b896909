#include "output/svg_plot.h"

#include <locale.h>
#include <plplot.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string_view>

namespace mirelva {
namespace {

// The page PLplot draws on, in SVG user units; the page scales it to its
// column. Wide enough for a legend of four entries in one row above the axes.
constexpr int kPageWidth = 600;
constexpr int kPageHeight = 400;

// The axes' box within the page, as fractions of it: room on the left for
// tick labels written across, below for the tick labels and the axis's name,
// above for the legend.
constexpr PLFLT kBoxLeft = 0.13, kBoxRight = 0.93, kBoxBottom = 0.14, kBoxTop = 0.86;

// Colour map 0 of every chart: index 0 is the background.
constexpr PLINT kBackground = 0, kAxes = 1, kGrid = 2, kBand = 3, kFirstCurveColour = 4;
struct Rgb {
  PLINT r, g, b;
};
constexpr std::array<Rgb, 11> kColours = {{
    {255, 255, 255},  // background
    {0, 0, 0},        // axes and labels
    {221, 221, 221},  // grid
    {226, 238, 250},  // shaded range
    // PlotColour, in its order: hues told apart by people who see colours
    // differently as well.
    {0, 114, 178},    // measured
    {213, 94, 0},     // fit
    {0, 158, 115},    // model
    {204, 121, 167},  // ideal
    {230, 159, 0},    // second
    {192, 0, 0},      // warning
    {120, 120, 120},  // muted
}};

PLINT ColourIndex(PlotColour colour) {
  return kFirstCurveColour + static_cast<PLINT>(colour);
}

// PLplot's line styles: 1 solid, 2 short dashes.
constexpr PLINT kSolid = 1, kDashes = 2;

// The mark of a measured point when a curve names none.
constexpr const char* kDot = "•";

const char* Mark(const PlotCurve& curve) {
  return curve.mark.empty() ? kDot : curve.mark.c_str();
}

// A coordinate on the chart's axis: its logarithm on a logarithmic one, and
// NaN for what the axis cannot show.
double OnAxis(double value, bool log) {
  if (!std::isfinite(value)) return std::nan("");
  if (!log) return value;
  return value > 0 ? std::log10(value) : std::nan("");
}

struct Range {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  void Add(double v) {
    if (std::isnan(v)) return;
    min = std::min(min, v);
    max = std::max(max, v);
  }
  bool empty() const { return min > max; }
};

// The axis range drawn for the values in `range`. A logarithmic axis spans
// whole decades, so that it always carries at least two labelled ticks; a
// linear one leaves a margin, so that no point sits on the frame.
Range AxisRange(Range range, bool log, std::optional<double> fixedMin,
                std::optional<double> fixedMax) {
  if (range.empty()) range = {0, 1};
  if (log) {
    range.min = std::floor(range.min);
    range.max = std::ceil(range.max);
    if (range.max <= range.min) range.max = range.min + 1;
  } else {
    double span = range.max - range.min;
    if (span <= 0) span = std::max(std::abs(range.max), 1.0);
    range.min -= 0.04 * span;
    range.max += 0.04 * span;
  }
  if (fixedMin) range.min = OnAxis(*fixedMin, log);
  if (fixedMax) range.max = OnAxis(*fixedMax, log);
  return range;
}

// The points of one curve on the chart's axes; `clampTo` stands in for a y
// the axis cannot show (a histogram's empty bin on a logarithmic axis).
struct Points {
  std::vector<PLFLT> x, y;
};
Points OnAxes(const PlotCurve& curve, bool logX, bool logY, double clampTo) {
  Points points;
  const std::size_t n = std::min(curve.x.size(), curve.y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double x = OnAxis(curve.x[i], logX);
    double y = OnAxis(curve.y[i], logY);
    if (std::isnan(y) && curve.style == PlotCurve::Style::kSteps && std::isfinite(curve.y[i]))
      y = clampTo;
    if (std::isnan(x) || std::isnan(y)) continue;
    points.x.push_back(x);
    points.y.push_back(y);
  }
  return points;
}

// A histogram's outline: a level step over each bin, the bins' edges half
// way between their centres.
Points Steps(const Points& centres, double floor) {
  Points steps;
  const std::size_t n = centres.x.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double left = i > 0   ? (centres.x[i - 1] + centres.x[i]) / 2
                        : n > 1 ? centres.x[0] - (centres.x[1] - centres.x[0]) / 2
                                : centres.x[0] - 0.5;
    const double right = i + 1 < n ? (centres.x[i] + centres.x[i + 1]) / 2
                         : n > 1   ? centres.x[i] + (centres.x[i] - centres.x[i - 1]) / 2
                                   : centres.x[0] + 0.5;
    if (i == 0) {
      steps.x.push_back(left);
      steps.y.push_back(floor);
    }
    steps.x.insert(steps.x.end(), {left, right});
    steps.y.insert(steps.y.end(), {centres.y[i], centres.y[i]});
  }
  if (n > 0) {
    steps.x.push_back(steps.x.back());
    steps.y.push_back(floor);
  }
  return steps;
}

bool SvgDeviceAvailable() {
  static const bool available = [] {
    std::array<const char*, 128> menus{}, names{};
    const char** menu = menus.data();
    const char** name = names.data();
    int count = static_cast<int>(names.size());
    plgDevs(&menu, &name, &count);
    for (int i = 0; i < count; ++i)
      if (std::strcmp(name[i], "svg") == 0) return true;
    return false;
  }();
  return available;
}

// The legend: one row above the axes, in the order of the curves, then the
// markers, then the shaded range.
void DrawLegend(const Plot& plot) {
  std::vector<PLINT> options, textColours, boxColours, boxPatterns, lineColours, lineStyles,
      symbolColours, symbolNumbers;
  std::vector<PLFLT> boxScales, boxWidths, lineWidths, symbolScales;
  std::vector<const char*> texts, symbols;
  const auto add = [&](const std::string& text, PLINT option, PLINT colour, PLINT style,
                       const char* mark = kDot) {
    options.push_back(option);
    texts.push_back(text.c_str());
    textColours.push_back(kAxes);
    boxColours.push_back(colour);
    boxPatterns.push_back(0);
    boxScales.push_back(0.8);
    boxWidths.push_back(1);
    lineColours.push_back(colour);
    lineStyles.push_back(style);
    lineWidths.push_back(1.5);
    symbolColours.push_back(colour);
    symbolScales.push_back(1);
    symbolNumbers.push_back(1);
    symbols.push_back(mark);
  };
  for (const PlotCurve& curve : plot.curves) {
    if (curve.label.empty()) continue;
    const bool points = curve.style == PlotCurve::Style::kPoints;
    add(curve.label, points ? PL_LEGEND_SYMBOL : PL_LEGEND_LINE, ColourIndex(curve.colour),
        curve.style == PlotCurve::Style::kDashed ? kDashes : kSolid, Mark(curve));
  }
  for (const PlotMarker& marker : plot.markers)
    if (!marker.label.empty())
      add(marker.label, PL_LEGEND_LINE, ColourIndex(marker.colour), kDashes);
  if (plot.bandFrom && !plot.bandLabel.empty())
    add(plot.bandLabel, PL_LEGEND_COLOR_BOX, kBand, kSolid);
  if (texts.empty()) return;

  // Four entries fit in a row across the page; more take two rows.
  PLFLT width = 0, height = 0;
  const auto count = static_cast<PLINT>(texts.size());
  const PLINT rows = count > 4 ? 2 : 1;
  const PLINT columns = (count + rows - 1) / rows;
  pllegend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_ROW_MAJOR,
           PL_POSITION_TOP | PL_POSITION_OUTSIDE, 0, 0.02, 0.04, kBackground, kAxes, kSolid, rows,
           columns, count, options.data(), 1.0, 0.9, 2.0, 0, textColours.data(), texts.data(),
           boxColours.data(), boxPatterns.data(), boxScales.data(), boxWidths.data(),
           lineColours.data(), lineStyles.data(), lineWidths.data(), symbolColours.data(),
           symbolScales.data(), symbolNumbers.data(), symbols.data());
}

void Draw(const Plot& plot) {
  Range xs, ys;
  std::vector<Points> curves;
  for (const PlotCurve& curve : plot.curves) {
    curves.push_back(OnAxes(curve, plot.logX, plot.logY, std::nan("")));
    for (double x : curves.back().x)
      xs.Add(x);
    for (double y : curves.back().y)
      ys.Add(y);
  }
  for (const PlotMarker& marker : plot.markers)
    xs.Add(OnAxis(marker.x, plot.logX));
  const Range x = AxisRange(xs, plot.logX, plot.xMin, plot.xMax);
  const Range y = AxisRange(ys, plot.logY, plot.yMin, plot.yMax);

  pladv(0);
  if (plot.yDown) {
    plvpas(kBoxLeft, kBoxRight, kBoxBottom, kBoxTop, (y.max - y.min) / (x.max - x.min));
    plwind(x.min, x.max, y.max, y.min);
  } else {
    plvpor(kBoxLeft, kBoxRight, kBoxBottom, kBoxTop);
    plwind(x.min, x.max, y.min, y.max);
  }

  if (plot.bandFrom && plot.bandTo) {
    const double from = std::clamp(OnAxis(*plot.bandFrom, plot.logX), x.min, x.max);
    const double to = std::clamp(OnAxis(*plot.bandTo, plot.logX), x.min, x.max);
    if (std::isfinite(from) && std::isfinite(to)) {
      std::array<PLFLT, 4> bx = {from, to, to, from}, by = {y.min, y.min, y.max, y.max};
      plcol0(kBand);
      plpsty(0);
      plfill(4, bx.data(), by.data());
    }
  }

  const std::string logXOption = plot.logX ? "l" : "";
  const std::string logYOption = plot.logY ? "l" : "";
  plcol0(kGrid);
  plwidth(0.5);
  plbox(("g" + logXOption).c_str(), 0, 0, ("g" + logYOption).c_str(), 0, 0);
  plcol0(kAxes);
  plwidth(1);
  plbox(("bcnst" + logXOption).c_str(), 0, 0, ("bcnstv" + logYOption).c_str(), 0, 0);

  for (const PlotMarker& marker : plot.markers) {
    const double at = OnAxis(marker.x, plot.logX);
    if (std::isnan(at)) continue;
    plcol0(ColourIndex(marker.colour));
    pllsty(kDashes);
    plwidth(1.5);
    pljoin(at, y.min, at, y.max);
  }

  // Lines first, so that no line hides a measured point.
  std::vector<std::size_t> order(plot.curves.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_partition(order.begin(), order.end(), [&](std::size_t i) {
    return plot.curves[i].style != PlotCurve::Style::kPoints;
  });
  for (std::size_t i : order) {
    const PlotCurve& curve = plot.curves[i];
    Points points = curves[i];
    if (points.x.empty()) continue;
    plcol0(ColourIndex(curve.colour));
    plwidth(1.5);
    switch (curve.style) {
      case PlotCurve::Style::kPoints:
        plstring(static_cast<PLINT>(points.x.size()), points.x.data(), points.y.data(),
                 Mark(curve));
        break;
      case PlotCurve::Style::kSteps:
        points = Steps(OnAxes(curve, plot.logX, plot.logY, y.min), y.min);
        [[fallthrough]];
      case PlotCurve::Style::kLine:
      case PlotCurve::Style::kDashed:
        pllsty(curve.style == PlotCurve::Style::kDashed ? kDashes : kSolid);
        plline(static_cast<PLINT>(points.x.size()), points.x.data(), points.y.data());
        break;
    }
  }
  pllsty(kSolid);
  plwidth(1);

  plcol0(kAxes);
  pllab(plot.xLabel.c_str(), plot.yLabel.c_str(), "");
  DrawLegend(plot);
}

// PLplot's SVG is a document of its own; on a page it is an element. The XML
// prolog and document type go, and so do the namespace declarations, which
// HTML supplies itself. The size becomes the viewBox alone, so that the
// page's style sets how large it shows. Every name the chart gives a part,
// and every reference to one, takes the chart's id first.
std::string AsElement(std::string_view svg, const std::string& id) {
  const std::size_t start = svg.find("<svg");
  svg.remove_prefix(start == std::string_view::npos ? 0 : start);
  const std::size_t headEnd = svg.find('>');
  std::string element(svg.substr(0, headEnd));
  for (std::string_view attribute : {"xmlns=", "xmlns:xlink=", "width=", "height="}) {
    const std::size_t at = element.find(attribute);
    if (at == std::string::npos) continue;
    const std::size_t open = element.find('"', at);
    const std::size_t close = element.find('"', open + 1);
    element.erase(at, close + 1 - at);
  }
  element.reserve(svg.size());
  const std::string named = "id=\"" + id + "-", referred = "url(#" + id + "-";
  for (std::size_t at = headEnd; at < svg.size();) {
    const std::size_t name = svg.find("id=\"", at), reference = svg.find("url(#", at);
    const std::size_t next = std::min(name, reference);
    if (next == std::string_view::npos) {
      element += svg.substr(at);
      break;
    }
    element += svg.substr(at, next - at);
    element += next == name ? named : referred;
    at = next + (next == name ? 4 : 5);
  }
  return element;
}

}  // namespace

bool HasPoints(const Plot& plot) {
  for (const PlotCurve& curve : plot.curves) {
    const std::size_t n = std::min(curve.x.size(), curve.y.size());
    for (std::size_t i = 0; i < n; ++i)
      if (!std::isnan(OnAxis(curve.x[i], plot.logX)) && !std::isnan(OnAxis(curve.y[i], plot.logY)))
        return true;
  }
  return false;
}

Result<std::string> PlotSvg(const Plot& plot) {
  assert(HasPoints(plot));
  static std::mutex plplot;
  const std::lock_guard lock(plplot);
  if (!SvgDeviceAvailable())
    return Error{"PLplot has no svg device here (is libplplot's driver folder installed?)"};

  // PLplot prints its coordinates with the C library, which writes a decimal
  // comma in some locales (a Qt program takes the user's); SVG reads only a
  // point.
  const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (!c) return Error{std::string("cannot draw a chart: ") + std::strerror(errno)};
  const locale_t outer = uselocale(c);
  struct Restore {
    locale_t outer, c;
    ~Restore() {
      uselocale(outer);
      freelocale(c);
    }
  } restore{outer, c};

  char* buffer = nullptr;
  std::size_t size = 0;
  FILE* file = open_memstream(&buffer, &size);
  if (!file) return Error{std::string("cannot draw a chart: ") + std::strerror(errno)};
  plsdev("svg");
  plsfile(file);
  plspage(0, 0, kPageWidth, kPageHeight, 0, 0);
  plscmap0n(static_cast<PLINT>(kColours.size()));
  for (std::size_t i = 0; i < kColours.size(); ++i)
    plscol0(static_cast<PLINT>(i), kColours[i].r, kColours[i].g, kColours[i].b);
  plinit();
  plschr(0, 0.95);
  Draw(plot);
  // Ending the stream closes the file it drew on, which leaves the text in
  // `buffer`.
  plend();
  std::string svg = AsElement(std::string_view(buffer, size), plot.id);
  std::free(buffer);
  return svg;
}

}  // namespace mirelva
