#include "output/preview.h"

#include <array>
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

// One channel of every cell as a grey pixel.
class ChannelRows final : public BmpRowSource {
 public:
  ChannelRows(Array2DRef<const BayerCell> cells, Channel channel, ByteBlock row)
      : cells_(cells), channel_(channel), row_(std::move(row)) {}

  const std::uint8_t* Row(std::size_t row) override {
    const BayerCell* cells = cells_.Row(row);
    std::uint8_t* out = row_.data();
    for (std::size_t k = 0; k < cells_.width; ++k, out += 3)
      out[0] = out[1] = out[2] = static_cast<std::uint8_t>(Sample(cells[k], channel_) >> 8);
    return row_.data();
  }

 private:
  Array2DRef<const BayerCell> cells_;
  Channel channel_;
  ByteBlock row_;
};

struct ChannelFile {
  Channel channel;
  const char* suffix;
};

// In the order the files are written.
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

Status WriteChannelSplit(const std::string& path, CellImage cells) {
  std::string failures;
  for (const ChannelFile& file : kChannelFiles) {
    Status written = WriteOutputFile(path + file.suffix, [&](ByteSink& sink) -> Status {
      Result<ByteBlock> row = ByteBlock::Allocate(std::size_t{3} * cells.cellWidth);
      if (!row) return row.error();
      ChannelRows rows(cells.View(), file.channel, std::move(row.value()));
      return WriteBmp24(sink, cells.cellWidth, cells.cellHeight, rows);
    });
    if (!written) failures += (failures.empty() ? "" : "; ") + written.error().message;
  }
  if (!failures.empty()) return Error{failures};
  return Ok();
}

}  // namespace mirelva
