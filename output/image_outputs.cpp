/*
 * Writes a capture as one colour image or as four single-channel images, in BMP, PNG or TIFF. Rows
 * of cells are pulled from a CellRows source, demosaiced by ColourRows or split by channel, and
 * handed to the format's writer a row at a time. The source's Finish comes last, inside the file
 * callback, so that its status is part of the write's result. Overloads taking a CellImage wrap it
 * as such a source and join the same path. Some BMP requests go to the preview writers instead.
 */
#include "output/image_outputs.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <variant>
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
  // bmpWidth must be at least width, as Row fills width pixels of this buffer. The columns after
  // them keep the zeros set here.
  ColourBmpRows(Image16Rows& rows, std::size_t width, std::size_t bmpWidth)
      : rows_(rows), width_(width), out_(3 * bmpWidth, 0) {}
  const std::uint8_t* Row(std::size_t row) override {
    const std::uint16_t* in = rows_.Row(row);
    for (std::size_t x = 0; x < width_; ++x) {
      // The shift keeps the top byte, so 0xABCD becomes 0xAB. The buffer is reused, so a returned
      // row lasts until the next call.
      out_[3 * x + 0] = static_cast<std::uint8_t>(in[3 * x + 2] >> 8);
      out_[3 * x + 1] = static_cast<std::uint8_t>(in[3 * x + 1] >> 8);
      out_[3 * x + 2] = static_cast<std::uint8_t>(in[3 * x + 0] >> 8);
    }
    return out_.data();
  }

 private:
  Image16Rows& rows_;
  std::size_t width_;
  std::vector<std::uint8_t> out_;
};

// A 16-bit image in PNG or TIFF, sent a row at a time.
class Image16Stream {
 public:
  // After a successful start, add exactly height rows, top first, and then call Finish once.
  static Result<Image16Stream> Start(ImageFormat format, ByteSink& sink, std::uint32_t width,
                                     std::uint32_t height, unsigned channels) {
    if (format == ImageFormat::kPng) {
      Result<PngStream> png = PngStream::Start(sink, width, height, channels);
      if (!png) return png.error();
      return Image16Stream(std::move(png.value()));
    }
    Result<TiffStream> tiff = StartTiff16(sink, width, height, channels);
    if (!tiff) return tiff.error();
    return Image16Stream(std::move(tiff.value()));
  }

  // The row must hold width times channels samples. The PNG stream takes them as 16-bit values,
  // the TIFF stream as bytes in the machine's order.
  void AddRow(const std::uint16_t* samples) {
    if (auto* png = std::get_if<PngStream>(&stream_))
      png->AddRow(samples);
    else
      std::get<TiffStream>(stream_).AddRow(reinterpret_cast<const std::uint8_t*>(samples));
  }

  Status Finish() {
    return std::visit([](auto& stream) { return stream.Finish(); }, stream_);
  }

 private:
  explicit Image16Stream(std::variant<PngStream, TiffStream> stream) : stream_(std::move(stream)) {}
  std::variant<PngStream, TiffStream> stream_;
};

// The position in this table ties a channel to its file name, sink and stream in
// WriteChannelImages.
constexpr std::array<std::pair<Channel, const char*>, 4> kChannelNames = {{
    {kR, "_R"},
    {kGr, "_Gr"},
    {kGb, "_Gb"},
    {kB, "_B"},
}};

}  // namespace

// Only BMP uses bmpWidth and bandRows; PNG and TIFF keep the true width. The size check precedes
// the narrowing to 16 bits, where a width of 65536 would turn into 0.
Status WriteColourRows(const std::string& name, Image16Rows& rows, std::size_t width,
                       std::size_t height, std::size_t bmpWidth, ImageFormat format,
                       std::size_t bandRows, const std::function<Status()>& finish) {
  if (format == ImageFormat::kBmp) {
    if (bmpWidth > 0xFFFF || height > 0xFFFF)
      return OutputError(name, "image of " + std::to_string(bmpWidth) + "x" +
                                   std::to_string(height) + " pixels is too large for a BMP file");
    return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
      ColourBmpRows bmp(rows, width, bmpWidth);
      Status written = WriteBmp24TopDown(
          sink, static_cast<std::uint16_t>(bmpWidth), static_cast<std::uint16_t>(height), bmp,
          BmpBandRows(static_cast<std::uint16_t>(bmpWidth), bandRows));
      if (!written) return written;
      return finish();
    });
  }
  return WriteOutputFile(name, [&](ByteSink& sink) -> Status {
    const auto pixelWidth = static_cast<std::uint32_t>(width);
    const auto pixelHeight = static_cast<std::uint32_t>(height);
    Status written = Ok();
    if (format == ImageFormat::kPng) {
      written = WritePng16(sink, pixelWidth, pixelHeight, 3, rows);
    } else {
      written = WriteTiff16(sink, pixelWidth, pixelHeight, 3, rows);
    }
    if (!written) return written;
    return finish();
  });
}

Status WriteColourImage(const std::string& path, CellRows& cells, const CfaOrder& order,
                        std::uint16_t width, ImageFormat format, Demosaic method) {
  if (format == ImageFormat::kBmp && method == Demosaic::kCells)
    return WriteColourPreviewRows(path, cells);
  const std::string name = path + std::string(FormatName(format).extension);
  ColourRows rows(cells, order, width, method);
  // A cell covers two columns and two rows, hence the doubling. Three cells give a BMP 6 pixels
  // wide, and an image 5 wide leaves its sixth column black.
  return WriteColourRows(name, rows, rows.width(), rows.height(), 2u * std::size_t{cells.width()},
                         format, 2 * cells.bandRows(), [&] { return cells.Finish(); });
}

Status WriteColourImage(const std::string& path, CellImage cells, const CfaOrder& order,
                        std::uint16_t width, ImageFormat format, Demosaic method) {
  // The view refers to the parameter, which lives until the write below has returned.
  ImageCellRows rows(cells.View());
  return WriteColourImage(path, rows, order, width, format, method);
}

Status WriteChannelImages(const std::string& path, CellRows& cells, std::uint16_t width,
                          ImageFormat format) {
  if (format == ImageFormat::kBmp) return WriteChannelSplitRows(path, cells);
  std::vector<std::string> names;
  for (const auto& [channel, suffix] : kChannelNames)
    names.push_back(path + suffix + std::string(FormatName(format).extension));
  // Rounded up so that an odd last column keeps its cell: a width of 5 gives 3 samples. The cell
  // count caps it, so no row is read past its end.
  const std::size_t count = std::min<std::size_t>((width + 1u) / 2u, cells.width());
  // The four files side by side, so that each cell row is decoded once.
  return WriteOutputFiles(names, [&](std::span<ByteSink* const> sinks) -> Status {
    std::vector<Image16Stream> streams;
    for (ByteSink* sink : sinks) {
      Result<Image16Stream> stream =
          Image16Stream::Start(format, *sink, static_cast<std::uint32_t>(count), cells.height(), 1);
      if (!stream) return stream.error();
      streams.push_back(std::move(stream.value()));
    }
    std::vector<std::uint16_t> samples(count);
    for (std::size_t cy = 0; cy < cells.height(); ++cy) {
      // Fetched once and used for the four channels before the next row is requested.
      const BayerCell* row = cells.Row(cy);
      for (std::size_t i = 0; i < streams.size(); ++i) {
        for (std::size_t k = 0; k < count; ++k)
          samples[k] = Sample(row[k], kChannelNames[i].first);
        streams[i].AddRow(samples.data());
      }
    }
    // The streams are finished before the source, and the first failure ends the callback.
    for (Image16Stream& stream : streams) {
      Status finished = stream.Finish();
      if (!finished) return finished;
    }
    return cells.Finish();
  });
}

Status WriteChannelImages(const std::string& path, CellImage cells, std::uint16_t width,
                          ImageFormat format) {
  ImageCellRows rows(cells.View());
  return WriteChannelImages(path, rows, width, format);
}

}  // namespace mirelva
