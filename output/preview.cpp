#include "output/preview.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "output/bmp_writer.h"
#include "output/channels.h"

namespace mirelva {
namespace {

// Paints the preview a cell row at a time: both pixel rows of a cell row are
// the same, so each is computed once and handed out twice.
class PreviewRows final : public BmpRowSource {
 public:
  PreviewRows(Array2DRef<const BayerCell> cells, ByteBlock row)
      : cells_(cells), row_(std::move(row)) {}

  const std::uint8_t* Row(std::size_t row) override {
    const std::size_t cellRow = row / 2;
    if (cellRow != painted_) {
      Paint(cells_.Row(cellRow));
      painted_ = cellRow;
    }
    return row_.data();
  }

 private:
  void Paint(const BayerCell* cells) {
    std::uint8_t* out = row_.data();
    for (std::size_t k = 0; k < cells_.width; ++k, out += 6) {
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

  Array2DRef<const BayerCell> cells_;
  ByteBlock row_;  // one pixel row: 2 pixels of 3 bytes per cell
  std::size_t painted_ = std::numeric_limits<std::size_t>::max();
};

// A grey row is written a whole word per pixel, each word's top byte landing
// on the next pixel or, after the last one, on this slack.
constexpr std::size_t kGreySlack = 1;
static_assert(std::endian::native == std::endian::little, "grey words are stored low byte first");

// One channel of a row of cells as grey pixels.
void PaintGrey(const BayerCell* cells, std::size_t count, Channel channel, std::uint8_t* out) {
  for (std::size_t k = 0; k < count; ++k, out += 3) {
    const std::uint32_t grey = (Sample(cells[k], channel) >> 8) * 0x010101u;
    std::memcpy(out, &grey, sizeof grey);
  }
}

struct ChannelFile {
  Channel channel;
  const char* suffix;
};

// R, Gr, Gb, B: the order in which the files are named and reported.
constexpr std::array<ChannelFile, 4> kChannelFiles = {{
    {kR, "_R.bmp"},
    {kGr, "_Gr.bmp"},
    {kGb, "_Gb.bmp"},
    {kB, "_B.bmp"},
}};

}  // namespace

Status WriteColourPreview(const std::string& path, CellImage cells) {
  const std::string name = path + ".bmp";
  // A decoded image is at most 32752 cells wide; one made otherwise may not
  // fit the writer's 16-bit sizes.
  const unsigned width = 2u * cells.cellWidth;
  const unsigned height = 2u * cells.cellHeight;
  if (width > 0xFFFF || height > 0xFFFF)
    return OutputError(name, "image of " + std::to_string(width) + "x" + std::to_string(height) +
                                 " pixels is too large for a BMP file");
  return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
    Result<ByteBlock> row = ByteBlock::Allocate(std::size_t{3} * width);
    if (!row) return row.error();
    PreviewRows rows(cells.View(), std::move(row.value()));
    return WriteBmp24(sink, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                      rows);
  });
}

// The four images are written side by side, a cell row at a time, so that
// the cells are read from memory once rather than once per channel.
Status WriteChannelSplit(const std::string& path, CellImage cells) {
  std::vector<std::string> names;
  for (const ChannelFile& file : kChannelFiles)
    names.push_back(path + file.suffix);
  const Array2DRef<const BayerCell> view = cells.View();
  return WriteOutputFiles(names, [&](std::span<ByteSink* const> sinks) -> Status {
    const std::size_t rowBytes = std::size_t{3} * view.width + kGreySlack;
    Result<ByteBlock> rows = ByteBlock::Allocate(kChannelFiles.size() * rowBytes);
    if (!rows) return rows.error();
    for (ByteSink* sink : sinks) {
      Status started = WriteBmpHeaders(*sink, cells.cellWidth, cells.cellHeight);
      if (!started) return started;
    }
    for (std::size_t row = view.height; row-- > 0;) {
      for (std::size_t i = 0; i < kChannelFiles.size(); ++i) {
        std::uint8_t* grey = rows.value().data() + i * rowBytes;
        PaintGrey(view.Row(row), view.width, kChannelFiles[i].channel, grey);
        WriteBmpRow(*sinks[i], cells.cellWidth, grey);
      }
    }
    return Ok();
  });
}

}  // namespace mirelva
