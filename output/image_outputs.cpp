#include "output/image_outputs.h"

#include <algorithm>
#include <array>
#include <vector>

#include "output/bmp_writer.h"
#include "output/channels.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "output/preview.h"
#include "output/tiff_writer.h"

namespace mirelva {
namespace {

// The BMP of a demosaiced image: each sample's top byte, blue first, and
// black beyond the image as far as the widened width.
class ColourBmpRows final : public BmpRowSource {
 public:
  ColourBmpRows(ColourRows& rows, std::size_t bmpWidth) : rows_(rows), out_(3 * bmpWidth, 0) {}
  const std::uint8_t* Row(std::size_t row) override {
    const std::uint16_t* in = rows_.Row(row);
    for (std::size_t x = 0; x < rows_.width(); ++x) {
      out_[3 * x + 0] = static_cast<std::uint8_t>(in[3 * x + 2] >> 8);
      out_[3 * x + 1] = static_cast<std::uint8_t>(in[3 * x + 1] >> 8);
      out_[3 * x + 2] = static_cast<std::uint8_t>(in[3 * x + 0] >> 8);
    }
    return out_.data();
  }

 private:
  ColourRows& rows_;
  std::vector<std::uint8_t> out_;
};

class ChannelRows final : public Image16Rows {
 public:
  ChannelRows(Array2DRef<const BayerCell> cells, Channel channel, std::size_t count)
      : cells_(cells), channel_(channel), out_(count) {}
  const std::uint16_t* Row(std::size_t row) override {
    const BayerCell* cells = cells_.Row(row);
    for (std::size_t k = 0; k < out_.size(); ++k)
      out_[k] = Sample(cells[k], channel_);
    return out_.data();
  }

 private:
  Array2DRef<const BayerCell> cells_;
  Channel channel_;
  std::vector<std::uint16_t> out_;
};

Status Write16(ByteSink& sink, ImageFormat format, std::uint32_t width, std::uint32_t height,
               unsigned channels, Image16Rows& rows) {
  return format == ImageFormat::kPng ? WritePng16(sink, width, height, channels, rows)
                                     : WriteTiff16(sink, width, height, channels, rows);
}

constexpr std::array<std::pair<Channel, const char*>, 4> kChannelNames = {{
    {kR, "_R"},
    {kGr, "_Gr"},
    {kGb, "_Gb"},
    {kB, "_B"},
}};

}  // namespace

Status WriteColourImage(const std::string& path, CellImage cells, const CfaOrder& order,
                        std::uint16_t width, ImageFormat format, Demosaic method) {
  if (format == ImageFormat::kBmp && method == Demosaic::kCells)
    return WriteColourPreview(path, std::move(cells));
  const std::string name = path + std::string(FormatName(format).extension);
  ColourRows rows(cells.View(), order, width, method);
  if (format == ImageFormat::kBmp) {
    const std::size_t bmpWidth = 2u * cells.cellWidth;
    if (bmpWidth > 0xFFFF || rows.height() > 0xFFFF)
      return OutputError(name, "image of " + std::to_string(bmpWidth) + "x" +
                                   std::to_string(rows.height()) +
                                   " pixels is too large for a BMP file");
    return WriteOutputFile(name, [&](ByteSink& sink) {
      ColourBmpRows bmp(rows, bmpWidth);
      return WriteBmp24(sink, static_cast<std::uint16_t>(bmpWidth),
                        static_cast<std::uint16_t>(rows.height()), bmp);
    });
  }
  return WriteOutputFile(name, [&](ByteSink& sink) {
    return Write16(sink, format, static_cast<std::uint32_t>(rows.width()),
                   static_cast<std::uint32_t>(rows.height()), 3, rows);
  });
}

Status WriteChannelImages(const std::string& path, CellImage cells, std::uint16_t width,
                          ImageFormat format) {
  if (format == ImageFormat::kBmp) return WriteChannelSplit(path, std::move(cells));
  std::vector<std::string> names;
  for (const auto& [channel, suffix] : kChannelNames)
    names.push_back(path + suffix + std::string(FormatName(format).extension));
  const std::size_t count = std::min<std::size_t>((width + 1u) / 2u, cells.cellWidth);
  // One file after the other: each pass reads the cells once more, which
  // costs little beside compressing or writing them.
  return WriteOutputFiles(names, [&](std::span<ByteSink* const> sinks) -> Status {
    for (std::size_t i = 0; i < sinks.size(); ++i) {
      ChannelRows rows(cells.View(), kChannelNames[i].first, count);
      Status written =
          Write16(*sinks[i], format, static_cast<std::uint32_t>(count), cells.cellHeight, 1, rows);
      if (!written) return written;
    }
    return Ok();
  });
}

}  // namespace mirelva
