// Rows of the file's row blocks decoded on a row grid, and how alike two of
// them are: what the row start, width, image rows and Bayer order stages
// all look at.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/file_sample.h"
#include "core/layout.h"

namespace mirelva::analysis {

// Rows of every block, decoded from the row grid `startBit + k * pitchBits`,
// `count` samples each; `index` holds each row's k, `block` its block.
struct DecodedRows {
  std::size_t count = 0;
  std::vector<Samples> rows;
  std::vector<std::uint64_t> index;
  std::vector<std::size_t> block;

  // Whether row `r + k` of the same block lies `k` rows below row `r`.
  bool Consecutive(std::size_t r, std::size_t k) const {
    return block[r + k] == block[r] && index[r + k] == index[r] + k;
  }
};

// Decodes `count` samples of the row starting at bit `rowBit` of the file,
// if the block holds the row's `rowBits` whole.
bool DecodeFromBlock(const RawLayout& format, const RowBlock& block, std::uint64_t rowBit,
                     std::size_t count, std::uint64_t rowBits, std::uint16_t* out);

// Decodes up to `rowsPerBlock` rows of each block into `decoded`, reusing
// the rows it holds: a caller that tries many row starts keeps one set of
// rows instead of allocating them anew.
void DecodeBlocksInto(const RawLayout& format, const std::vector<RowBlock>& blocks,
                      std::uint64_t startBit, std::uint64_t pitchBits, std::size_t count,
                      std::size_t rowsPerBlock, DecodedRows& decoded);

DecodedRows DecodeBlocks(const RawLayout& format, const std::vector<RowBlock>& blocks,
                         std::uint64_t startBit, std::uint64_t pitchBits, std::size_t count,
                         std::size_t rowsPerBlock = 1000);

// Bits per sample that coding row `a` from row `b` costs, over `width`.
double RowPairCost(const Samples& a, const Samples& b, std::uint32_t width);

// Mean difference between the samples of two rows, on the samples' scale.
double RowPairDifference(const Samples& a, const Samples& b, std::uint32_t width);

// Whether the row's first `width` samples are all one value.
bool Constant(const Samples& row, std::uint32_t width);

// The median over the rows two apart in the blocks of `measure`.
template <typename Measure>
double TypicalRowPair(const DecodedRows& rows, std::uint32_t width, Measure measure) {
  std::vector<double> costs;
  for (std::size_t r = 0; r + 2 < rows.rows.size(); ++r) {
    if (!rows.Consecutive(r, 2)) continue;
    costs.push_back(measure(rows.rows[r], rows.rows[r + 2], width));
  }
  if (costs.empty()) return 0;
  std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
  return costs[costs.size() / 2];
}

}  // namespace mirelva::analysis
