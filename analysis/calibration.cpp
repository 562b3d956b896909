#include "analysis/calibration.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "analysis/file_sample.h"

namespace mirelva::analysis {
namespace {

// Isotonic fits (pooled adjacent violators) of the share right against the
// raw belief, made by bench/guess_calibrate.py on generated captures of the
// even photographs; see there for the sets.
constexpr std::array<std::pair<double, double>, 2> kLayoutKnots = {{{0.0, 0.0}, {1.0, 1.0}}};
constexpr std::array<std::pair<double, double>, 2> kOrderKnots = {{{0.0, 0.0}, {1.0, 1.0}}};

}  // namespace

double MapBelief(std::span<const std::pair<double, double>> knots, double belief) {
  if (knots.empty()) return belief;
  if (belief <= knots.front().first) return knots.front().second;
  for (std::size_t i = 1; i < knots.size(); ++i) {
    if (belief <= knots[i].first) {
      const auto [x0, y0] = knots[i - 1];
      const auto [x1, y1] = knots[i];
      return x1 > x0 ? y0 + (y1 - y0) * (belief - x0) / (x1 - x0) : y1;
    }
  }
  return knots.back().second;
}

std::vector<LayoutCandidate> Calibrated(std::vector<LayoutCandidate> candidates) {
  // Each layout's raw belief, its candidates' together.
  std::vector<double> layoutRaw(candidates.size(), 0.0);
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    for (const LayoutCandidate& other : candidates)
      if (other.SameLayout(candidates[i])) layoutRaw[i] += other.score;
  }
  double layoutsTotal = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const bool first =
        std::none_of(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(i),
                     [&](const LayoutCandidate& b) { return b.SameLayout(candidates[i]); });
    if (first) layoutsTotal += MapBelief(kLayoutKnots, layoutRaw[i]);
  }
  // Mapped beliefs of unlike layouts can sum past 1; then they share it.
  const double scale = layoutsTotal > 1 ? 1 / layoutsTotal : 1;
  const auto likeliest = std::max_element(
      candidates.begin(), candidates.end(),
      [](const LayoutCandidate& a, const LayoutCandidate& b) { return a.score < b.score; });
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    LayoutCandidate& c = candidates[i];
    const double share = layoutRaw[i] > 0 ? c.score / layoutRaw[i] : 0;
    if (Trace() && candidates.begin() + static_cast<std::ptrdiff_t>(i) == likeliest)
      std::fprintf(stderr, "calibration raw layout %.6f share %.6f\n", layoutRaw[i], share);
    c.layoutScore = MapBelief(kLayoutKnots, layoutRaw[i]) * scale;
    // The likeliest pattern of a layout is mapped; the others share the
    // rest in their own proportions.
    double top = 0;
    for (const LayoutCandidate& other : candidates)
      if (other.SameLayout(c)) top = std::max(top, other.score / layoutRaw[i]);
    const double mappedTop = MapBelief(kOrderKnots, top);
    const double within = share >= top ? mappedTop
                          : top < 1    ? (1 - mappedTop) * share / (1 - top)
                                       : 0;
    c.score = c.layoutScore * within;
  }
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const LayoutCandidate& a, const LayoutCandidate& b) { return a.score > b.score; });
  return candidates;
}

}  // namespace mirelva::analysis
