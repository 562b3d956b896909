// The raw reader and the cell builder on arbitrary settings and file bytes.
//
// Input: a 15-byte header of settings, then the bytes of the raw file.
//   0-1   width (little-endian)         7-8   gain R
//   2-3   height                        9-10  gain G
//   4     depth code, as the radios give it   11-12 gain B
//   5     bit 0: packed, bit 1: a curve is loaded  13-14 black-level offset
//   6     Bayer order code, as the radios give it
//
// Both decode paths must agree with each other and with a plain bit-by-bit
// decode of the same bytes, and must refuse exactly the settings that cannot
// be decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/cells.h"
#include "core/raw_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace mirelva {
namespace {

using fuzzing::InputReader;

// Bounds the image so that one input cannot ask for gigabytes.
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 20;

// A curve that is anything but the identity, so that the lookup runs.
const GammaTable& InvertingCurve() {
  static const GammaTable table = [] {
    GammaTable t;
    for (std::uint32_t v = 0; v < t.entries.size(); ++v)
      t.entries[v] = static_cast<std::uint16_t>(65535 - v);
    t.curveLoaded = 1;
    return t;
  }();
  return table;
}

// The sample at (x, y) of the widened plane, read one bit at a time.
std::uint16_t PlainSample(const std::uint8_t* bytes, std::size_t size, const RawSettings& s,
                          unsigned bits, unsigned x, unsigned y) {
  if (x >= s.width) return 0;
  const std::uint64_t first =
      s.packed ? (std::uint64_t{y} * s.width + x) * bits
               : std::uint64_t{y} * RowStride(s.width, bits) * 8 + std::uint64_t{x} * bits;
  if (first / 8 >= size) return 0;
  std::uint32_t value = 0;
  for (unsigned b = 0; b < bits; ++b) {
    const std::uint64_t at = first + b;
    if (at / 8 < size && (bytes[at / 8] >> (at % 8) & 1)) value |= 1u << b;
  }
  return static_cast<std::uint16_t>(value << (16 - bits));
}

std::uint16_t Processed(std::uint16_t sample, const RawSettings& s, Channel channel,
                        const GammaTable& table) {
  const std::uint32_t gains[4] = {s.gainR, s.gainG, s.gainG, s.gainB};
  const std::uint32_t offsetSample = static_cast<std::uint16_t>(sample + s.obOffset);
  std::uint32_t scaled = (offsetSample * gains[channel]) >> 8;
  if (scaled > 65535) scaled = 65535;
  return table.entries[scaled];
}

bool SameCells(const CellImage& a, const CellImage& b) {
  if (a.cellWidth != b.cellWidth || a.cellHeight != b.cellHeight) return false;
  for (std::size_t i = 0; i < std::size_t{a.cellWidth} * a.cellHeight; ++i) {
    const BayerCell &p = a.cells[i], &q = b.cells[i];
    if (p.R != q.R || p.Gr != q.Gr || p.Gb != q.Gb || p.B != q.B) return false;
  }
  return true;
}

}  // namespace
}  // namespace mirelva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  static fuzzing::MemoryFile file;

  InputReader in(data, size);
  RawSettings s;
  s.width = in.Word();
  s.height = in.Word();
  s.inputDepth = static_cast<InputDepth>(in.Byte());
  const std::uint8_t flags = in.Byte();
  s.packed = flags & 1;
  s.cfa = static_cast<CfaPattern>(in.Byte());
  s.gainR = in.Word();
  s.gainG = in.Word();
  s.gainB = in.Word();
  s.obOffset = in.Word();
  if (std::uint64_t{s.width} * s.height > kMaxSamples) return 0;
  const GammaTable identity;
  const GammaTable& table = flags & 2 ? InvertingCurve() : identity;

  file.Fill(in.rest(), in.restSize());
  s.path = file.path();

  std::string warning, planeWarning;
  Result<CellImage> cells = DecodeRawFile(s, table, &warning);
  Result<SamplePlane> plane = ReadSamplePlane(s, &planeWarning);

  const DepthFormat* format = FindInputDepth(s.inputDepth);
  const CfaOrder* order = FindCfaOrder(s.cfa);
  const bool decodable = format && order && s.width <= kMaxWidth;
  FUZZ_CHECK(cells.ok() == decodable);
  FUZZ_CHECK(plane.ok() == (format && s.width <= kMaxWidth));
  if (!cells) {
    FUZZ_CHECK(!cells.error().message.empty());
    return 0;
  }

  const std::uint64_t expectedBytes =
      s.packed ? (std::uint64_t{s.width} * s.height * format->bits + 7) / 8
               : RowStride(s.width, format->bits) * s.height;
  FUZZ_CHECK(warning.empty() == (in.restSize() >= expectedBytes));
  FUZZ_CHECK(warning == planeWarning);

  Result<CellImage> fromPlane = BuildCellImage(std::move(plane.value()), s, table);
  FUZZ_CHECK(fromPlane.ok());
  FUZZ_CHECK(SameCells(cells.value(), fromPlane.value()));

  const CellImage& image = cells.value();
  FUZZ_CHECK(image.cellWidth == WidenedWidth(s.width) / 2);
  FUZZ_CHECK(image.cellHeight == s.height / 2);
  for (unsigned cy = 0; cy < image.cellHeight; ++cy) {
    for (unsigned cx = 0; cx < image.cellWidth; ++cx) {
      std::uint16_t expected[4];
      for (unsigned p = 0; p < 4; ++p) {
        const unsigned x = 2 * cx + p % 2, y = 2 * cy + p / 2;
        const std::uint16_t sample = PlainSample(in.rest(), in.restSize(), s, format->bits, x, y);
        expected[order->at[p]] = Processed(sample, s, order->at[p], table);
      }
      const BayerCell& cell = image.View()(cy, cx);
      FUZZ_CHECK(cell.R == expected[kR] && cell.Gr == expected[kGr] && cell.Gb == expected[kGb] &&
                 cell.B == expected[kB]);
    }
  }
  return 0;
}
