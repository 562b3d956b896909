#include "output/preview.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "core/buffer.h"
#include "core/cell_rows.h"
#include "core/target_clones.h"
#include "output/bmp_writer.h"
#include "output/channels.h"

namespace mirelva {
namespace {

// Sixteen-byte vectors of the compiler's vector extension: each pixel loop
// below turns a few cells into one shuffle of their bytes.
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U8x16 = std::uint8_t __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "a sample's top byte is its second");

// The colour painter stores 16 bytes at a time of which only 12 are pixels;
// the last 4 land on the next pixels or, after a row's last pixel, on this
// slack.
constexpr std::size_t kStoreSlack = 4;

// One row of preview pixels, two per cell: blue B >> 8, green
// (Gr + Gb) >> 9, red R >> 8.
MIRELVA_TARGET_CLONES void PaintColour(const BayerCell* cells, std::size_t count,
                                       std::uint8_t* out) {
  std::size_t k = 0;
  for (; k + 2 <= count; k += 2, out += 12) {
    U16x8 v;
    std::memcpy(&v, cells + k, sizeof v);
    // Each lane next to its partner: the greens swapped, R and B alone.
    const U16x8 partner = __builtin_shufflevector(v, v, 0, 2, 1, 3, 4, 6, 5, 7);
    // The mean rounded down, (Gr + Gb) >> 1, without a 17-bit sum; R and B
    // are their own mean.
    const U16x8 mean = (v & partner) + ((v ^ partner) >> 1);
    const U8x16 bytes = reinterpret_cast<U8x16>(mean);
    // Top bytes: R at 1, green at 3, B at 7; the second cell 8 further on.
    const U8x16 pixels =
        __builtin_shufflevector(bytes, bytes, 7, 3, 1, 7, 3, 1, 15, 11, 9, 15, 11, 9, 0, 0, 0, 0);
    std::memcpy(out, &pixels, sizeof pixels);
  }
  for (; k < count; ++k, out += 6) {
    const BayerCell& cell = cells[k];
    const auto blue = static_cast<std::uint8_t>(cell.B >> 8);
    // The two greens are summed in 32 bits: 0xFFFF + 0xFFFF must not wrap.
    const auto green = static_cast<std::uint8_t>((std::uint32_t{cell.Gr} + cell.Gb) >> 9);
    const auto red = static_cast<std::uint8_t>(cell.R >> 8);
    out[0] = out[3] = blue;
    out[1] = out[4] = green;
    out[2] = out[5] = red;
  }
}

// Paints the preview a cell row at a time: both pixel rows of a cell row are
// the same, so each is computed once and handed out twice.
class PreviewRows final : public BmpRowSource {
 public:
  // `row` holds one pixel row, 2 pixels of 3 bytes per cell, and the slack.
  PreviewRows(CellRows& cells, Buffer<std::uint8_t> row) : cells_(cells), row_(std::move(row)) {}

  const std::uint8_t* Row(std::size_t row) override {
    const std::size_t cellRow = row / 2;
    if (cellRow != painted_) {
      PaintColour(cells_.Row(cellRow), cells_.width(), row_.data());
      painted_ = cellRow;
    }
    return row_.data();
  }

 private:
  CellRows& cells_;
  Buffer<std::uint8_t> row_;
  std::size_t painted_ = std::numeric_limits<std::size_t>::max();
};

// One channel of a row of cells as grey pixels, the channel's top byte three
// times. Nothing is stored past the row's end, so that rows can be painted
// straight into their places in a band.
template <Channel kChannel>
MIRELVA_TARGET_CLONES void PaintGrey(const BayerCell* cells, std::size_t count, std::uint8_t* out) {
  constexpr int a = 2 * kChannel + 1;  // the top byte in the first cell
  std::size_t k = 0;
  // 16 bytes stored for 4 cells' 12: the last 4 cells at least stay for the
  // loop after this one.
  for (; k + 6 <= count; k += 4, out += 12) {
    U8x16 first, second;
    std::memcpy(&first, cells + k, sizeof first);
    std::memcpy(&second, cells + k + 2, sizeof second);
    const U8x16 pixels =
        __builtin_shufflevector(first, second, a, a, a, a + 8, a + 8, a + 8, a + 16, a + 16, a + 16,
                                a + 24, a + 24, a + 24, 0, 0, 0, 0);
    std::memcpy(out, &pixels, sizeof pixels);
  }
  for (; k < count; ++k, out += 3)
    out[0] = out[1] = out[2] = static_cast<std::uint8_t>(Sample(cells[k], kChannel) >> 8);
}

using GreyPainter = void (*)(const BayerCell*, std::size_t, std::uint8_t*);

struct ChannelFile {
  GreyPainter paint;
  const char* suffix;
};

// R, Gr, Gb, B: the order in which the files are named and reported.
constexpr std::array<ChannelFile, 4> kChannelFiles = {{
    {PaintGrey<kR>, "_R.bmp"},
    {PaintGrey<kGr>, "_Gr.bmp"},
    {PaintGrey<kGb>, "_Gb.bmp"},
    {PaintGrey<kB>, "_B.bmp"},
}};

}  // namespace

Status WriteColourPreviewRows(const std::string& path, CellRows& cells) {
  const std::string name = path + ".bmp";
  // A decoded image is at most 32752 cells wide; one made otherwise may not
  // fit the writer's 16-bit sizes.
  const unsigned width = 2u * cells.width();
  const unsigned height = 2u * cells.height();
  if (width > 0xFFFF || height > 0xFFFF)
    return OutputError(name, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels is too large for a BMP file");
  return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
    Result<Buffer<std::uint8_t>> row =
        Buffer<std::uint8_t>::Allocate(std::size_t{3} * width + kStoreSlack);
    if (!row) return row.error();
    PreviewRows rows(cells, std::move(row.value()));
    Status written = WriteBmp24TopDown(
        sink, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), rows,
        BmpBandRows(static_cast<std::uint16_t>(width), 2 * cells.bandRows()));
    if (!written) return written;
    return cells.Finish();
  });
}

Status WriteColourPreview(const std::string& path, CellImage cells) {
  ImageCellRows rows(cells.View());
  return WriteColourPreviewRows(path, rows);
}

// The four images are written side by side, a cell row at a time, so that
// the cells are read from memory once rather than once per channel.
Status WriteChannelSplitRows(const std::string& path, CellRows& cells) {
  std::vector<std::string> names;
  for (const ChannelFile& file : kChannelFiles)
    names.push_back(path + file.suffix);
  const std::uint16_t width = cells.width();
  const std::uint16_t height = cells.height();
  return WriteOutputFiles(names, [&](std::span<ByteSink* const> sinks) -> Status {
    std::vector<BmpBands> bands;
    for (ByteSink* sink : sinks) {
      Status started = WriteBmpHeaders(*sink, width, height);
      if (!started) return started;
      Result<BmpBands> band =
          BmpBands::Allocate(width, height, BmpBandRows(width, cells.bandRows()));
      if (!band) return band.error();
      bands.push_back(std::move(band.value()));
    }
    for (std::size_t cy = 0; cy < height; ++cy) {
      const BayerCell* row = cells.Row(cy);
      for (std::size_t i = 0; i < kChannelFiles.size(); ++i) {
        kChannelFiles[i].paint(row, width, bands[i].Row(cy));
        bands[i].PlaceIfLast(*sinks[i], cy);
      }
    }
    return cells.Finish();
  });
}

Status WriteChannelSplit(const std::string& path, CellImage cells) {
  ImageCellRows rows(cells.View());
  return WriteChannelSplitRows(path, rows);
}

}  // namespace mirelva
