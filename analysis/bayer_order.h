// The Bayer order stage: green on the diagonal whose samples agree, and
// blue where the other diagonal varies more for its level and grows towards
// the top of the picture. The signs for red against blue are weak; the
// probabilities say so.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/decoded_rows.h"
#include "core/formats.h"

namespace mirelva::analysis {

struct CfaBelief {
  CfaPattern cfa;
  double probability;
};

// The four orders with their probabilities (summing to 1), from the rows of
// the image, which are `rowCount` rows from grid row `firstRow` on, `width`
// samples wide.
std::vector<CfaBelief> FindCfa(const DecodedRows& rows, std::uint32_t width, std::uint64_t firstRow,
                               std::uint64_t rowCount);

// How sure `beliefs` are of `cfa` against the order with red and blue
// swapped, green's place given: 0 when both are as likely, 1 when the other
// is ruled out.
double OrderConfidence(const std::vector<CfaBelief>& beliefs, CfaPattern cfa);

}  // namespace mirelva::analysis
