// A sensor's characterisation from a descriptor's series of images: every
// image is read once, in order, and only a pair's first image or a stack's
// per-photosite sums are held while a series is read; what is kept past a
// series is the channel figures and the mean images of one dark and one
// bright stack.
#pragma once

#include <string>
#include <vector>

#include "analysis/emva_descriptor.h"
#include "analysis/emva_images.h"
#include "analysis/emva_results.h"
#include "core/pattern.h"
#include "core/result.h"
#include "core/run_options.h"

namespace mirelva::emva {

// A photosite is hot when its dark mean lies this many robust deviations
// (1.4826 median absolute deviations) of its channel's dark means above the
// channel's median: past that, a normal spread leaves none of a sensor's
// photosites.
inline constexpr double kHotDeviations = 6;
// Dead when its response to light is below this share of the channel's
// median response.
inline constexpr double kDeadShare = 0.5;
// Noisy when its temporal deviation in the dark is this many times the
// channel's median one: the deviation of 2 or more images spreads by well
// under this.
inline constexpr double kNoisyFactor = 3;
// A bright series is saturated when this share of its samples is at the
// depth's largest value.
inline constexpr double kSaturatedShare = 0.5;
// Bins of the DSNU and PRNU histograms.
inline constexpr unsigned kHistogramBins = 128;

// A layout option given in `options` that the descriptor's n line
// contradicts ("--width 40 contradicts the descriptor's n line, whose width
// is 36"), or none: the options that agree, or were not given, are taken.
std::optional<std::string> Contradiction(const RunOptions& options, const Descriptor& d);

// A series whose images are found: raw files of several frames give each
// chosen frame.
struct ListedSeries {
  bool bright = false;
  double exposureNs = 0;
  std::optional<double> photons;  // per photosite; none for a dark series or when not measured
  std::vector<ImageRef> images;
  std::string name;  // for messages: "line 7", "the dark images of 10 ms"
};

// Characterises the sensor whose images `descriptor` lists, read with `how`
// (its width, height and depth are set from the descriptor), one channel
// per channel of `pattern`. Warnings go to `warnings`.
Result<Results> Characterise(const Descriptor& descriptor, ImageReading how, const Pattern& pattern,
                             std::vector<std::string>* warnings);

// The same from series already listed, at the size and depth `how` gives.
Result<Results> Characterise(const std::vector<ListedSeries>& series, const ImageReading& how,
                             const Pattern& pattern);

}  // namespace mirelva::emva
