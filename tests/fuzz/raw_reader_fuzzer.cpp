// The raw reader and the cell builder on arbitrary settings and file bytes.
//
// Input: a 17-byte header of settings, then the bytes of the raw file.
//   0-1   width (little-endian)             7-8   gain R
//   2-3   height                            9-10  gain G
//   4     depth code, as the radios give it 11-12 gain B
//   5     bit 0: packed, bit 1: a curve     13-14 black-level offset
//   6     Bayer order code, as the radios give it
//   15-16 0: the file is the bytes as given; n: the file is n * 64 bytes (at
//         most 2.5 MiB) of those bytes over and over (zeros when there are
//         none), so that files larger than the reader's window are read too.
//
// Both decode paths must agree with each other and with a plain decode of
// the same bytes straight from the layouts, and must refuse exactly the
// settings that cannot be decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/decode.h"
#include "core/raw_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace mirelva {
namespace {

using fuzzing::InputReader;

// Bounds the image so that one input cannot ask for gigabytes, and a
// repeated file to a little more than the reader's window of 2 MiB.
constexpr std::uint64_t kMaxSamples = std::uint64_t{1} << 20;
constexpr std::size_t kMaxRepeatedLength = std::size_t{5} << 19;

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

// An aligned row: its bits padded to whole 32-bit words.
FUZZ_NOT_TRACED std::uint64_t AlignedRowBytes(unsigned width, unsigned bits) {
  return (std::uint64_t{width} * bits + 31) / 32 * 4;
}

// The sample at (x, y) of the widened plane, straight from the definition
// of the layouts: its bits start `first` bits into the file, low bit first.
FUZZ_NOT_TRACED std::uint16_t PlainSample(const std::vector<std::uint8_t>& file,
                                          const RawSettings& s, unsigned bits, unsigned x,
                                          unsigned y) {
  if (x >= s.width) return 0;
  const std::uint64_t first =
      s.layout.packing == Packing::kPacked
          ? (std::uint64_t{y} * s.width + x) * bits
          : std::uint64_t{y} * AlignedRowBytes(s.width, bits) * 8 + std::uint64_t{x} * bits;
  // A sample spans at most three bytes; bytes past the end read as 0.
  std::uint32_t window = 0;
  for (unsigned k = 0; k < 3; ++k) {
    const std::uint64_t at = first / 8 + k;
    if (at < file.size()) window |= std::uint32_t{file[at]} << (8 * k);
  }
  const std::uint32_t value = (window >> (first % 8)) & ((1u << bits) - 1);
  return static_cast<std::uint16_t>(value << (16 - bits));
}

FUZZ_NOT_TRACED std::uint16_t Processed(std::uint16_t sample, const RawSettings& s, Channel channel,
                                        const GammaTable& table) {
  const std::uint32_t gains[4] = {DecodedGain(s.gainR), DecodedGain(s.gainG), DecodedGain(s.gainG),
                                  DecodedGain(s.gainB)};
  const std::uint32_t offsetSample =
      static_cast<std::uint32_t>(std::clamp<std::int32_t>(sample + s.obOffset, 0, 65535));
  std::uint32_t scaled = (offsetSample * gains[channel]) >> 8;
  if (scaled > 65535) scaled = 65535;
  return table.entries[scaled];
}

FUZZ_NOT_TRACED bool SameCells(const CellImage& a, const CellImage& b) {
  if (a.cellWidth != b.cellWidth || a.cellHeight != b.cellHeight) return false;
  for (std::size_t i = 0; i < std::size_t{a.cellWidth} * a.cellHeight; ++i) {
    const BayerCell &p = a.cells[i], &q = b.cells[i];
    if (p.R != q.R || p.Gr != q.Gr || p.Gb != q.Gb || p.B != q.B) return false;
  }
  return true;
}

// Every cell against the layouts' definition and the order of processing:
// offset, then gain, then curve.
FUZZ_NOT_TRACED bool MatchesPlainDecode(const CellImage& image,
                                        const std::vector<std::uint8_t>& file, const RawSettings& s,
                                        const DepthFormat& format, const CfaOrder& order,
                                        const GammaTable& table) {
  if (image.cellWidth != WidenedWidth(s.width) / 2 || image.cellHeight != s.height / 2)
    return false;
  for (unsigned cy = 0; cy < image.cellHeight; ++cy) {
    for (unsigned cx = 0; cx < image.cellWidth; ++cx) {
      std::uint16_t expected[4];
      for (unsigned p = 0; p < 4; ++p) {
        const unsigned x = 2 * cx + p % 2, y = 2 * cy + p / 2;
        const std::uint16_t sample = PlainSample(file, s, format.bits, x, y);
        expected[order.at[p]] = Processed(sample, s, order.at[p], table);
      }
      const BayerCell& cell = image.View()(cy, cx);
      if (cell.R != expected[kR] || cell.Gr != expected[kGr] || cell.Gb != expected[kGb] ||
          cell.B != expected[kB])
        return false;
    }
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
  s.layout.depth = BitsOf(static_cast<InputDepth>(in.Byte()));
  const std::uint8_t flags = in.Byte();
  s.layout.packing = (flags & 1) != 0 ? Packing::kPacked : Packing::kAligned;
  s.cfa = static_cast<CfaPattern>(in.Byte());
  s.gainR = in.Word();
  s.gainG = in.Word();
  s.gainB = in.Word();
  s.obOffset = in.Word();
  const std::size_t repeatedLength = std::min<std::size_t>(in.Word() * 64u, kMaxRepeatedLength);
  if (std::uint64_t{s.width} * s.height > kMaxSamples) return 0;
  static const GammaTable identity;
  const GammaTable& table = flags & 2 ? InvertingCurve() : identity;

  std::vector<std::uint8_t> bytes(in.rest(), in.rest() + in.restSize());
  if (repeatedLength > 0) {
    bytes.resize(repeatedLength);
    for (std::size_t i = in.restSize(); in.restSize() > 0 && i < repeatedLength; ++i)
      bytes[i] = bytes[i - in.restSize()];
  }
  file.Fill(bytes.data(), bytes.size());
  s.path = file.path();

  std::string warning, planeWarning;
  Result<CellImage> cells = DecodeRawFile(s, table, &warning);
  Result<SamplePlane> plane = ReadSamplePlane(s, &planeWarning);

  const DepthFormat* format = nullptr;
  for (const DepthFormat& f : kInputDepths)
    if (f.bits == s.layout.depth) format = &f;
  const CfaOrder* order = FindCfaOrder(s.cfa);
  // Below one 2x2 cell nothing is decoded.
  const bool decodable = format && order && s.width <= kMaxWidth && s.width >= 2 && s.height >= 2;
  FUZZ_CHECK(cells.ok() == decodable);
  FUZZ_CHECK(plane.ok() == (format && s.width <= kMaxWidth));
  if (!cells) {
    FUZZ_CHECK(!cells.error().message.empty());
    return 0;
  }

  const std::uint64_t expectedBytes =
      s.layout.packing == Packing::kPacked
          ? (std::uint64_t{s.width} * s.height * format->bits + 7) / 8
          : AlignedRowBytes(s.width, format->bits) * s.height;
  // Short below what the settings need; long from a whole row past it.
  const std::uint64_t rowBytes = s.layout.packing == Packing::kPacked
                                     ? (std::uint64_t{s.width} * format->bits + 7) / 8
                                     : AlignedRowBytes(s.width, format->bits);
  const bool shortFile = bytes.size() < expectedBytes;
  const bool longFile = bytes.size() >= expectedBytes + std::max<std::uint64_t>(rowBytes, 1);
  FUZZ_CHECK(warning.empty() == !(shortFile || longFile));
  FUZZ_CHECK(warning == planeWarning);

  Result<CellImage> fromPlane = BuildCellImage(std::move(plane.value()), s, table);
  FUZZ_CHECK(fromPlane.ok());
  FUZZ_CHECK(SameCells(cells.value(), fromPlane.value()));

  FUZZ_CHECK(MatchesPlainDecode(cells.value(), bytes, s, *format, *order, table));
  return 0;
}
