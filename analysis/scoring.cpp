/*
 * Turns the stages' measurements into beliefs between 0 and 1, and the geometry found into a
 * layout. BestCandidates then ranks scored layouts and drops repeats. The functions share no
 * state, only the weights above them and those of the format stage.
 */
#include "analysis/scoring.h"

#include <algorithm>
#include <cmath>

namespace mirelva::analysis {
namespace {

// A dip whose difference is half its baseline's or less is sure to be rows.
constexpr double kSureDip = 0.5;
// A lag a quarter less deep than the deepest is e^-1 as likely.
constexpr double kDepthWeight = 4.0;
// Keeps a difference of 0 from dividing by zero.
constexpr double kNoDifference = 1e-9;

}  // namespace

// A format's share of the total weight, its own term being 1. Of two formats where one is half as
// likely, the cheaper gets 1 / 1.5 and the other 1 / 3.
double FormatBelief(const std::vector<FormatCost>& formats, std::size_t i) {
  double sum = 0;
  for (std::size_t j = 0; j < formats.size(); ++j) {
    const double gap = formats[j].bitsPerByte - formats[i].bitsPerByte;
    // Formats of equal cost are one reading, so they must not split the belief between them.
    if (j != i && std::abs(gap) < kSameCost) continue;
    sum += std::exp(-kBeliefPerBit * gap);
  }
  return 1.0 / sum;
}

double LagBelief(const RowLag& lag, double bestDifference) {
  // A ratio of 0.8 gives 0.4, and one of 1 or more gives 0. A difference a quarter above the best
  // then multiplies that by about 0.37.
  return std::clamp((1 - lag.ratio) / kSureDip, 0.0, 1.0) *
         std::exp(-kDepthWeight *
                  std::max(0.0, lag.difference / (bestDifference + kNoDifference) - 1));
}

double GeometryBelief(const Geometry& g, std::uint64_t fileBytes) {
  const double used =
      static_cast<double>(g.rows * g.pitchBits / 8) / static_cast<double>(fileBytes);
  // The root softens the penalty: rows covering 81% of the file still give 0.9.
  return std::sqrt(std::clamp(used, 0.0, 1.0));
}

RawLayout LayoutOf(const Geometry& g) {
  RawLayout layout = g.format;
  layout.header = (g.startBit + g.firstRow * g.pitchBits) / 8;
  // Where RowPitch gives 0, the row is compared in bits, so a pitch that is no whole number of
  // bytes can still match.
  const auto matches = [&](const RawLayout& l) {
    const std::uint64_t pitch = RowPitch(l, g.width);
    return pitch != 0 ? pitch * 8 == g.pitchBits : std::uint64_t{g.width} * l.depth == g.pitchBits;
  };
  if (matches(layout)) return layout;
  if (layout.packing == Packing::kAligned) {
    RawLayout packed = layout;
    packed.packing = Packing::kPacked;
    if (matches(packed)) return packed;
  }
  // An explicit stride is the last resort, for rows that neither the format's own pitch nor the
  // packed one explains.
  layout.stride = g.pitchBits / 8;
  return layout;
}

std::vector<LayoutCandidate> BestCandidates(std::vector<LayoutCandidate> candidates,
                                            std::size_t top) {
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const LayoutCandidate& a, const LayoutCandidate& b) { return a.score > b.score; });
  std::vector<LayoutCandidate> unique;
  for (const LayoutCandidate& candidate : candidates) {
    if (unique.size() == top) break;
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const LayoutCandidate& u) {
      return u.SameLayout(candidate) && u.cfa == candidate.cfa;
    });
    // Candidates arrive best first, so the copy kept is the highest scoring; the same layout with
    // another cfa stays.
    if (!seen) unique.push_back(candidate);
  }
  return unique;
}

}  // namespace mirelva::analysis
