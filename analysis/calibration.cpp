#include "analysis/calibration.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "analysis/file_sample.h"

namespace mirelva::analysis {
namespace {

// Isotonic fits (pooled adjacent violators) of the share right against the
// raw belief, made by bench/guess_calibrate.py on 300 generated captures of
// the even photographs (guess_testset.py --half even --kinds
// bayer,bayer,bayer,mono,quad --max-pixels 6000000, seeds 601 and 602):
// (mean raw belief, share right) of each pooled block.
constexpr std::array<std::pair<double, double>, 10> kLayoutKnots = {{{0.2014, 0.0},
                                                                     {0.2976, 0.333},
                                                                     {0.4145, 0.4},
                                                                     {0.5213, 0.433},
                                                                     {0.5853, 0.571},
                                                                     {0.6453, 0.614},
                                                                     {0.8543, 0.742},
                                                                     {0.9999, 0.75},
                                                                     {1.0, 0.857},
                                                                     {1.0001, 1.0}}};
// The likeliest pattern's share of its layout's belief against the share of
// files whose pattern and order were right, the layout being right.
constexpr std::array<std::pair<double, double>, 10> kOrderKnots = {{{0.2908, 0.0},
                                                                    {0.4828, 0.222},
                                                                    {0.5244, 0.267},
                                                                    {0.5672, 0.368},
                                                                    {0.6043, 0.5},
                                                                    {0.6351, 0.609},
                                                                    {0.6639, 0.667},
                                                                    {0.753, 0.806},
                                                                    {0.8687, 0.929},
                                                                    {0.9702, 1.0}}};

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
