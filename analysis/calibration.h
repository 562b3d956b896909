// Scores that mean what they say: the detective's beliefs, products of
// weights tuned for ranking, mapped to the share of answers that were right
// when given that belief on generated captures (bench/guess_calibrate.py).
// Each pattern kind the detective decides has maps of its own: how often a
// belief is right depends on the kind (a monochrome or Quad Bayer layout is
// missed more often than a Bayer one at the same belief), so one map fitted
// on one mix of kinds overstates or understates on another.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "analysis/layout_guess.h"

namespace mirelva::analysis {

// A rising piecewise-linear map from a belief to the share right, as knots
// (belief, share); beliefs beyond the ends take the end's share.
double MapBelief(std::span<const std::pair<double, double>> knots, double belief);

// The maps of a decided pattern kind: a layout's belief to the share of
// layouts right, and its likeliest pattern's share of that belief to the
// share of patterns (order included) right, the layout being right.
struct KindMaps {
  std::span<const std::pair<double, double>> layout, order;
};
const KindMaps& MapsOf(PatternKind kind);

// The candidates' scores as probabilities: each layout's belief (its
// candidates' together) mapped to the share of layouts right, times its
// pattern's share within the layout mapped to the share of orders right,
// by the maps of the layout's pattern kind. `layoutScore` is set to the
// layout's probability. Best first.
std::vector<LayoutCandidate> Calibrated(std::vector<LayoutCandidate> candidates);

}  // namespace mirelva::analysis
