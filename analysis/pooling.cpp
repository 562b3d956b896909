#include "analysis/pooling.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/bayer_order.h"

namespace mirelva::analysis {
namespace {

// A file that does not offer a layout among its candidates gives it this
// score: unlikely, but one odd file does not veto the others.
constexpr double kAbsentScore = 1e-3;

bool SameCandidate(const LayoutCandidate& a, const LayoutCandidate& b) {
  return a.SameLayout(b) && a.kind == b.kind && (a.kind == PatternKind::kMono || a.cfa == b.cfa);
}

// The median of the levels the files found, or none when fewer than half
// found one.
std::optional<std::uint32_t> MedianLevel(std::vector<std::uint32_t> found, std::size_t files) {
  if (found.empty() || found.size() * 2 < files) return std::nullopt;
  std::nth_element(found.begin(), found.begin() + static_cast<std::ptrdiff_t>(found.size() / 2),
                   found.end());
  return found[found.size() / 2];
}

}  // namespace

PooledGuess PoolCandidates(const std::vector<std::vector<LayoutCandidate>>& perFile,
                           std::size_t top) {
  PooledGuess pooled;
  std::vector<LayoutCandidate> all;
  for (const std::vector<LayoutCandidate>& file : perFile) {
    for (const LayoutCandidate& c : file) {
      if (std::none_of(all.begin(), all.end(),
                       [&](const LayoutCandidate& a) { return SameCandidate(a, c); }))
        all.push_back(c);
    }
  }
  if (all.empty()) return pooled;
  // Log-likelihoods, pooled over the files; then as probabilities.
  std::vector<double> logs(all.size(), 0.0);
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::vector<std::uint32_t> blacks, whites;
    for (const std::vector<LayoutCandidate>& file : perFile) {
      const auto own = std::find_if(file.begin(), file.end(), [&](const LayoutCandidate& c) {
        return SameCandidate(c, all[i]);
      });
      logs[i] += std::log(own == file.end() ? kAbsentScore : std::max(own->score, kAbsentScore));
      if (own != file.end() && own->black) blacks.push_back(*own->black);
      if (own != file.end() && own->white) whites.push_back(*own->white);
    }
    all[i].black = MedianLevel(blacks, perFile.size());
    all[i].white = MedianLevel(whites, perFile.size());
  }
  // Files of one sensor mode share their scenes' kind and their light, so
  // their evidence is not independent: the product of n files' likelihoods
  // counts what they share n times. Taken to the power 1/sqrt(n), eight
  // files weigh as about three independent ones, which kept the pooled
  // order's confidence from overstating on sets of eight captures
  // (bench/guess_measure.py --same-layout).
  const double shared = std::sqrt(static_cast<double>(std::max<std::size_t>(perFile.size(), 1)));
  for (double& l : logs)
    l /= shared;
  const double most = *std::max_element(logs.begin(), logs.end());
  double sum = 0;
  for (double l : logs)
    sum += std::exp(l - most);
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i].score = std::exp(logs[i] - most) / sum;
  // Red against blue from the pooled evidence: the same layout with the
  // colours swapped.
  for (LayoutCandidate& c : all) {
    std::vector<CfaBelief> orders;
    for (const LayoutCandidate& other : all)
      if (other.SameLayout(c) && other.kind == c.kind) orders.push_back({other.cfa, other.score});
    c.orderConfidence = OrderConfidence(orders, c.cfa);
  }
  for (LayoutCandidate& c : all) {
    c.layoutScore = 0;
    for (const LayoutCandidate& other : all)
      if (other.SameLayout(c)) c.layoutScore += other.score;
  }
  std::stable_sort(all.begin(), all.end(), [](const LayoutCandidate& a, const LayoutCandidate& b) {
    return a.score > b.score;
  });
  if (all.size() > top) all.resize(top);
  for (std::size_t f = 0; f < perFile.size(); ++f) {
    if (perFile[f].empty() || !perFile[f].front().SameLayout(all.front()))
      pooled.disagreeing.push_back(f);
  }
  pooled.candidates = std::move(all);
  return pooled;
}

}  // namespace mirelva::analysis
