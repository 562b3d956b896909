// Full-resolution colour from a Bayer mosaic: the two colours a photosite
// did not record, interpolated from its neighbours.
//
// `cells` paints each 2x2 cell in one colour (R, (Gr + Gb) / 2 rounded down,
// B), as the BMP preview does. `bilinear` averages the nearest photosites of
// each missing colour. `mhc` adds to that a correction from the recorded
// colour's own gradient (Malvar, He and Cutler's gradient-corrected linear
// interpolation, 5x5 kernels), which keeps edges sharp without a colour
// fringe. Beyond the image the mosaic is mirrored about its first and last
// photosites, which keeps the Bayer order.
//
// Rows are made one at a time from the cells, so that no full-resolution
// image has to exist: a writer streams them and a viewer asks only for the
// rows it shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/array2d.h"
#include "core/cell_rows.h"
#include "core/cells.h"
#include "core/formats.h"
#include "output/image16.h"

namespace mirelva {

class ColourRows final : public Image16Rows {
 public:
  // The colour image of `cells` (laid out in `order`), `width` pixels wide
  // (at most twice the cell width: the widening columns are cut) and twice
  // the cell height high.
  ColourRows(Array2DRef<const BayerCell> cells, const CfaOrder& order, std::size_t width,
             Demosaic method);
  // The same from cell rows as they are decoded: rows must then be asked
  // for top to bottom, as a writer does.
  ColourRows(CellRows& cells, const CfaOrder& order, std::size_t width, Demosaic method);
  ColourRows(const ColourRows&) = delete;
  ColourRows& operator=(const ColourRows&) = delete;

  std::size_t width() const { return width_; }
  std::size_t height() const { return 2 * std::size_t{cells_.height()}; }

  // Row `y` as `width` pixels of red, green and blue samples. Rows are
  // cheapest asked for top to bottom; the samples stay valid until the next
  // call.
  const std::uint16_t* Row(std::size_t y) override;

 private:
  // One row of the mirrored mosaic, its even and odd columns apart: even[j]
  // is column 2j - 2, odd[j] column 2j - 1.
  struct MosaicRow {
    std::ptrdiff_t y = -1;
    std::vector<std::uint16_t> even, odd;
  };
  ColourRows(Array2DRef<const BayerCell> image, CellRows* cells, const CfaOrder& order,
             std::size_t width, Demosaic method);
  const MosaicRow& Mosaic(std::ptrdiff_t y);

  ImageCellRows image_;  // the cells when they are an image in memory
  CellRows& cells_;
  const CfaOrder& order_;
  std::size_t width_;
  std::size_t pairs_;  // column pairs, the last one perhaps half outside
  Demosaic method_;
  std::array<MosaicRow, 8> mosaic_;
  std::array<std::vector<std::uint16_t>, 6> planes_;  // R, G, B of even, then odd columns
  std::vector<std::uint16_t> out_;
  // The cell row whose two pixel rows `out_` holds without demosaicing.
  std::size_t paintedCellRow_ = SIZE_MAX;
};

}  // namespace mirelva
