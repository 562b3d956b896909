#include "output/bmp_writer.h"

#include <array>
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

Status WriteBmp24(ByteSink& sink, std::uint16_t width, std::uint16_t height, BmpRowSource& rows) {
  Status started = WriteBmpHeaders(sink, width, height);
  if (!started) return started;
  for (std::size_t row = height; row-- > 0;)
    WriteBmpRow(sink, width, rows.Row(row));
  return Ok();
}

}  // namespace mirelva
