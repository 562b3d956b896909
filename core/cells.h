// Bayer cells: one 2x2 block of photosites sorted into R, Gr, Gb and B, with
// the black-level offset, the colour gains and the tone curve applied.
#pragma once

#include <cstdint>
#include <string>

#include "core/array2d.h"
#include "core/buffer.h"
#include "core/gamma_table.h"
#include "core/raw_reader.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

struct BayerCell {
  std::uint16_t R;
  std::uint16_t Gr;  // green on the row that holds R
  std::uint16_t Gb;  // green on the row that holds B
  std::uint16_t B;
};
static_assert(sizeof(BayerCell) == 8);

struct CellImage {
  LargeBuffer<BayerCell> cells;  // cellWidth x cellHeight, row-major
  std::uint16_t cellWidth = 0;   // planeWidth / 2, a multiple of 16
  std::uint16_t cellHeight = 0;  // planeHeight / 2, rounded down

  Array2DRef<const BayerCell> View() const { return {cells.data(), cellWidth, cellHeight}; }
  Array2DRef<BayerCell> MutableView() { return {cells.data(), cellWidth, cellHeight}; }
};

// The Bayer order of `cfa`, or why there is none.
Result<const CfaOrder*> RequireCfaOrder(CfaPattern cfa);

// An empty image of the given size; cell values are unspecified.
Result<CellImage> AllocateCellImage(std::uint16_t cellWidth, std::uint16_t cellHeight);

// Turns a plane into cells and releases the plane. With an odd plane height
// the last row belongs to no cell.
Result<CellImage> BuildCellImage(SamplePlane plane, const RawSettings& settings,
                                 const GammaTable& table);

// The same cells from a plane that is only read, so it can be processed again
// with other gains, offset or curve. `plane` may view a region of a larger
// plane that starts on a 2x2 block; an odd last row belongs to no cell.
Result<CellImage> BuildCellImage(Array2DRef<const std::uint16_t> plane, const RawSettings& settings,
                                 const GammaTable& table);

// The one decode entry point of the batch commands: the same cells as
// BuildCellImage(ReadSamplePlane(...)), made two rows at a time so that the
// whole plane never has to be held. A short file sets `warning`.
Result<CellImage> DecodeRawFile(const RawSettings& settings, const GammaTable& table,
                                std::string* warning = nullptr);

}  // namespace mirelva
