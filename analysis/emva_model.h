// The figures of the linear camera model from the temporal curves of one
// channel: gain, quantum efficiency, dark noise, sensitivity threshold,
// saturation, signal-to-noise ratio, dynamic range, linearity and dark
// current.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/emva_results.h"

namespace mirelva::emva {

// A bright series' temporal mean and variance with the dark level at the
// same exposure time.
struct BrightPoint {
  double exposure = 0;  // s
  std::optional<double> photons;
  double mean = 0;      // DN
  double variance = 0;  // DN^2
  double darkMean = 0;
  double darkVariance = 0;
};

struct DarkPoint {
  double exposure = 0;  // s
  double mean = 0;
  double variance = 0;
};

// The photon transfer and sensitivity fits take the points up to this
// share of the saturation signal.
inline constexpr double kFitTop = 0.7;
// The linearity error is taken between these shares of it.
inline constexpr double kLinearityBottom = 0.05;
inline constexpr double kLinearityTop = 0.95;
// Dark current and the dark noise at zero exposure need this many dark
// exposure times: two always fit a line exactly.
inline constexpr std::size_t kDarkTimesForFit = 3;
// Quantisation noise, DN^2, of a uniform rounding.
inline constexpr double kQuantisationVariance = 1.0 / 12;

// The least-squares line through (x, y); through the origin when `origin`.
Fit FitLine(const std::vector<double>& x, const std::vector<double>& y, bool origin);

// The dark level at `exposure`: the dark series of that exposure time, or
// the line fitted on the dark series, or the one dark series there is.
DarkPoint DarkAt(const std::vector<DarkPoint>& darks, double exposure);

// Fills the temporal figures and curves of `channel` (every key of
// kFigureRows but DSNU and PRNU) from `bright` (any order) and `darks`.
void FitTemporal(std::vector<BrightPoint> bright, const std::vector<DarkPoint>& darks,
                 ChannelResult& channel);

}  // namespace mirelva::emva
