/*
 * Fits straight lines to one channel's temporal measurements and derives the linear camera model's
 * figures from them. FitTemporal works in a fixed order: it takes the dark level off each bright
 * point, finds saturation at the greatest temporal variance, fits the gain K below it, and then
 * uses K to reach electrons and photons. DarkAt supplies a dark level for an exposure time,
 * through FitLine where no series matches. A figure that cannot be found is stored with a reason
 * in place of a value. Both functions need at least one dark series, and FitTemporal at least one
 * bright one.
 */
#include "analysis/emva_model.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirelva::emva {
namespace {

void Set(ChannelResult& channel, const char* key, double value) {
  channel.figures[key] = Figure{value, {}};
}

void Leave(ChannelResult& channel, const char* key, std::string why) {
  channel.figures[key] = Figure{std::nullopt, std::move(why)};
}

// Series repeated at one time count once, by exact comparison of the doubles. A line with an
// offset needs two different times.
std::size_t DistinctTimes(const std::vector<DarkPoint>& darks) {
  std::set<double> times;
  for (const DarkPoint& d : darks)
    times.insert(d.exposure);
  return times.size();
}

}  // namespace

// Least squares from running sums; y must be as long as x. For the points (1, 2) and (2, 5) the
// line through the origin has slope 12 / 5 = 2.4; with an offset, det is 10 - 9 = 1, the slope 3
// and the offset -1. No points give an all-zero fit.
Fit FitLine(const std::vector<double>& x, const std::vector<double>& y, bool origin) {
  Fit fit;
  if (x.empty()) return fit;
  fit.from = *std::min_element(x.begin(), x.end());
  fit.to = *std::max_element(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  if (origin) {
    fit.slope = sxx > 0 ? sxy / sxx : 0;
    return fit;
  }
  const double det = n * sxx - sx * sx;
  // When all x are alike no slope can be told, so the line is flat at the mean of y.
  if (det <= 0) {
    fit.offset = sy / n;
    return fit;
  }
  fit.slope = (n * sxy - sx * sy) / det;
  fit.offset = (sy - fit.slope * sx) / n;
  return fit;
}

DarkPoint DarkAt(const std::vector<DarkPoint>& darks, double exposure) {
  for (const DarkPoint& d : darks)
    if (d.exposure == exposure) return d;
  // One time alone gives no slope, so its first series is used whatever exposure was asked for.
  if (DistinctTimes(darks) < 2) return darks.front();
  std::vector<double> t, mean, variance;
  for (const DarkPoint& d : darks) {
    t.push_back(d.exposure);
    mean.push_back(d.mean);
    variance.push_back(d.variance);
  }
  const Fit m = FitLine(t, mean, false);
  const Fit v = FitLine(t, variance, false);
  return {exposure, m.slope * exposure + m.offset, v.slope * exposure + v.offset};
}

void FitTemporal(std::vector<BrightPoint> bright, const std::vector<DarkPoint>& darks,
                 ChannelResult& channel) {
  ChannelCurves& curves = channel.curves;
  // A single series without a photon count puts the whole channel on the exposure axis, as one fit
  // cannot mix the two scales.
  const bool photons = std::all_of(bright.begin(), bright.end(),
                                   [](const BrightPoint& p) { return p.photons.has_value(); });
  curves.againstPhotons = photons;
  std::sort(bright.begin(), bright.end(), [&](const BrightPoint& a, const BrightPoint& b) {
    return photons ? *a.photons < *b.photons : a.exposure < b.exposure;
  });
  std::vector<double> x, signal, noise;
  for (const BrightPoint& p : bright) {
    x.push_back(photons ? *p.photons : p.exposure);
    signal.push_back(p.mean - p.darkMean);
    noise.push_back(p.variance - p.darkVariance);
  }
  // Temporal variance grows with the signal until clipping narrows it, so its peak marks
  // saturation. Of equal peaks the first is taken, the lowest in x after the sort.
  const std::size_t sat =
      static_cast<std::size_t>(std::max_element(noise.begin(), noise.end()) - noise.begin());
  curves.sensitivity = {x, signal};
  curves.photonTransfer = {signal, noise};
  curves.saturation = signal[sat];

  // The fit range: from the first point to the last one at or below 70 %
  // of the saturation signal, none past the saturation point.
  std::vector<double> fx, fsignal, fnoise;
  // With signals 200, 600, 900 and 1000 and the peak at the last, the limit is 700: 200 and 600
  // stay, just enough for a fit.
  for (std::size_t i = 0; i <= sat; ++i)
    if (signal[i] <= kFitTop * signal[sat]) {
      fx.push_back(x[i]);
      fsignal.push_back(signal[i]);
      fnoise.push_back(noise[i]);
    }
  const char* noFit = "fewer than two bright series below 70 % of saturation";
  std::optional<double> k;
  if (fsignal.size() >= 2) {
    // Both curves have the dark level taken off and so should start at the origin. The photon
    // transfer slope, DN^2 over DN, is K.
    curves.photonTransferFit = FitLine(fsignal, fnoise, true);
    curves.sensitivityFit = FitLine(fx, fsignal, true);
    if (curves.photonTransferFit.slope > 0) k = curves.photonTransferFit.slope;
  }
  const std::vector<std::string> keys = {
      "K",       "inverse_K", "QE",      "responsivity", "sigma_d",  "u_p_min", "u_e_min",
      "u_p_sat", "u_e_sat",   "SNR_max", "DR",           "u_I_mean", "u_I_var"};
  // Each key in the list depends on K. The linearity errors and sigma_y_dark do not, and are still
  // found below.
  if (!k)
    for (const std::string& key : keys)
      Leave(channel, key.c_str(),
            fsignal.size() < 2 ? noFit : "the photon transfer slope is not positive");

  // The dark noise at zero exposure time.
  std::vector<double> t, darkMean, darkVariance;
  for (const DarkPoint& d : darks) {
    t.push_back(d.exposure);
    darkMean.push_back(d.mean);
    darkVariance.push_back(d.variance);
  }
  curves.darkMean = {t, darkMean};
  curves.darkVariance = {t, darkVariance};
  const bool darkFit = DistinctTimes(darks) >= kDarkTimesForFit;
  // Two times are enough to draw the dark lines, but the figures wait for darkFit; without it the
  // dark noise comes from the shortest exposure.
  if (DistinctTimes(darks) >= 2) {
    curves.darkMeanFit = FitLine(t, darkMean, false);
    curves.darkVarianceFit = FitLine(t, darkVariance, false);
  }
  const DarkPoint shortest = *std::min_element(
      darks.begin(), darks.end(),
      [](const DarkPoint& a, const DarkPoint& b) { return a.exposure < b.exposure; });
  // A fitted offset can fall below zero, where the square root would give no number.
  const double darkVar = std::max(darkFit ? curves.darkVarianceFit.offset : shortest.variance, 0.0);
  Set(channel, "sigma_y_dark", std::sqrt(darkVar));

  // Linearity, against photons or exposure time alike.
  std::vector<double> lx, ly;
  for (std::size_t i = 0; i <= sat; ++i)
    if (signal[i] >= kLinearityBottom * signal[sat] && signal[i] <= kLinearityTop * signal[sat]) {
      lx.push_back(x[i]);
      ly.push_back(signal[i]);
    }
  if (lx.size() >= 2) {
    const Fit line = FitLine(lx, ly, false);
    double least = 0, most = 0;
    for (std::size_t i = 0; i < lx.size(); ++i) {
      const double expected = line.slope * lx[i] + line.offset;
      // In percent of the fitted line at that point: 198 measured where the line gives 200 is -1
      // %.
      const double deviation = 100 * (ly[i] - expected) / expected;
      curves.linearityDeviation.x.push_back(lx[i]);
      curves.linearityDeviation.y.push_back(deviation);
      least = i == 0 ? deviation : std::min(least, deviation);
      most = i == 0 ? deviation : std::max(most, deviation);
    }
    Set(channel, "LE_min", least);
    Set(channel, "LE_max", most);
  } else {
    Leave(channel, "LE_min", "fewer than two bright series between 5 % and 95 % of saturation");
    Leave(channel, "LE_max", "fewer than two bright series between 5 % and 95 % of saturation");
  }

  for (std::size_t i = 0; i < bright.size(); ++i) {
    // The ratio takes the total variance, dark noise included. Points without a positive one are
    // left out, so this curve can be shorter than the others.
    if (bright[i].variance <= 0) continue;
    curves.snr.x.push_back(x[i]);
    curves.snr.y.push_back(signal[i] / std::sqrt(bright[i].variance));
  }
  if (!k) {
    Set(channel, "sigma_y_dark", std::sqrt(darkVar));
    return;
  }
  const double gain = *k;
  Set(channel, "K", gain);
  Set(channel, "inverse_K", 1 / gain);
  // Noise below the quantisation variance counts as zero instead of going negative under the root.
  Set(channel, "sigma_d", std::sqrt(std::max(darkVar - kQuantisationVariance, 0.0)) / gain);
  // The exact root of SNR = 1 in the linear model: mu_e^2 = sigma2_y.dark /
  // K^2 + mu_e, of which the dark variance holds the quantisation noise.
  const double eMin = 0.5 + std::sqrt(0.25 + darkVar / (gain * gain));
  // With darkVar 24 and K 2 the dark term is 6, and 0.5 + 2.5 = 3 solves 9 = 6 + 3.
  Set(channel, "u_e_min", eMin);
  std::optional<double> efficiency;  // a share, not %
  const char* noPhotons = "no photon counts: the series give exposure times only";
  if (photons && curves.sensitivityFit.slope > 0) {
    // DN per photon over DN per electron: 0.3 over 0.5 gives 0.6, or 60 %, and a threshold of 3
    // electrons then takes 5 photons.
    efficiency = curves.sensitivityFit.slope / gain;
    Set(channel, "responsivity", curves.sensitivityFit.slope);
    Set(channel, "QE", 100 * *efficiency);
    Set(channel, "u_p_min", eMin / *efficiency);
    Set(channel, "u_p_sat", x[sat]);
  } else {
    for (const char* key : {"responsivity", "QE", "u_p_min", "u_p_sat"})
      Leave(channel, key, photons ? "the sensitivity slope is not positive" : noPhotons);
  }
  // Without an efficiency, the saturation signal itself is turned into electrons. SNR_max counts
  // shot noise alone: 10000 electrons deviate by 100, a ratio of 100.
  const double eSat = efficiency ? *efficiency * x[sat] : signal[sat] / gain;
  Set(channel, "u_e_sat", eSat);
  Set(channel, "SNR_max", std::sqrt(eSat));
  Set(channel, "DR", eSat / eMin);
  if (darkFit) {
    // Each dark electron adds K to the mean and K^2 to the variance, so both slopes come out in
    // electrons per second.
    Set(channel, "u_I_mean", curves.darkMeanFit.slope / gain);
    Set(channel, "u_I_var", curves.darkVarianceFit.slope / (gain * gain));
  } else {
    Leave(channel, "u_I_mean", "fewer than three dark exposure times");
    Leave(channel, "u_I_var", "fewer than three dark exposure times");
  }
  for (std::size_t i = 0; i < x.size(); ++i) {
    // A point below its dark level gives negative electrons; the clamp under the root keeps them
    // from reducing the dark variance.
    const double electrons = efficiency ? *efficiency * x[i] : signal[i] / gain;
    curves.snrModel.x.push_back(x[i]);
    curves.snrModel.y.push_back(electrons /
                                std::sqrt(darkVar / (gain * gain) + std::max(electrons, 0.0)));
    if (photons) {
      curves.snrIdeal.x.push_back(x[i]);
      curves.snrIdeal.y.push_back(std::sqrt(x[i]));
    }
  }
}

}  // namespace mirelva::emva
