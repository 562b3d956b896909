// The re-encoder's round trip: arbitrary cells written at 8, 12 or 16 bits
// and read back with the matching settings give the cells again, exactly at
// 16 bits and in their top 12 or 8 bits at the narrower depths.
//
// Input: byte 0 picks the depth (modulo 3: 8, 12, 16), byte 1 the Bayer order
// (modulo 4), byte 2 the image width in cells less one; the rest are the
// cells, eight bytes each (R, Gr, Gb, B, little-endian), as many rows as
// they fill, up to a bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "core/decode.h"
#include "output/channels.h"
#include "output/reencode.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/memory_sink.h"

namespace mirelva {
namespace {

constexpr unsigned kMaxCellRows = 64;

struct DepthCase {
  unsigned bits;
  InputDepth readAs;
  std::uint16_t keptBits;  // what survives the narrowing
};

constexpr DepthCase kDepths[] = {
    {8, InputDepth::k8, 0xFF00},
    {12, InputDepth::k12, 0xFFF0},
    {16, InputDepth::k16, 0xFFFF},
};

}  // namespace
}  // namespace mirelva

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mirelva;
  static fuzzing::MemoryFile file;

  fuzzing::InputReader in(data, size);
  const DepthCase& depth = kDepths[in.Byte() % 3];
  const CfaOrder& order = kCfaOrders[in.Byte() % 4];
  const unsigned cellWidth = in.Byte() + 1u;
  const unsigned cellHeight =
      std::min<std::size_t>(in.restSize() / (8 * std::size_t{cellWidth}), kMaxCellRows);

  Result<CellImage> image = AllocateCellImage(static_cast<std::uint16_t>(cellWidth),
                                              static_cast<std::uint16_t>(cellHeight));
  FUZZ_CHECK(image.ok());
  CellImage& cells = image.value();
  for (std::size_t i = 0; i < std::size_t{cellWidth} * cellHeight; ++i)
    cells.cells[i] = {in.Word(), in.Word(), in.Word(), in.Word()};

  testing::MemorySink sink;
  FUZZ_CHECK(WriteRawSamples(sink, cells, order, depth.bits).ok());
  const std::size_t samples = 4 * std::size_t{cellWidth} * cellHeight;
  FUZZ_CHECK(sink.bytes.size() == samples * depth.bits / 8);
  file.Fill(sink.bytes.data(), sink.bytes.size());

  // Two samples per cell make every row a whole number of bytes, so the
  // packed layout reads the file as written.
  RawSettings settings;
  settings.width = static_cast<std::uint16_t>(2 * cellWidth);
  settings.height = static_cast<std::uint16_t>(2 * cellHeight);
  settings.layout.depth = BitsOf(depth.readAs);
  settings.layout.packing = Packing::kPacked;
  settings.cfa = order.code;
  settings.gainR = settings.gainG = settings.gainB = 256;
  settings.path = file.path();
  std::string warning;
  static const GammaTable identity;
  Result<CellImage> back = DecodeRawFile(settings, identity, &warning);
  FUZZ_CHECK(back.ok());
  FUZZ_CHECK(warning.empty());
  // Rows read back widened to a multiple of 32 samples; the cells written
  // are the first cellWidth of each row, the rest are zero.
  const CellImage& read = back.value();
  FUZZ_CHECK(read.cellHeight == cellHeight && read.cellWidth >= cellWidth);
  for (unsigned cy = 0; cy < cellHeight; ++cy) {
    for (unsigned cx = 0; cx < read.cellWidth; ++cx) {
      for (Channel channel : {kR, kGr, kGb, kB}) {
        const std::uint16_t expected =
            cx < cellWidth ? Sample(cells.View()(cy, cx), channel) & depth.keptBits : 0;
        FUZZ_CHECK(Sample(read.View()(cy, cx), channel) == expected);
      }
    }
  }
  return 0;
}
