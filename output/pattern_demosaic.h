// Colour at every photosite of any colour filter pattern, and colour at
// half resolution from a Quad Bayer pattern's blocks binned.
//
// `bilinear`: a photosite's own colour is its sample; each other colour is
// the weighted mean of the photosites of that colour in the square of side
// 2R + 1 around it, each weighted by the tent (R + 1 - |dx|)(R + 1 - |dy|),
// where R is the least reach at which every position of the tile finds that
// colour (at most half the largest tile side). On a 2x2 Bayer order R is 1
// for all three: the mean of the two or four nearest, as output/demosaic.h
// makes them. Infrared and clear photosites colour nothing, a colour the
// pattern lacks is 0, and a monochrome sensor's photosites are grey. Beyond
// the image there is nothing to read: only the weights of the photosites
// inside are normalised, as mirroring, which keeps a 2x2 order, scrambles a
// larger tile. Where none of a colour's photosites in reach lies inside (the
// blue of a Quad Bayer tile's top row), the square grows until one does.
//
// `binned`: each 2x2 block of a Quad Bayer pattern, one colour, made into
// one photosite of a Bayer mosaic of half the width and height, then
// demosaiced by the gradient-corrected interpolation of output/demosaic.h.
// The block's four samples are summed and scaled back to 16 bits (the sum
// divided by 4, rounded down): the mean, which loses no bit of a sample of
// up to 14 bits that offset, gains and curve left as recorded, and is the
// value the split's channel images give for the block.
//
// Rows are made one at a time from plane rows, so that no full-resolution
// image has to exist.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/cell_rows.h"
#include "core/pattern.h"
#include "core/plane_rows.h"
#include "core/result.h"
#include "output/image16.h"

namespace mirelva {

class PatternColourRows final : public Image16Rows {
 public:
  // The colour image of `plane`'s photosites in `pattern`, the first `width`
  // columns of it (at most the plane's width), as high as the plane.
  PatternColourRows(PlaneRows& plane, const Pattern& pattern, std::size_t width);
  PatternColourRows(const PatternColourRows&) = delete;
  PatternColourRows& operator=(const PatternColourRows&) = delete;

  // The rows above and below a row that its colours are read from inside
  // the image.
  static std::size_t Reach(const Pattern& pattern);
  // The same at the edges, where a square grown to one photosite short of
  // the tile's longer side holds a whole tile inside the image, and with it
  // every colour of the pattern.
  static std::size_t Window(const Pattern& pattern);
  // The plane rows to keep before the newest band: twice the window, as the
  // newest band may start at the last row a neighbourhood reads.
  static std::size_t KeptRows(const Pattern& pattern) { return 2 * Window(pattern); }

  std::size_t width() const { return width_; }
  std::size_t height() const { return plane_.height(); }

  // Row `y` as `width` pixels of red, green and blue samples; rows are asked
  // for top to bottom. The samples stay valid until the next call.
  const std::uint16_t* Row(std::size_t y) override;

 private:
  struct Tap {
    std::int32_t dy, dx;
    std::uint32_t weight;
  };
  // How one colour is found at one position of the tile.
  struct Kernel {
    std::vector<Tap> taps;  // the photosites of the colour in reach; none when it is absent
    bool own = false;       // the photosite's own colour: its sample
    std::uint32_t total = 0;
    std::uint64_t magic = 0;  // (n * magic) >> shift is n / total for every n the sums reach
    unsigned shift = 0;
    unsigned reach = 0;
  };
  const Kernel& KernelAt(std::size_t position, std::size_t colour) const {
    return kernels_[3 * position + colour];
  }
  // Colour `c` by `kernel` at pixel (x, y), whose neighbourhood rows_
  // holds, from the photosites of the colour that lie inside the image.
  std::uint16_t AtEdge(const Kernel& kernel, std::size_t c, std::size_t x, std::size_t y) const;

  PlaneRows& plane_;
  Pattern pattern_;
  std::size_t width_;
  std::size_t reach_;
  std::size_t window_;
  std::vector<Kernel> kernels_;             // [position][colour]
  std::vector<const std::uint16_t*> rows_;  // rows y - window .. y + window; null outside
  std::vector<std::uint16_t> out_;
};

// The Bayer cells of a Quad Bayer plane with each 2x2 block binned into one
// photosite: cell (cx, cy) holds the four blocks of tile (cx, cy). Rows are
// asked for in rising order; the two before the newest stay available, as
// CellRows promises.
class BinnedCellRows final : public CellRows {
 public:
  // `plane` holds photosites of the Quad Bayer pattern of `order`.
  BinnedCellRows(PlaneRows& plane, const CfaOrder& order);
  std::uint16_t width() const override { return width_; }
  std::uint16_t height() const override { return height_; }
  std::size_t bandRows() const override { return kDefaultBandRows; }
  const BayerCell* Row(std::size_t cy) override;
  Status Finish() override { return plane_.Finish(); }

 private:
  static constexpr std::size_t kSlots = 3;
  PlaneRows& plane_;
  const CfaOrder& order_;
  std::uint16_t width_;
  std::uint16_t height_;
  std::vector<std::uint32_t> sums_;  // per cell and channel code
  std::vector<BayerCell> ring_;      // row cy in slot cy % kSlots
  std::size_t made_ = 0;
};

// Writes `path` + the format's extension: the colour image of `plane`'s
// photosites in `pattern` by `method`, bilinear or binned.
// `width` is the input's own width, `bmpWidth` the width a BMP file keeps,
// black beyond `width`; binning halves both, and the height to whole tiles.
// The plane is finished before the file is put in place.
Status WritePatternColourImage(const std::string& path, PlaneRows& plane, const Pattern& pattern,
                               std::uint16_t width, std::uint16_t bmpWidth, ImageFormat format,
                               Demosaic method);

}  // namespace mirelva
