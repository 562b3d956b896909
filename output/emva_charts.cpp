/*
 * Turns the curves, fits and figures of one channel into captioned plots, without drawing
 * anything. EmvaCharts calls the chart builders in turn; each sets the texts and axes, copies the
 * channel's series into curves through the small helpers, and returns its chart by value. Builders
 * with a straight-line fit also hand their x values to AddFit, which extends the line over them
 * and shades the fitted range. The builders share no state, so only the order of the result
 * depends on the order of the calls. Missing fits, models and markers are left out, while the
 * chart itself is still returned.
 */
#include "output/emva_charts.h"

#include <algorithm>
#include <utility>

namespace mirelva {
namespace {

using Style = PlotCurve::Style;

// Axis labels in PLplot's text: #d and #u start and end a subscript.
constexpr const char* kSignal = "μ#dy#u − μ#dy.dark#u (DN)";
// In a superscript the codes swap roles: #u raises the 2 and #d returns to the baseline, then a
// second #d lowers the y and #u returns. Each shift has to be undone, or the rest of the label
// stays displaced.
constexpr const char* kVariance = "σ#u2#d#dy#u − σ#u2#d#dy.dark#u (DN#u2#d)";
constexpr const char* kExposure = "exposure time (s)";
constexpr const char* kFrequency = "spatial frequency (cycles per photosite)";

// Takes its vectors by value and moves them on, so a caller passing a const series pays for one
// copy. The points pair up by index, so x and y need the same length, and the initialiser follows
// the field order of PlotCurve.
PlotCurve Curve(std::vector<double> x, std::vector<double> y, Style style, PlotColour colour,
                std::string label, std::string mark = {}) {
  return {std::move(x), std::move(y), style, colour, std::move(label), std::move(mark)};
}

// A range whose ends are equal, or with a NaN end, counts as no fit, because the comparison is
// then false.
bool Fitted(const emva::Fit& fit) {
  return fit.to > fit.from;
}

PlotCurve Measured(const emva::Series& series, std::string label = "measured") {
  return Curve(series.x, series.y, Style::kPoints, PlotColour::kMeasured, std::move(label));
}

PlotCurve Line(const emva::Series& series, PlotColour colour, std::string label,
               Style style = Style::kLine) {
  return Curve(series.x, series.y, style, colour, std::move(label));
}

// A fitted line drawn solid over the range it was fitted on and dashed over
// the rest of the points, so that where the data leave the line shows; the
// fit range itself is shaded behind.
void AddFit(Plot& plot, const emva::Fit& fit, const std::vector<double>& xs) {
  // minmax_element returns the end iterator for an empty vector, which must not be dereferenced
  // below, so this test has to come first.
  if (!Fitted(fit) || xs.empty()) return;
  const auto [lowest, highest] = std::minmax_element(xs.begin(), xs.end());
  const auto at = [&](double x) { return fit.slope * x + fit.offset; };
  // With points from 10 to 100 and a fit over 20 to 70, the dashed line runs from 10 to 100 and
  // the solid one from 20 to 70. Slope 2 and offset 1 put the dashed ends at 21 and 201. Two end
  // points describe the line only on linear axes, which the charts calling this function use.
  const double from = std::min(*lowest, fit.from), to = std::max(*highest, fit.to);
  plot.curves.push_back(
      Curve({from, to}, {at(from), at(to)}, Style::kDashed, PlotColour::kFit, ""));
  // Added after the dashed curve, which covers the same stretch. Only this one carries a label, so
  // the two parts are named once.
  plot.curves.push_back(
      Curve({fit.from, fit.to}, {at(fit.from), at(fit.to)}, Style::kLine, PlotColour::kFit, "fit"));
  // A plot has a single band, so a second fit added to the same plot would replace the range of
  // the first.
  plot.bandFrom = fit.from;
  plot.bandTo = fit.to;
  plot.bandLabel = "fit range";
}

// Chooses only the label. The x values must already be in the unit it names, and the charts
// against light have to share this choice.
std::string LightAxis(const emva::ChannelCurves& curves) {
  return curves.againstPhotons ? "photons per photosite μ#dp#u (p)" : kExposure;
}

EmvaChart Sensitivity(const emva::ChannelCurves& curves) {
  EmvaChart chart{"Sensitivity",
                  "Mean signal above the dark level against the light; the responsivity is the "
                  "slope of the fit over the shaded range.",
                  "No sensitivity points.",
                  {}};
  chart.plot.xLabel = LightAxis(curves);
  chart.plot.yLabel = kSignal;
  // Added even when the series is empty, so a chart without data can still hold a curve. Whoever
  // decides on the whenEmpty text has to look for points, not for curves.
  chart.plot.curves.push_back(Measured(curves.sensitivity));
  AddFit(chart.plot, curves.sensitivityFit, curves.sensitivity.x);
  return chart;
}

EmvaChart PhotonTransfer(const emva::ChannelCurves& curves) {
  EmvaChart chart{"Photon transfer",
                  "Temporal variance against mean signal, both above the dark level; the "
                  "system gain K is the slope of the fit, and saturation is where the variance "
                  "peaks.",
                  "No photon transfer points.",
                  {}};
  chart.plot.xLabel = kSignal;
  chart.plot.yLabel = kVariance;
  chart.plot.curves.push_back(Measured(curves.photonTransfer));
  AddFit(chart.plot, curves.photonTransferFit, curves.photonTransfer.x);
  // The marker uses the channel's saturation as a signal level, matching this chart's x axis. The
  // signal-to-noise chart marks saturation on a light axis and so takes a different value.
  if (curves.saturation)
    chart.plot.markers.push_back({*curves.saturation, PlotColour::kWarning, "saturation"});
  return chart;
}

// A figure of the channel, when the data gave it.
std::optional<double> FigureValue(const emva::ChannelResult& channel, std::string_view key) {
  // A figure can be missing in two ways, with no entry under the key or with an entry whose value
  // is unset. Both come back as an empty optional.
  const auto found = channel.figures.find(key);
  return found == channel.figures.end() ? std::nullopt : found->second.value;
}

EmvaChart SignalToNoise(const emva::ChannelResult& channel) {
  const emva::ChannelCurves& curves = channel.curves;
  EmvaChart chart{"Signal-to-noise ratio",
                  "Measured SNR against the light, with the linear model of the fitted figures "
                  "and, against photons, the ideal sensor limited by shot noise alone, between "
                  "the absolute sensitivity threshold and saturation.",
                  "No signal-to-noise points.",
                  {}};
  chart.plot.xLabel = LightAxis(curves);
  chart.plot.yLabel = "SNR";
  // Both axes are logarithmic, so a zero or negative value has no place on this chart.
  chart.plot.logX = chart.plot.logY = true;
  chart.plot.curves.push_back(Measured(curves.snr));
  // The model and the ideal curve are each optional, and an empty one is skipped so that its label
  // does not appear without a line.
  if (!curves.snrModel.x.empty())
    chart.plot.curves.push_back(Line(curves.snrModel, PlotColour::kModel, "model"));
  if (!curves.snrIdeal.x.empty())
    chart.plot.curves.push_back(Line(curves.snrIdeal, PlotColour::kIdeal, "ideal", Style::kDashed));
  // The light between the absolute sensitivity threshold and saturation is
  // the sensor's dynamic range.
  if (curves.againstPhotons) {
    // These figures are positions on a photon axis. With exposure time along x their numbers would
    // mark unrelated places, hence the test around them. Each marker is added on its own, so one
    // may appear without the other.
    if (const auto threshold = FigureValue(channel, "u_p_min"))
      chart.plot.markers.push_back({*threshold, PlotColour::kMuted, "threshold"});
    if (const auto saturation = FigureValue(channel, "u_p_sat"))
      chart.plot.markers.push_back({*saturation, PlotColour::kWarning, "saturation"});
  }
  return chart;
}

EmvaChart Linearity(const emva::ChannelCurves& curves) {
  EmvaChart chart{"Linearity",
                  "Deviation of the mean signal from the fitted straight line, in percent of it; "
                  "the linearity errors are its least and greatest values.",
                  "No linearity points.",
                  {}};
  chart.plot.xLabel = LightAxis(curves);
  chart.plot.yLabel = "deviation from the fit (%)";
  // The same series goes in twice, first as an unlabelled muted line joining the points, then as
  // the labelled points themselves.
  chart.plot.curves.push_back(Line(curves.linearityDeviation, PlotColour::kMuted, ""));
  chart.plot.curves.push_back(Measured(curves.linearityDeviation));
  return chart;
}

EmvaChart DarkMean(const emva::ChannelCurves& curves) {
  EmvaChart chart{"Dark signal",
                  "Mean dark signal against exposure time; the dark current from the mean is the "
                  "slope of the fit divided by K.",
                  "No dark exposures.",
                  {}};
  // The axis is exposure time even when the other charts count photons, so LightAxis is not used
  // here or for the dark variance.
  chart.plot.xLabel = kExposure;
  chart.plot.yLabel = "μ#dy.dark#u (DN)";
  chart.plot.curves.push_back(Measured(curves.darkMean));
  AddFit(chart.plot, curves.darkMeanFit, curves.darkMean.x);
  return chart;
}

EmvaChart DarkVariance(const emva::ChannelCurves& curves) {
  EmvaChart chart{"Dark noise",
                  "Temporal dark variance against exposure time; the dark current from the "
                  "variance is the slope of the fit divided by K squared.",
                  "No dark exposures.",
                  {}};
  chart.plot.xLabel = kExposure;
  chart.plot.yLabel = "σ#u2#d#dy.dark#u (DN#u2#d)";
  chart.plot.curves.push_back(Measured(curves.darkVariance));
  AddFit(chart.plot, curves.darkVarianceFit, curves.darkVariance.x);
  return chart;
}

// The stack name is woven into both the explanation and the empty text, so it has to read well
// inside a sentence: "dark" gives "No dark stack."
EmvaChart Spectrograms(std::string title, std::string stack, const emva::Spectrogram& horizontal,
                       const emva::Spectrogram& vertical) {
  EmvaChart chart{std::move(title),
                  "Deviation of the " + stack +
                      " stack's mean image at each spatial frequency of its rows (horizontal) and "
                      "columns (vertical); peaks are periodic patterns, a raised floor at high "
                      "frequencies is photosite non-uniformity.",
                  "No " + stack + " stack.",
                  {}};
  chart.plot.xLabel = kFrequency;
  chart.plot.yLabel = "deviation (DN)";
  chart.plot.logY = true;
  // Each direction is tested separately, so a spectrogram present in one direction only is still
  // shown.
  if (!horizontal.frequency.empty())
    chart.plot.curves.push_back(Curve(horizontal.frequency, horizontal.deviation, Style::kLine,
                                      PlotColour::kMeasured, "horizontal"));
  if (!vertical.frequency.empty())
    chart.plot.curves.push_back(Curve(vertical.frequency, vertical.deviation, Style::kLine,
                                      PlotColour::kSecond, "vertical"));
  return chart;
}

// The unit goes only into the x label; the histogram's centres must already be expressed in it, DN
// for the dark stack and percent for the bright one.
EmvaChart NonUniformity(std::string title, std::string stack, std::string unit,
                        const emva::Histogram& histogram) {
  EmvaChart chart{std::move(title),
                  "How many photosites of the " + stack +
                      " stack's mean image deviate from its mean by how much, on a logarithmic "
                      "count axis, beside the normal distribution of the same deviation; outliers "
                      "far in the tails are candidates for defects.",
                  "No " + stack + " stack.",
                  {}};
  chart.plot.xLabel = "deviation from the mean (" + unit + ")";
  chart.plot.yLabel = "photosites";
  chart.plot.logY = true;
  // Half a photosite: the normal distribution's tails below that are counts
  // no image can have, and would take most of the axis.
  chart.plot.yMin = 0.5;
  chart.plot.curves.push_back(
      Curve(histogram.centre, histogram.count, Style::kSteps, PlotColour::kMeasured, "measured"));
  // The model shares the histogram's bin centres, so it needs one value for each bin.
  if (!histogram.model.empty())
    chart.plot.curves.push_back(
        Curve(histogram.centre, histogram.model, Style::kDashed, PlotColour::kModel, "normal"));
  return chart;
}

EmvaChart DefectMap(const emva::Results& results, const emva::ChannelResult& channel) {
  EmvaChart chart{"Defective photosites",
                  "Where the defective photosites of the channel lie on the sensor, row 0 at "
                  "the top.",
                  "No defective photosites found.",
                  {}};
  chart.plot.xLabel = "column";
  chart.plot.yLabel = "row";
  chart.plot.yDown = true;
  // The sensor, with a little room around it so that a mark on its edge
  // shows whole.
  const double width = std::max<double>(results.width, 1);
  const double height = std::max<double>(results.height, 1);
  // One margin, taken from the longer side, serves both axes. A sensor of 4000 x 3000 gets 80
  // photosites: x runs from -80 to 4080 and y from -80 to 3080.
  const double margin = 0.02 * std::max(width, height);
  chart.plot.xMin = chart.plot.yMin = -margin;
  chart.plot.xMax = width + margin;
  chart.plot.yMax = height + margin;
  // Told apart by shape as well as colour, and large enough to find on a
  // sensor of millions of photosites.
  struct Kind {
    emva::Defect::Kind kind;
    PlotColour colour;
    const char* mark;
  };
  // A defect is drawn only if its kind has a row here, so a new kind needs a colour and a mark in
  // this table. The rows also set the order of the curves.
  constexpr Kind kKinds[] = {
      {emva::Defect::Kind::kHot, PlotColour::kWarning, "●"},
      {emva::Defect::Kind::kDead, PlotColour::kMeasured, "■"},
      {emva::Defect::Kind::kNoisy, PlotColour::kSecond, "▲"},
  };
  for (const auto& [kind, colour, mark] : kKinds) {
    PlotCurve curve =
        Curve({}, {}, Style::kPoints, colour, std::string(emva::KindName(kind)), mark);
    for (const emva::Defect& defect : channel.defects) {
      if (defect.kind != kind) continue;
      curve.x.push_back(defect.x);
      curve.y.push_back(defect.y);
    }
    // Kinds without defects add no curve, so a channel with no defects of these kinds leaves the
    // plot without curves.
    if (!curve.x.empty()) chart.plot.curves.push_back(std::move(curve));
  }
  return chart;
}

}  // namespace

// Appends the charts unconditionally, empty ones included. Skipping one for a channel without data
// would shift the later charts out of step with those of other channels.
std::vector<EmvaChart> EmvaCharts(const emva::Results& results,
                                  const emva::ChannelResult& channel) {
  const emva::ChannelCurves& curves = channel.curves;
  std::vector<EmvaChart> charts;
  charts.push_back(Sensitivity(curves));
  charts.push_back(PhotonTransfer(curves));
  charts.push_back(SignalToNoise(channel));
  charts.push_back(Linearity(curves));
  charts.push_back(DarkMean(curves));
  charts.push_back(DarkVariance(curves));
  charts.push_back(
      Spectrograms("Spectrograms, dark", "dark", curves.darkHorizontal, curves.darkVertical));
  charts.push_back(Spectrograms("Spectrograms, bright", "bright", curves.brightHorizontal,
                                curves.brightVertical));
  charts.push_back(NonUniformity("Dark signal non-uniformity", "dark", "DN", curves.dsnu));
  charts.push_back(NonUniformity("Photo response non-uniformity", "bright", "%", curves.prnu));
  charts.push_back(DefectMap(results, channel));
  return charts;
}

}  // namespace mirelva
