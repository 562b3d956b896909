#include "output/bmp_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "core/buffer.h"

namespace mirelva {
namespace {

constexpr std::uint32_t kHeaderBytes = 14 + 40;
constexpr std::uint32_t kPixelsPerMetre = 4724;  // 120 pixels per inch

class HeaderBuilder {
 public:
  void U16(std::uint16_t v) {
    bytes_[at_++] = static_cast<std::uint8_t>(v);
    bytes_[at_++] = static_cast<std::uint8_t>(v >> 8);
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  const std::uint8_t* data() const { return bytes_.data(); }

 private:
  std::array<std::uint8_t, kHeaderBytes> bytes_{};
  std::size_t at_ = 0;
};

}  // namespace

Status WriteBmpHeaders(ByteSink& sink, std::uint16_t width, std::uint16_t height) {
  const std::uint64_t fileBytes = BmpFileBytes(width, height);
  if (fileBytes > std::numeric_limits<std::uint32_t>::max())
    return Error{"image of " + std::to_string(width) + "x" + std::to_string(height) +
                 " pixels is too large for a BMP file"};

  HeaderBuilder header;
  // File header.
  header.U16(0x4D42);  // "BM"
  header.U32(static_cast<std::uint32_t>(fileBytes));
  header.U16(0);             // reserved
  header.U16(0);             // reserved
  header.U32(kHeaderBytes);  // where the pixels start
  // Information header.
  header.U32(40);  // its own size
  header.U32(width + BmpPadPixels(width));
  header.U32(height);  // positive: rows are stored bottom-up
  header.U16(1);       // colour planes
  header.U16(24);      // bits per pixel
  header.U32(0);       // no compression
  header.U32(static_cast<std::uint32_t>(fileBytes - kHeaderBytes));
  header.U32(kPixelsPerMetre);
  header.U32(kPixelsPerMetre);
  header.U32(0);  // colours used: none, there is no colour table
  header.U32(0);  // important colours: all
  sink.Write(header.data(), kHeaderBytes);
  return Ok();
}

void WriteBmpRow(ByteSink& sink, std::uint16_t width, const std::uint8_t* row) {
  static constexpr std::uint8_t kBlack[3 * 3] = {};
  sink.Write(row, std::size_t{3} * width);
  sink.Write(kBlack, std::size_t{3} * BmpPadPixels(width));
}

std::size_t BmpBandRows(std::uint16_t width, std::size_t atLeast) {
  constexpr std::size_t kPlacedBytes = std::size_t{256} << 10;
  const std::size_t stride = std::size_t{3} * (width + BmpPadPixels(width));
  return std::max(atLeast, (kPlacedBytes + stride - 1) / std::max<std::size_t>(stride, 1));
}

Result<BmpBands> BmpBands::Allocate(std::uint16_t width, std::uint16_t height,
                                    std::size_t bandRows) {
  BmpBands bands;
  bands.stride_ = std::size_t{3} * (width + BmpPadPixels(width));
  bands.height_ = height;
  bands.bandRows_ = std::clamp<std::size_t>(bandRows, 1, std::max<std::size_t>(height, 1));
  // A band of an image of no columns holds no bytes, yet its rows are
  // still somewhere to copy nothing to.
  Result<Buffer<std::uint8_t>> band =
      Buffer<std::uint8_t>::Allocate(std::max<std::size_t>(bands.stride_ * bands.bandRows_, 1));
  if (!band) return band.error();
  bands.band_ = std::move(band.value());
  // The padding of every slot, written once for every band.
  const std::size_t pixels = std::size_t{3} * width;
  for (std::size_t r = 0; r < bands.bandRows_; ++r)
    std::fill(bands.band_.data() + r * bands.stride_ + pixels,
              bands.band_.data() + (r + 1) * bands.stride_, std::uint8_t{0});
  return bands;
}

// Band b holds rows [b * bandRows, its end), the last of them in its first
// slot, as the file stores them.
std::uint8_t* BmpBands::Row(std::size_t y) {
  const std::size_t first = y / bandRows_ * bandRows_;
  const std::size_t end = std::min(first + bandRows_, height_);
  return band_.data() + (end - 1 - y) * stride_;
}

void BmpBands::PlaceIfLast(ByteSink& sink, std::size_t y) {
  const std::size_t first = y / bandRows_ * bandRows_;
  const std::size_t end = std::min(first + bandRows_, height_);
  if (y + 1 != end) return;
  sink.WriteAt(kHeaderBytes + (height_ - end) * stride_, band_.data(), (end - first) * stride_);
}

Status WriteBmp24TopDown(ByteSink& sink, std::uint16_t width, std::uint16_t height,
                         BmpRowSource& rows, std::size_t bandRows) {
  Status started = WriteBmpHeaders(sink, width, height);
  if (!started) return started;
  Result<BmpBands> bands = BmpBands::Allocate(width, height, bandRows);
  if (!bands) return bands.error();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows.Row(y);
    // An image of no columns is its headers alone: its rows hold no bytes.
    if (width == 0) continue;
    std::memcpy(bands.value().Row(y), row, std::size_t{3} * width);
    bands.value().PlaceIfLast(sink, y);
  }
  return Ok();
}

Status WriteBmp24(ByteSink& sink, std::uint16_t width, std::uint16_t height, BmpRowSource& rows) {
  Status started = WriteBmpHeaders(sink, width, height);
  if (!started) return started;
  for (std::size_t row = height; row-- > 0;)
    WriteBmpRow(sink, width, rows.Row(row));
  return Ok();
}

}  // namespace mirelva
