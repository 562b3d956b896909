// One layout for many files: the files of one sensor mode share their
// layout, so the evidence of each is pooled into one ranking, red against
// blue included.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "analysis/layout_guess.h"

namespace mirelva::analysis {

struct PooledGuess {
  std::vector<LayoutCandidate> candidates;  // best first, scores summing to at most 1
  // The files (by index) whose own likeliest layout is not the pooled best.
  std::vector<std::size_t> disagreeing;
};

// The layouts likeliest for all of `perFile` together, each file's
// candidates as GuessLayouts gave them: a layout's pooled likelihood is the
// product of its scores in every file, a file that did not offer it
// counting as having all but ruled it out. At most `top` candidates.
PooledGuess PoolCandidates(const std::vector<std::vector<LayoutCandidate>>& perFile,
                           std::size_t top);

}  // namespace mirelva::analysis
