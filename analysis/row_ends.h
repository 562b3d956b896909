// Where the rows' ends line up: the row pitch refined. From one row to the
// next, a scene's slanting detail can make a lag a sample or two off look
// as good as the right one; but over the whole file only the right one
// keeps each row's end in one column: the padding, or the jump from a
// row's last samples to the next row's first, which are of other colours.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "analysis/file_sample.h"
#include "core/layout.h"

namespace mirelva::analysis {

struct RowLagFit {
  std::uint64_t lag;   // the two-row lag at which the rows' ends line up
  std::uint64_t seam;  // byte, below the lag, where rows seem to start
  // Every lag tried with the byte where its rows seem to start.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seams;
};

// The two-row lag near `lag` at which the ends of the rows line up all
// through the file, and where rows start at `others` too.
RowLagFit RefineRowLag(const RawLayout& format, const std::vector<RowBlock>& blocks,
                       std::uint64_t lag, const std::vector<std::uint64_t>& others);

}  // namespace mirelva::analysis
