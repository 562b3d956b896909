/*
 * Turns blocks of a file's bytes into rows of samples on an assumed row grid, and compares such
 * rows. DecodeBlocks hands an empty DecodedRows to DecodeBlocksInto, which finds the first grid
 * row in a block and calls DecodeFromBlock until a row no longer fits. The row measures then work
 * on the decoded samples and need at least `width` of them.
 */
#include "analysis/decoded_rows.h"

#include <cstdlib>

#include "analysis/samples.h"

namespace mirelva::analysis {

bool DecodeFromBlock(const RawLayout& format, const RowBlock& block, std::uint64_t rowBit,
                     std::size_t count, std::uint64_t rowBits, std::uint16_t* out) {
  // Tested before the subtraction, which is unsigned and would wrap for a row starting ahead of
  // the block.
  if (rowBit < block.offset * 8) return false;
  const std::uint64_t inBlock = rowBit - block.offset * 8;
  if (inBlock + rowBits > block.bytes.size() * 8) return false;
  // Only a bit stream of fewer than 16 bits starts inside a byte.
  if (format.packing != Packing::kAligned && format.packing != Packing::kPacked && inBlock % 8)
    return false;
  if (format.depth == 16 && inBlock % 8) return false;
  DecodeSamples(format, block.bytes.data() + inBlock / 8, inBlock % 8, count, out);
  return true;
}

void DecodeBlocksInto(const RawLayout& format, const std::vector<RowBlock>& blocks,
                      std::uint64_t startBit, std::uint64_t pitchBits, std::size_t count,
                      std::size_t rowsPerBlock, DecodedRows& decoded) {
  decoded.count = count;
  decoded.index.clear();
  decoded.block.clear();
  std::size_t used = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::uint64_t from = blocks[b].offset * 8;
    // Rounds up to the first row that starts inside the block: from 1000, startBit 100 and
    // pitchBits 400 give 1299 / 400 = 3, the row at bit 1300, since row 2 starts at 900.
    std::uint64_t k = from <= startBit ? 0 : (from - startBit + pitchBits - 1) / pitchBits;
    for (std::size_t taken = 0; taken < rowsPerBlock; ++k, ++taken) {
      if (used == decoded.rows.size()) decoded.rows.emplace_back();
      Samples& row = decoded.rows[used];
      row.resize(count + 8);
      // The whole pitch has to fit, not just the samples. A failed row leaves `used` as it was, so
      // the next block decodes into the same slot.
      if (!DecodeFromBlock(format, blocks[b], startBit + k * pitchBits, count, pitchBits,
                           row.data()))
        break;
      row.resize(count);
      ++used;
      decoded.index.push_back(k);
      decoded.block.push_back(b);
    }
  }
  // Drops the failed slot and rows left from an earlier, larger call, so that `rows`, `index` and
  // `block` end equally long.
  decoded.rows.resize(used);
}

DecodedRows DecodeBlocks(const RawLayout& format, const std::vector<RowBlock>& blocks,
                         std::uint64_t startBit, std::uint64_t pitchBits, std::size_t count,
                         std::size_t rowsPerBlock) {
  DecodedRows decoded;
  DecodeBlocksInto(format, blocks, startBit, pitchBits, count, rowsPerBlock, decoded);
  return decoded;
}

double RowPairCost(const Samples& a, const Samples& b, std::uint32_t width) {
  double bits = 0;
  for (std::uint32_t s = 0; s < width; ++s)
    bits += Cost()(a[s] - b[s]);
  return bits / width;
}

double RowPairDifference(const Samples& a, const Samples& b, std::uint32_t width) {
  double sum = 0;
  for (std::uint32_t s = 0; s < width; ++s)
    sum += std::abs(a[s] - b[s]);
  return sum / width;
}

bool Constant(const Samples& row, std::uint32_t width) {
  return std::all_of(row.begin(), row.begin() + width,
                     [&](std::uint16_t v) { return v == row[0]; });
}

}  // namespace mirelva::analysis
