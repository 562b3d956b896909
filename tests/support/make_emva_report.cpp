// Writes the characterisation report of a simulated camera, to look at the
// report with results as a real sensor gives them: 100 exposure steps of
// the linear camera model up to and past saturation, where the clipped
// samples bend the mean and make the variance fall, and the stacks' noise
// drawn from a fixed seed.
//
//   make_emva_report FILE.html           a 12-bit RGGB sensor, with photon counts
//   make_emva_report --mono FILE.html    a 10-bit monochrome one, exposure times only
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/emva_results.h"
#include "output/emva_report.h"

namespace {

using namespace mirelva;

// Filled by position from the brace lists in main. Most fields are doubles, so reordering them
// would still compile and quietly swap values.
struct Camera {
  unsigned bits;
  std::uint32_t width, height;
  double gain;         // K, DN/e-
  double darkOffset;   // DN
  double readNoise;    // sigma_d, e-
  double darkCurrent;  // e-/s
  double irradiance;   // photons per photosite per second
  double dsnu;         // e-
  double prnu;         // %
};

struct Channel {
  const char* name;
  double efficiency;  // QE, 0..1
  int dx, dy;         // its place in the 2x2 cell
};

constexpr int kSteps = 100;

// Density of the unit normal; a caller with another sigma divides by it, as Deviations does for
// its model.
double NormalPdf(double x) {
  return std::exp(-x * x / 2) / std::sqrt(2 * std::numbers::pi);
}
double NormalCdf(double x) {
  return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

// Mean and variance of a normal signal clipped at `ceiling`: what a sensor
// whose samples stop at full scale records near saturation.
std::pair<double, double> Clipped(double mean, double variance, double ceiling) {
  // The variance must be above zero, as the distance to the ceiling is divided by its root.
  // Simulate ensures this through the quantisation term.
  const double s = std::sqrt(variance);
  const double a = (ceiling - mean) / s;
  const double inside = NormalCdf(a), pdf = NormalPdf(a);
  // The part below the ceiling contributes its partial mean and the rest counts as the ceiling
  // itself. With the mean exactly at the ceiling, the clipped mean lies 0.4 s below it and the
  // variance drops to about 0.34 of the original.
  const double clippedMean = mean * inside - s * pdf + ceiling * (1 - inside);
  const double second = (mean * mean + variance) * inside - s * (ceiling + mean) * pdf +
                        ceiling * ceiling * (1 - inside);
  // The difference of two large, nearly equal numbers can round to just below zero, hence the
  // floor.
  return {clippedMean, std::max(second - clippedMean * clippedMean, 0.0)};
}

// Straight-line fit in closed form over the points whose x lies within the limits, both included.
// At least two different x values must fall inside, or the slope divides by zero.
emva::Fit LeastSquares(const emva::Series& series, double from, double to) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < series.x.size(); ++i) {
    const double x = series.x[i], y = series.y[i];
    if (x < from || x > to) continue;
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return {slope, (sy - slope * sx) / n, from, to};
}

// Gives length / 2 + 1 points, from frequency 0 up to 0.5 cycles per photosite. A negative peakAt
// matches no frequency and so leaves the peak out.
emva::Spectrogram Spectrum(std::mt19937& random, std::size_t length, double floor, double peakAt,
                           double lowRise) {
  emva::Spectrogram spectrogram;
  // A spectrogram averages the spectra of many rows: its noise is that of a
  // chi-square of several degrees of freedom.
  std::gamma_distribution<double> chiSquare(4.0, 0.25);
  for (std::size_t i = 0; i <= length / 2; ++i) {
    const double f = static_cast<double>(i) / static_cast<double>(length);
    // The gamma draw has a mean of 1 and stands for power; its square root turns it into a
    // deviation around the floor.
    double d = floor * std::sqrt(chiSquare(random));
    // Half a bin to either side picks the nearest bin: 0.125 at a length of 320 is bin 40.
    if (std::abs(f - peakAt) < 0.5 / static_cast<double>(length)) d += 8 * floor;
    // Adds lowRise times the floor at frequency 0 and fades to 1/e of that by 0.005.
    d += lowRise * floor * std::exp(-f * 200);
    spectrogram.frequency.push_back(f);
    spectrogram.deviation.push_back(d);
  }
  return spectrogram;
}

emva::Histogram Deviations(std::mt19937& random, std::size_t count, double sigma, int outliers,
                           double binWidth) {
  std::normal_distribution<double> normal(0, sigma);
  // Six sigma to either side of the centre bin; with bins of an eighth of sigma that is about 48 a
  // side.
  const int half = static_cast<int>(std::ceil(6 * sigma / binWidth));
  emva::Histogram histogram;
  for (int b = -half; b <= half; ++b) {
    histogram.centre.push_back(b * binWidth);
    histogram.count.push_back(0);
    // Expected count per bin for a pure normal spread. With 76800 photosites and bins of sigma /
    // 8, the centre expects about 3830.
    histogram.model.push_back(static_cast<double>(count) * binWidth / sigma *
                              NormalPdf(b * binWidth / sigma));
  }
  const auto add = [&](double v) {
    // Values beyond the range are counted in the end bins instead of being lost.
    const int b = std::clamp(static_cast<int>(std::lround(v / binWidth)), -half, half);
    histogram.count[static_cast<std::size_t>(b + half)] += 1;
  };
  for (std::size_t i = 0; i < count; ++i)
    add(normal(random));
  // Outliers alternate in sign at 5, 6 and 7 sigma, the last landing in an end bin. They come on
  // top of count, so the model does not include them.
  for (int i = 0; i < outliers; ++i)
    add((i % 2 ? -1 : 1) * sigma * (5 + i % 3));
  return histogram;
}

// `cell` is the side of the pattern's cell: 2 for Bayer, 1 for monochrome.
emva::ChannelResult Simulate(const Camera& sensor, const Channel& channel, double leastEfficiency,
                             std::uint32_t cell, bool photons, std::mt19937& random) {
  std::normal_distribution<double> unit(0, 1);
  // Each channel's filter and its own readout lines leave it a little more
  // or less uniform than the others.
  Camera camera = sensor;
  // Changes only this channel's copy. The spectra, histograms and figures below all use the
  // altered values, so they agree with one another.
  camera.dsnu *= 1 + 0.08 * unit(random);
  camera.prnu *= 1 + 0.08 * unit(random);

  const double ceiling = (1 << camera.bits) - 1;
  const double quantisation = 1.0 / 12;
  // The 12-bit camera gives (4095 - 64) / 0.42, about 9600 e-. With a least efficiency of 0.38 the
  // longest exposure is then about 27 ms, the same for all its channels.
  const double fullWell = (ceiling - camera.darkOffset) / camera.gain;  // e-
  // The light rises until the least sensitive channel is past saturation.
  const double longest = 1.3 * fullWell / (leastEfficiency * camera.irradiance);
  const std::uint32_t channelWidth = camera.width / cell, channelHeight = camera.height / cell;
  const std::size_t sites = std::size_t{channelWidth} * channelHeight;
  // A variance from a pair of frames has the spread of a chi-square of as
  // many degrees of freedom as the channel has photosites.
  const double varianceSpread = std::sqrt(2.0 / static_cast<double>(sites));

  emva::ChannelResult result;
  result.name = channel.name;
  emva::ChannelCurves& c = result.curves;
  c.againstPhotons = photons;
  double darkVariance0 = 0, highestVariance = 0, saturationMean = 0;
  std::size_t saturationStep = 0;
  std::vector<double> means, variances;
  for (int i = 0; i < kSteps; ++i) {
    // Steps count from 1, so the first exposure is a hundredth of the longest and never zero.
    const double t = longest * (i + 1) / kSteps;
    const double mu_p = camera.irradiance * t;
    const double electrons = channel.efficiency * mu_p;
    const double darkElectrons = camera.darkCurrent * t;
    const double darkMean = camera.darkOffset + camera.gain * darkElectrons;
    const double darkVariance =
        camera.gain * camera.gain * (camera.readNoise * camera.readNoise + darkElectrons) +
        quantisation;
    // A slight compression towards full scale, as a real readout has.
    const double linear = camera.gain * electrons;
    // The loss grows with the square of the signal and reaches 1.2% at full scale, which gives the
    // linearity curve a bend to show.
    const double bent = linear * (1 - 0.012 * std::pow(linear / (ceiling - camera.darkOffset), 2));
    const auto [mean, variance] =
        Clipped(darkMean + bent, darkVariance + camera.gain * camera.gain * electrons, ceiling);
    // For 76800 photosites the spread is sqrt(2 / 76800), about half a percent.
    const double measuredVariance = variance * (1 + varianceSpread * unit(random));
    const double x = photons ? mu_p : t;
    c.sensitivity.x.push_back(x);
    c.sensitivity.y.push_back(mean - darkMean);
    c.photonTransfer.x.push_back(mean - darkMean);
    c.photonTransfer.y.push_back(measuredVariance - darkVariance);
    c.snr.x.push_back(x);
    c.snr.y.push_back((mean - darkMean) / std::sqrt(measuredVariance));
    c.darkMean.x.push_back(t);
    c.darkMean.y.push_back(darkMean + 0.02 * unit(random));
    c.darkVariance.x.push_back(t);
    c.darkVariance.y.push_back(darkVariance * (1 + varianceSpread * unit(random)));
    // The shortest exposure serves as zero exposure, where dark current adds next to nothing to
    // the read noise.
    if (i == 0) darkVariance0 = darkVariance;
    // The variance climbs with the light until clipping cuts it, so its largest value marks
    // saturation. Mean, step and curve marker are updated together and must stay in step.
    if (measuredVariance > highestVariance) {
      highestVariance = measuredVariance;
      saturationMean = mean - darkMean;
      c.saturation = mean - darkMean;
      saturationStep = static_cast<std::size_t>(i);
    }
    means.push_back(mean - darkMean);
    variances.push_back(measuredVariance);
  }

  // The signal-to-noise ratio means nothing past saturation, where clipping
  // takes the noise away.
  c.snr.x.resize(saturationStep + 1);
  c.snr.y.resize(saturationStep + 1);
  // Above dark, the variance is K squared times the electrons and the mean K times them, so the
  // slope is K. Stopping at 70% keeps clipped steps out of the fit.
  c.photonTransferFit = LeastSquares(c.photonTransfer, 0, 0.7 * saturationMean);
  const double k = c.photonTransferFit.slope;
  // Ends as the light of the last step whose mean does not exceed the saturation mean, in photons
  // or seconds like the curve.
  double saturationX = 0;
  for (std::size_t i = 0; i < means.size(); ++i)
    if (means[i] <= saturationMean) saturationX = c.sensitivity.x[i];
  c.sensitivityFit = LeastSquares(c.sensitivity, 0, 0.7 * saturationX);
  double leMin = 0, leMax = 0;
  for (std::size_t i = 0; i < means.size(); ++i) {
    const double x = c.sensitivity.x[i];
    // Near zero light the line itself is small and a relative deviation would swing widely; near
    // saturation clipping would dominate it.
    if (x < 0.05 * saturationX || x > 0.95 * saturationX) continue;
    const double line = c.sensitivityFit.slope * x + c.sensitivityFit.offset;
    const double deviation = 100 * (means[i] - line) / line;
    c.linearityDeviation.x.push_back(x);
    c.linearityDeviation.y.push_back(deviation);
    // Both limits start at 0, so the minimum is never positive and the maximum never negative.
    leMin = std::min(leMin, deviation);
    leMax = std::max(leMax, deviation);
  }
  // The dark fits use the whole exposure range. Their slopes are in DN and DN squared per second,
  // which is why the figures divide by K and by K squared.
  c.darkMeanFit = LeastSquares(c.darkMean, 0, longest);
  c.darkVarianceFit = LeastSquares(c.darkVariance, 0, longest);

  const double sigmaYDark = std::sqrt(darkVariance0);
  const double sigmaD = std::sqrt(std::max(darkVariance0 - quantisation, 0.0)) / k;
  const double eta = channel.efficiency;
  const double ueSat = saturationMean / k;
  // The electrons at which signal equals noise, from solving u * u = sigma * sigma + u. A dark
  // noise of 2.95 DN at K 0.42 gives about 7.6 e-.
  const double ueMin = std::sqrt(sigmaYDark * sigmaYDark / (k * k) + 0.25) + 0.5;
  for (double x : c.snr.x) {
    // Without photon counts x is a time, so the irradiance is needed to reach electrons.
    const double mu_e = photons ? eta * x : eta * camera.irradiance * x;
    c.snrModel.x.push_back(x);
    c.snrModel.y.push_back(mu_e / std::sqrt(sigmaD * sigmaD + quantisation / (k * k) + mu_e));
    // The ideal curve is the root of the photon number, so it stays empty when x is a time.
    if (photons) {
      c.snrIdeal.x.push_back(x);
      c.snrIdeal.y.push_back(std::sqrt(x));
    }
  }

  // Only the dark horizontal spectrum gets a peak, one cycle every eight photosites; the bright
  // ones rise at low frequencies instead. Dark levels are converted from electrons to DN by K.
  c.darkHorizontal = Spectrum(random, channelWidth, camera.dsnu * k * 0.8, 0.125, 0);
  c.darkVertical = Spectrum(random, channelHeight, camera.dsnu * k * 0.9, -1, 0);
  const double brightLevel = 0.5 * (ceiling - camera.darkOffset);
  c.brightHorizontal = Spectrum(random, channelWidth, brightLevel * camera.prnu / 100, -1, 6);
  c.brightVertical = Spectrum(random, channelHeight, brightLevel * camera.prnu / 100, -1, 4);
  c.dsnu = Deviations(random, sites, camera.dsnu * k, 9, camera.dsnu * k / 8);
  c.prnu = Deviations(random, sites, camera.prnu, 7, camera.prnu / 8);

  const auto set = [&](const char* key, double value) { result.figures[key] = {value, ""}; };
  // The key is still entered, without a value, so the note can explain the gap.
  const auto unknown = [&](const char* key, const char* note) {
    result.figures[key] = {std::nullopt, note};
  };
  set("K", k);
  set("inverse_K", 1 / k);
  set("sigma_y_dark", sigmaYDark);
  set("sigma_d", sigmaD);
  set("u_e_min", ueMin);
  set("u_e_sat", ueSat);
  set("SNR_max", std::sqrt(ueSat));
  set("LE_min", leMin);
  set("LE_max", leMax);
  set("u_I_mean", c.darkMeanFit.slope / k);
  set("u_I_var", c.darkVarianceFit.slope / (k * k));
  set("DSNU", camera.dsnu);
  set("DSNU_row", camera.dsnu * 0.2);
  set("DSNU_col", camera.dsnu * 0.3);
  set("DSNU_pixel", camera.dsnu * 0.93);
  set("PRNU", camera.prnu);
  set("PRNU_row", camera.prnu * 0.15);
  set("PRNU_col", camera.prnu * 0.25);
  set("PRNU_pixel", camera.prnu * 0.95);
  // Dynamic range is set in both cases because the efficiency cancels out of its ratio.
  if (photons) {
    set("QE", 100 * eta);
    set("responsivity", k * eta);
    set("u_p_min", ueMin / eta);
    set("u_p_sat", ueSat / eta);
    set("DR", ueSat / ueMin);
  } else {
    const char* note = "no photon counts in the descriptor";
    for (const char* key : {"QE", "responsivity", "u_p_min", "u_p_sat"})
      unknown(key, note);
    set("DR", ueSat / ueMin);
  }

  // Defects at photosites of this channel only.
  std::uniform_int_distribution<std::uint32_t> column(0, channelWidth - 1),
      row(0, channelHeight - 1);
  // Draws a place in the channel's grid and converts it to frame coordinates: column 5 of Gr, with
  // dx 1 in a cell of 2, is frame column 11. Braces evaluate from left to right, which fixes the
  // order of the draws.
  const auto place = [&](emva::Defect::Kind kind, int count, double value) {
    for (int i = 0; i < count; ++i)
      result.defects.push_back({column(random) * cell + channel.dx, row(random) * cell + channel.dy,
                                kind, value * (1 + 0.3 * unit(random))});
  };
  // Gives 3 to 7 hot, 0 to 2 dead and 2 to 5 noisy photosites per channel.
  place(emva::Defect::Kind::kHot, 3 + static_cast<int>(random() % 5), camera.darkOffset + 400);
  place(emva::Defect::Kind::kDead, static_cast<int>(random() % 3), 0.3 * brightLevel);
  place(emva::Defect::Kind::kNoisy, 2 + static_cast<int>(random() % 4), 12 * sigmaYDark);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mono = argc == 3 && std::string(argv[1]) == "--mono";
  if (argc != 2 && !mono) {
    std::fprintf(stderr, "usage: make_emva_report [--mono] FILE.html\n");
    return 2;
  }
  // One generator runs through all channels in turn, so an added or removed draw changes
  // everything drawn after it.
  std::mt19937 random(20261218);
  emva::Results results;
  std::vector<Channel> channels;
  Camera camera;
  if (mono) {
    camera = {10, 1280, 1024, 0.08, 16, 9, 120, 4.0e5, 1.6, 0.6};
    channels = {{"mono", 0.55, 0, 0}};
    results.pattern = "mono";
  } else {
    camera = {12, 640, 480, 0.42, 64, 7, 35, 1.2e6, 1.1, 0.8};
    channels = {{"R", 0.38, 0, 0}, {"Gr", 0.62, 1, 0}, {"Gb", 0.61, 0, 1}, {"B", 0.44, 1, 1}};
    results.pattern = "rggb";
  }
  results.bits = camera.bits;
  results.width = camera.width;
  results.height = camera.height;
  // Needed before any channel is simulated, as it sets the exposure range they share.
  double leastEfficiency = 1;
  for (const Channel& channel : channels)
    leastEfficiency = std::min(leastEfficiency, channel.efficiency);
  for (const Channel& channel : channels)
    results.channels.push_back(
        Simulate(camera, channel, leastEfficiency, mono ? 1 : 2, !mono, random));
  // The fit and linearity percentages repeat limits written into Simulate, so change both
  // together.
  results.method = {
      "K from the photon transfer fit over 0 to 70% of the mean at saturation.",
      "Saturation: the exposure step of the largest temporal variance.",
      "Responsivity from the sensitivity fit over 0 to 70% of the light at saturation.",
      "Linearity error over 5% to 95% of the light at saturation.",
      "Absolute sensitivity threshold: the standard's approximation.",
      "Defects: hot above 6 DSNU from the dark mean, dead below 50% of the bright mean, noisy "
      "above 5 times the temporal dark noise; DSNU and PRNU include them.",
  };
  // The file name is the last argument in both forms of the command.
  if (Status written = WriteEmvaReport(results, argv[argc - 1]); !written) {
    std::fprintf(stderr, "%s\n", written.error().message.c_str());
    return 1;
  }
  return 0;
}
