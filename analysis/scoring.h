// Scoring: how sure the detective is of each candidate, as the product of
// its beliefs in the sample format, the row lag, the geometry and the Bayer
// order; and the candidates ranked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/geometry.h"
#include "analysis/layout_guess.h"
#include "analysis/row_pitch.h"
#include "analysis/sample_format.h"
#include "core/layout.h"

namespace mirelva::analysis {

// A format that needs one bit per byte fewer than another is e^40 times as
// likely: a piece's thousand bytes explained by that many fewer bits.
inline constexpr double kBeliefPerBit = 40.0;

// How much likelier format `i` is than the others, from how many fewer bits
// it needs per byte; formats that decode alike count as one.
double FormatBelief(const std::vector<FormatCost>& formats, std::size_t i);

// How sure the rows are `lag.lag` bytes two apart: a deep dip, and nearly as
// deep as the deepest.
double LagBelief(const RowLag& lag, double bestDifference);

// How much of a file of `fileBytes` the geometry's rows explain.
double GeometryBelief(const Geometry& g, std::uint64_t fileBytes);

// The layout options that reproduce the geometry: the packing's own pitch
// when it matches, a stride otherwise.
RawLayout LayoutOf(const Geometry& g);

// At most `top` candidates, best first, each layout and order once.
std::vector<LayoutCandidate> BestCandidates(std::vector<LayoutCandidate> candidates,
                                            std::size_t top);

}  // namespace mirelva::analysis
