// Scores that mean what they say: the detective's beliefs, products of
// weights tuned for ranking, mapped to the share of answers that were right
// when given that belief on generated captures (bench/guess_calibrate.py).
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "analysis/layout_guess.h"

namespace mirelva::analysis {

// A rising piecewise-linear map from a belief to the share right, as knots
// (belief, share); beliefs beyond the ends take the end's share.
double MapBelief(std::span<const std::pair<double, double>> knots, double belief);

// The candidates' scores as probabilities: each layout's belief (its
// candidates' together) mapped to the share of layouts right, times its
// pattern's share within the layout mapped to the share of orders right.
// `layoutScore` is set to the layout's probability. Best first.
std::vector<LayoutCandidate> Calibrated(std::vector<LayoutCandidate> candidates);

}  // namespace mirelva::analysis
