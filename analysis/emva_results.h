// What a characterisation of the sensor finds, per colour channel: the
// figures of the linear camera model (gain, noise, saturation, linearity,
// dark current, non-uniformity), the curves they were fitted on, and the
// defective photosites. The command's text and JSON, the HTML report and the
// Python module all read this one value; none of them computes anything.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirelva::emva {

// One figure of a channel: its value, or why the data cannot give it ("no
// photon counts in the descriptor", "fewer than three dark exposure times").
struct Figure {
  std::optional<double> value;
  std::string note;
};

// The figures in the order every output lists them, with their units. The
// key is the JSON key and the key of ChannelResult::figures.
struct FigureRow {
  std::string_view key;
  std::string_view quantity;
  std::string_view unit;
};
inline constexpr std::array kFigureRows = {
    FigureRow{"K", "overall system gain", "DN/e-"},
    FigureRow{"inverse_K", "inverse system gain", "e-/DN"},
    FigureRow{"QE", "quantum efficiency", "%"},
    FigureRow{"responsivity", "responsivity", "DN/p"},
    FigureRow{"sigma_y_dark", "temporal dark noise", "DN"},
    FigureRow{"sigma_d", "temporal dark noise", "e-"},
    FigureRow{"u_p_min", "absolute sensitivity threshold", "p"},
    FigureRow{"u_e_min", "absolute sensitivity threshold", "e-"},
    FigureRow{"u_p_sat", "saturation capacity", "p"},
    FigureRow{"u_e_sat", "saturation capacity", "e-"},
    FigureRow{"SNR_max", "maximum signal-to-noise ratio", "ratio"},
    FigureRow{"DR", "dynamic range", "ratio"},
    FigureRow{"LE_min", "linearity error, least", "%"},
    FigureRow{"LE_max", "linearity error, greatest", "%"},
    FigureRow{"u_I_mean", "dark current from the mean", "e-/s"},
    FigureRow{"u_I_var", "dark current from the variance", "e-/s"},
    FigureRow{"DSNU", "dark signal non-uniformity", "e-"},
    FigureRow{"DSNU_row", "dark signal non-uniformity, rows", "e-"},
    FigureRow{"DSNU_col", "dark signal non-uniformity, columns", "e-"},
    FigureRow{"DSNU_pixel", "dark signal non-uniformity, photosites", "e-"},
    FigureRow{"PRNU", "photo response non-uniformity", "%"},
    FigureRow{"PRNU_row", "photo response non-uniformity, rows", "%"},
    FigureRow{"PRNU_col", "photo response non-uniformity, columns", "%"},
    FigureRow{"PRNU_pixel", "photo response non-uniformity, photosites", "%"},
};

// Points of a curve, x[i] against y[i].
struct Series {
  std::vector<double> x;
  std::vector<double> y;
};

// The straight line y = slope * x + offset, fitted on the points whose x
// lies in [from, to].
struct Fit {
  double slope = 0;
  double offset = 0;
  double from = 0;
  double to = 0;
};

// The deviation of a stack's mean image at each spatial frequency of its
// rows (horizontal) or columns (vertical), from 0 to 0.5 cycles per
// photosite of the channel.
struct Spectrogram {
  std::vector<double> frequency;
  std::vector<double> deviation;  // DN
};

// A histogram of the deviations of a stack's mean image from its mean, on
// a logarithmic count axis; `model` is the normal distribution of the same
// deviation over the same bins, for comparison (empty when not computed).
struct Histogram {
  std::vector<double> centre;  // DN for the dark image, % for the bright one
  std::vector<double> count;
  std::vector<double> model;
};

struct Defect {
  enum class Kind : std::uint8_t { kHot, kDead, kNoisy };
  std::uint32_t x = 0;  // photosite of the whole mosaic
  std::uint32_t y = 0;
  Kind kind = Kind::kHot;
  double value = 0;  // DN: the dark mean of a hot one, the bright mean of a
                     // dead one, the temporal deviation of a noisy one
};

// "hot", "dead", "noisy".
constexpr std::string_view KindName(Defect::Kind kind) {
  switch (kind) {
    case Defect::Kind::kHot:
      return "hot";
    case Defect::Kind::kDead:
      return "dead";
    case Defect::Kind::kNoisy:
      return "noisy";
  }
  return "";
}

// The curves behind a channel's figures.
struct ChannelCurves {
  // The sensitivity, SNR and linearity curves run against the photons per
  // photosite when the data give them, otherwise against the exposure time
  // in seconds.
  bool againstPhotons = false;
  Series sensitivity;  // mu_y - mu_y.dark (DN)
  Fit sensitivityFit;
  Series photonTransfer;  // x: mu_y - mu_y.dark, y: sigma2_y - sigma2_y.dark (DN^2)
  Fit photonTransferFit;
  // The x of the saturation point, on the photon transfer curve's axis.
  std::optional<double> saturation;
  Series snr;                 // measured
  Series snrModel;            // the linear model with the fitted figures
  Series snrIdeal;            // sqrt(mu_p), when against photons
  Series linearityDeviation;  // %
  Series darkMean;            // x: exposure time (s), y: mu_y.dark (DN)
  Fit darkMeanFit;
  Series darkVariance;  // x: exposure time (s), y: sigma2_y.dark (DN^2)
  Fit darkVarianceFit;
  Spectrogram darkHorizontal, darkVertical, brightHorizontal, brightVertical;
  Histogram dsnu, prnu;
};

struct ChannelResult {
  std::string name;                                    // "R", "Gr", "Gb", "B", "I", "W" or "mono"
  std::map<std::string, Figure, std::less<>> figures;  // every kFigureRows key
  std::vector<Defect> defects;
  ChannelCurves curves;
};

struct Results {
  unsigned bits = 0;        // DN are samples at this depth
  std::uint32_t width = 0;  // the whole mosaic, in photosites
  std::uint32_t height = 0;
  std::string pattern;  // as --cfa names it: "rggb", "mono", ...
  std::vector<ChannelResult> channels;
  // What a reader of the figures needs to know about how they were found:
  // the fit ranges, the defect thresholds, whether DSNU and PRNU include the
  // defects, which absolute sensitivity threshold is given.
  std::vector<std::string> method;
};

}  // namespace mirelva::emva
