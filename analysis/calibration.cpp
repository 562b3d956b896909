#include "analysis/calibration.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

#include "analysis/calibration_knots.h"
#include "analysis/file_sample.h"

namespace mirelva::analysis {
namespace {

// Indexed by PatternKind.
constexpr std::array<KindMaps, 4> kMaps = {{
    {knots::kBayerLayout, knots::kBayerOrder},
    {knots::kMonoLayout, knots::kMonoOrder},
    {knots::kQuadLayout, knots::kQuadOrder},
    {knots::kTileLayout, knots::kTileOrder},
}};
static_assert(static_cast<std::size_t>(PatternKind::kBayer) == 0 &&
              static_cast<std::size_t>(PatternKind::kMono) == 1 &&
              static_cast<std::size_t>(PatternKind::kQuad) == 2 &&
              static_cast<std::size_t>(PatternKind::kTile) == 3);

// A layout's raw belief (its candidates' together) and the shares of it
// held by its likeliest pattern and by the runner-up.
struct LayoutBelief {
  double raw = 0, top = 0, second = 0;
};

}  // namespace

double MapBelief(std::span<const std::pair<double, double>> knots, double belief) {
  if (knots.empty()) return belief;
  // The maps are fitted on the answers given first, whose beliefs seldom
  // fall below the first knot; a runner-up's weaker belief would otherwise
  // take that knot's share and could outrank the answer. Below it the map
  // falls to nothing at no belief.
  if (belief <= knots.front().first) {
    const auto [x0, y0] = knots.front();
    return x0 > 0 ? y0 * std::max(belief, 0.0) / x0 : y0;
  }
  for (std::size_t i = 1; i < knots.size(); ++i) {
    if (belief <= knots[i].first) {
      const auto [x0, y0] = knots[i - 1];
      const auto [x1, y1] = knots[i];
      return x1 > x0 ? y0 + (y1 - y0) * (belief - x0) / (x1 - x0) : y1;
    }
  }
  return knots.back().second;
}

const KindMaps& MapsOf(PatternKind kind) {
  return kMaps[static_cast<std::size_t>(kind)];
}

std::vector<LayoutCandidate> Calibrated(std::vector<LayoutCandidate> candidates) {
  const std::size_t n = candidates.size();
  std::vector<LayoutBelief> beliefs(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (const LayoutCandidate& other : candidates)
      if (other.SameLayout(candidates[i])) beliefs[i].raw += other.score;
  }
  double layoutsTotal = 0;
  for (std::size_t i = 0; i < n; ++i) {
    LayoutBelief& b = beliefs[i];
    bool first = true;
    for (std::size_t j = 0; j < n; ++j) {
      if (!candidates[j].SameLayout(candidates[i])) continue;
      first = first && j >= i;
      const double share = b.raw > 0 ? candidates[j].score / b.raw : 0;
      b.second = std::max(b.second, std::min(b.top, share));
      b.top = std::max(b.top, share);
    }
    // A layout's candidates share its pattern kind, so any of them picks
    // its maps.
    if (first) layoutsTotal += MapBelief(MapsOf(candidates[i].kind).layout, b.raw);
  }
  // Mapped beliefs of unlike layouts can sum past 1; then they share it.
  const double scale = layoutsTotal > 1 ? 1 / layoutsTotal : 1;
  std::vector<double> rawScores(n);
  for (std::size_t i = 0; i < n; ++i) {
    LayoutCandidate& c = candidates[i];
    const LayoutBelief& b = beliefs[i];
    const KindMaps& maps = MapsOf(c.kind);
    const double share = b.raw > 0 ? c.score / b.raw : 0;
    c.layoutScore = MapBelief(maps.layout, b.raw) * scale;
    // The likeliest pattern of a layout is mapped; the others share the
    // rest in their own proportions. It stays the likeliest: no less
    // likely than the runner-up is once the rest is shared.
    const double mappedTop =
        std::max(MapBelief(maps.order, b.top), b.top < 1 ? b.second / (1 - b.top + b.second) : 0);
    const double within = share >= b.top ? mappedTop
                          : b.top < 1 ? std::min(mappedTop, (1 - mappedTop) * share / (1 - b.top))
                                      : 0;
    rawScores[i] = c.score;
    c.score = c.layoutScore * within;
  }
  // Ties, such as a runner-up raised to the likeliest, go to the likelier
  // raw belief.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (candidates[a].score != candidates[b].score)
      return candidates[a].score > candidates[b].score;
    return rawScores[a] > rawScores[b];
  });
  // What bench/guess_calibrate.py fits the maps to: the beliefs behind the
  // answer given first.
  if (Trace() && n > 0) {
    const LayoutBelief& b = beliefs[order.front()];
    std::fprintf(stderr, "calibration raw layout %.6f share %.6f\n", b.raw, b.top);
  }
  std::vector<LayoutCandidate> sorted;
  sorted.reserve(n);
  for (std::size_t i : order)
    sorted.push_back(std::move(candidates[i]));
  return sorted;
}

}  // namespace mirelva::analysis
