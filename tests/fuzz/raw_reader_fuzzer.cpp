// The raw reader and the cell builder on arbitrary settings and file bytes.
//
// Input: a 17-byte header of settings, then the bytes of the raw file.
//   0-1   width (little-endian)             7-8   gain R
//   2-3   height                            9-10  gain G
//   4     depth: a code as the radios give  11-12 gain B
//         it, or else the bits themselves   13-14 black-level offset
//   5     bit 0: packed, bit 1: a curve,
//         bits 2-3: 1 mipi, 2 word, 3 packed (0: bit 0 decides),
//         bit 4: msb, bit 5: big endian, bit 6: a framing follows
//   6     Bayer order code, as the radios give it
//   15-16 0: the file is the bytes as given; n: the file is n * 64 bytes (at
//         most 2.5 MiB) of those bytes over and over (zeros when there are
//         none), so that files larger than the reader's window are read too.
// With flag bit 6, four more bytes: the header length and the row stride
// (little-endian words). Inputs without it mean what they always meant.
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
#include "core/image_signature.h"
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

// Byte `at` of the file; bytes past the end read as 0.
FUZZ_NOT_TRACED unsigned FileByte(const std::vector<std::uint8_t>& file, std::uint64_t at) {
  return at < file.size() ? file[at] : 0;
}

// The layouts' definitions, spelled out once more and plainly.
FUZZ_NOT_TRACED std::uint64_t PlainRowBytes(const RawLayout& l, unsigned width) {
  switch (l.packing) {
    case Packing::kMipi:
      if (l.depth == 10 || l.depth == 14) return (width + 3) / 4 * std::uint64_t{l.depth / 2};
      if (l.depth == 12) return (width + 1) / 2 * std::uint64_t{3};
      return std::uint64_t{width} * (l.depth / 8);
    case Packing::kWord:
      return 2 * std::uint64_t{width};
    default:
      return (std::uint64_t{width} * l.depth + 7) / 8;
  }
}

// Where row y starts, in bits from the start of the file.
FUZZ_NOT_TRACED std::uint64_t PlainRowStart(const RawLayout& l, unsigned width, unsigned y) {
  std::uint64_t bits;
  if (l.stride != 0) {
    bits = std::uint64_t{y} * l.stride * 8;
  } else if (l.packing == Packing::kAligned) {
    bits = std::uint64_t{y} * ((std::uint64_t{width} * l.depth + 31) / 32 * 32);
  } else if (l.packing == Packing::kPacked) {
    bits = std::uint64_t{y} * width * l.depth;
  } else {
    bits = std::uint64_t{y} * PlainRowBytes(l, width) * 8;
  }
  return l.header * 8 + bits;
}

// The sample at (x, y) of the widened plane, straight from the definition
// of the layouts.
FUZZ_NOT_TRACED std::uint16_t PlainSample(const std::vector<std::uint8_t>& file,
                                          const RawSettings& s, unsigned x, unsigned y) {
  if (x >= s.width) return 0;
  const RawLayout& l = s.layout;
  const unsigned depth = l.depth;
  const std::uint64_t first = PlainRowStart(l, s.width, y);
  const std::uint64_t row = first / 8;
  std::uint32_t value;
  if (l.packing == Packing::kWord || depth == 16) {
    const unsigned a = FileByte(file, row + 2 * std::uint64_t{x});
    const unsigned b = FileByte(file, row + 2 * std::uint64_t{x} + 1);
    const unsigned word = l.endian == ByteOrder::kBig ? a << 8 | b : b << 8 | a;
    value = l.msb ? word >> (16 - depth) : word & ((1u << depth) - 1);
  } else if (l.packing == Packing::kMipi && depth == 8) {
    value = FileByte(file, row + x);
  } else if (l.packing == Packing::kMipi) {
    // n samples' top bytes, then their low bits in one little-endian field.
    const unsigned n = depth == 12 ? 2 : 4;
    const unsigned groupBytes = depth == 12 ? 3 : depth / 2;
    const unsigned lowBits = depth - 8;
    const std::uint64_t group = row + std::uint64_t{x / n} * groupBytes;
    std::uint32_t field = 0;
    for (unsigned k = n; k < groupBytes; ++k)
      field |= FileByte(file, group + k) << (8 * (k - n));
    value = FileByte(file, group + x % n) << lowBits |
            ((field >> (lowBits * (x % n))) & ((1u << lowBits) - 1));
  } else {
    // An LSB-first stream: a sample spans at most three bytes.
    const std::uint64_t bit = first + std::uint64_t{x} * depth;
    std::uint32_t window = 0;
    for (unsigned k = 0; k < 3; ++k)
      window |= FileByte(file, bit / 8 + k) << (8 * k);
    value = (window >> (bit % 8)) & ((1u << depth) - 1);
  }
  return static_cast<std::uint16_t>(value << (16 - depth));
}

// Whether the reader must accept the layout: a known depth, --msb only with
// words, big-endian only for 16-bit words, a stride that holds a row.
FUZZ_NOT_TRACED bool PlainValid(const RawLayout& l, unsigned width) {
  const bool depth =
      l.depth == 8 || l.depth == 10 || l.depth == 12 || l.depth == 14 || l.depth == 16;
  if (!depth) return false;
  if (l.msb && l.packing != Packing::kWord) return false;
  if (l.endian == ByteOrder::kBig && l.packing != Packing::kWord && l.depth != 16) return false;
  return l.stride == 0 || l.stride >= PlainRowBytes(l, width);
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
                                        const CfaOrder& order, const GammaTable& table) {
  if (image.cellWidth != WidenedWidth(s.width) / 2 || image.cellHeight != s.height / 2)
    return false;
  for (unsigned cy = 0; cy < image.cellHeight; ++cy) {
    for (unsigned cx = 0; cx < image.cellWidth; ++cx) {
      std::uint16_t expected[4];
      for (unsigned p = 0; p < 4; ++p) {
        const unsigned x = 2 * cx + p % 2, y = 2 * cy + p / 2;
        const std::uint16_t sample = PlainSample(file, s, x, y);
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
  const std::uint8_t depthCode = in.Byte();
  s.layout.depth = FindInputDepth(static_cast<InputDepth>(depthCode))
                       ? BitsOf(static_cast<InputDepth>(depthCode))
                       : depthCode;
  const std::uint8_t flags = in.Byte();
  static constexpr Packing kPackingCodes[] = {Packing::kAligned, Packing::kMipi, Packing::kWord,
                                              Packing::kPacked};
  s.layout.packing = kPackingCodes[(flags >> 2) & 3];
  if ((flags & 0xC) == 0 && (flags & 1) != 0) s.layout.packing = Packing::kPacked;
  s.layout.msb = (flags & 0x10) != 0;
  s.layout.endian = (flags & 0x20) != 0 ? ByteOrder::kBig : ByteOrder::kLittle;
  s.cfa = static_cast<CfaPattern>(in.Byte());
  s.gainR = in.Word();
  s.gainG = in.Word();
  s.gainB = in.Word();
  s.obOffset = in.Word();
  const std::size_t repeatedLength = std::min<std::size_t>(in.Word() * 64u, kMaxRepeatedLength);
  if ((flags & 0x40) != 0) {
    s.layout.header = in.Word();
    s.layout.stride = in.Word();
  }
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

  const CfaOrder* order = FindCfaOrder(s.cfa);
  // A file that starts as an image container is refused once the layout
  // has passed.
  std::vector<std::uint8_t> run;
  const bool image = FindImageSignature(
                         [&](std::uint64_t offset, std::size_t count) {
                           run.assign(count, 0);
                           for (std::size_t i = 0; i < count; ++i)
                             run[i] = static_cast<std::uint8_t>(FileByte(bytes, offset + i));
                           return run.data();
                         },
                         bytes.size())
                         .has_value();
  const bool readable =
      s.layout.depth != 0 && PlainValid(s.layout, s.width) && s.width <= kMaxWidth && !image;
  // Below one 2x2 cell nothing is decoded.
  const bool decodable = readable && order && s.width >= 2 && s.height >= 2;
  FUZZ_CHECK(cells.ok() == decodable);
  FUZZ_CHECK(plane.ok() == readable);
  if (!plane) FUZZ_CHECK(!plane.error().message.empty());
  if (!cells) {
    FUZZ_CHECK(!cells.error().message.empty());
    return 0;
  }

  const std::uint64_t rowBytes = PlainRowBytes(s.layout, s.width);
  const std::uint64_t expectedBytes =
      PlainRowStart(s.layout, s.width, s.height) / 8 +
      (s.layout.stride == 0 && s.layout.packing == Packing::kPacked
           ? (PlainRowStart(s.layout, s.width, s.height) % 8 + 7) / 8
           : 0);
  // Short below what the settings need; long from a whole row past it.
  const bool shortFile = bytes.size() < expectedBytes;
  const bool longFile = bytes.size() >= expectedBytes + std::max<std::uint64_t>(rowBytes, 1);
  FUZZ_CHECK(warning.empty() == !(shortFile || longFile));
  FUZZ_CHECK(warning == planeWarning);

  Result<CellImage> fromPlane = BuildCellImage(std::move(plane.value()), s, table);
  FUZZ_CHECK(fromPlane.ok());
  FUZZ_CHECK(SameCells(cells.value(), fromPlane.value()));

  FUZZ_CHECK(MatchesPlainDecode(cells.value(), bytes, s, *order, table));
  return 0;
}
