#include "output/reencode.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/buffer.h"
#include "core/frames.h"
#include "core/target_clones.h"
#include "output/channels.h"

namespace mirelva {
namespace {

// Sixteen-byte vectors of the compiler's vector extension.
using U16x8 = std::uint16_t __attribute__((vector_size(16)));
using U8x16 = std::uint8_t __attribute__((vector_size(16)));
static_assert(std::endian::native == std::endian::little, "samples are stored low byte first");

// How one pair of horizontally adjacent samples is stored at each depth.
// Every row of a re-encoded file is a run of such pairs, one per cell.
//
// Put stores one pair; PutFour the pairs of four cells at once, taken from
// their samples as two vectors (the fields of cell j at lanes 4j to 4j + 3
// of the two together), `kLeft` and `kRight` being the fields of the pair.
struct Pair16 {
  static constexpr std::size_t kBytes = 4;
  static void Put(std::uint16_t a, std::uint16_t b, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(a);
    out[1] = static_cast<std::uint8_t>(a >> 8);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(b >> 8);
  }
  template <int kLeft, int kRight>
  static void PutFour(U16x8 first, U16x8 second, std::uint8_t* out) {
    const U16x8 pairs = __builtin_shufflevector(first, second, kLeft, kRight, kLeft + 4, kRight + 4,
                                                kLeft + 8, kRight + 8, kLeft + 12, kRight + 12);
    std::memcpy(out, &pairs, 4 * kBytes);
  }
};

// The two 12-bit values form one LSB-first 24-bit group: a in bits 0-11,
// b in bits 12-23.
struct Pair12 {
  static constexpr std::size_t kBytes = 3;
  static void Put(std::uint16_t a, std::uint16_t b, std::uint8_t* out) {
    const std::uint32_t group = std::uint32_t{a} >> 4 | (std::uint32_t{b} >> 4) << 12;
    out[0] = static_cast<std::uint8_t>(group);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group >> 16);
  }
  // The group's bytes are a >> 4 (its low byte), then the rest of it (a's
  // top four bits) under b's bits 4-7, then b's top byte.
  template <int kLeft, int kRight>
  static void PutFour(U16x8 first, U16x8 second, std::uint8_t* out) {
    // a of the four cells in lanes 0-3, b in lanes 4-7.
    const U16x8 ab = __builtin_shufflevector(first, second, kLeft, kLeft + 4, kLeft + 8, kLeft + 12,
                                             kRight, kRight + 4, kRight + 8, kRight + 12);
    const auto bytes = reinterpret_cast<U8x16>(ab);
    const auto shifted = reinterpret_cast<U8x16>(ab >> 4);
    const U8x16 whole =
        __builtin_shufflevector(shifted, bytes, 0, 1, 25, 2, 3, 27, 4, 5, 29, 6, 7, 31, 0, 0, 0, 0);
    const U8x16 nibbles = bytes & 0xF0;
    const U8x16 zero = {};
    const U8x16 under = __builtin_shufflevector(nibbles, zero, 16, 8, 16, 16, 10, 16, 16, 12, 16,
                                                16, 14, 16, 16, 16, 16, 16);
    const U8x16 groups = whole | under;
    std::memcpy(out, &groups, 4 * kBytes);
  }
};

struct Pair8 {
  static constexpr std::size_t kBytes = 2;
  static void Put(std::uint16_t a, std::uint16_t b, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(a >> 8);
    out[1] = static_cast<std::uint8_t>(b >> 8);
  }
  template <int kLeft, int kRight>
  static void PutFour(U16x8 first, U16x8 second, std::uint8_t* out) {
    // The top byte of lane n is byte 2n + 1.
    constexpr int l = 2 * kLeft + 1, r = 2 * kRight + 1;
    const U8x16 tops = __builtin_shufflevector(
        reinterpret_cast<U8x16>(first), reinterpret_cast<U8x16>(second), l, r, l + 8, r + 8, l + 16,
        r + 16, l + 24, r + 24, 0, 0, 0, 0, 0, 0, 0, 0);
    std::memcpy(out, &tops, 4 * kBytes);
  }
};

// One sample row: the channels at the two positions of each cell's half of
// the 2x2 block, side by side. The Bayer order and the half are compile-time
// indices, so each sample is a fixed field of its cell and four cells are
// one shuffle.
template <typename Pair, std::size_t kOrder, unsigned kHalf>
MIRELVA_TARGET_CLONES void PackRow(const BayerCell* cells, std::size_t count, std::uint8_t* out) {
  constexpr Channel kLeft = kCfaOrders[kOrder].at[2 * kHalf];
  constexpr Channel kRight = kCfaOrders[kOrder].at[2 * kHalf + 1];
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4, out += 4 * Pair::kBytes) {
    U16x8 first, second;
    std::memcpy(&first, cells + k, sizeof first);
    std::memcpy(&second, cells + k + 2, sizeof second);
    Pair::template PutFour<kLeft, kRight>(first, second, out);
  }
  for (; k < count; ++k, out += Pair::kBytes)
    Pair::Put(Sample(cells[k], kLeft), Sample(cells[k], kRight), out);
}

using PackRowFn = void (*)(const BayerCell* cells, std::size_t count, std::uint8_t* out);

// The two sample rows of each cell row in every Bayer order: [order][half],
// the top half first.
using RowPackers = std::array<std::array<PackRowFn, 2>, kCfaOrders.size()>;

template <typename Pair, std::size_t... kOrders>
constexpr RowPackers MakePackers(std::index_sequence<kOrders...>) {
  return {{{&PackRow<Pair, kOrders, 0>, &PackRow<Pair, kOrders, 1>}...}};
}

template <typename Pair>
constexpr RowPackers kPackers = MakePackers<Pair>(std::make_index_sequence<kCfaOrders.size()>());

struct DepthPacking {
  unsigned bits;
  std::size_t bytesPerCellRow;  // per cell, in each of its two sample rows
  const RowPackers& packRow;
};

constexpr std::array<DepthPacking, 3> kOutputPackings = {{
    {8, Pair8::kBytes, kPackers<Pair8>},
    {12, Pair12::kBytes, kPackers<Pair12>},
    {16, Pair16::kBytes, kPackers<Pair16>},
}};

std::string FormatTag(unsigned width, unsigned height, std::int32_t gainR, std::int32_t gainG,
                      std::int32_t gainB, bool curveLoaded) {
  char tag[96];
  std::snprintf(tag, sizeof tag, "_(%ux%u)_RGB(%03d-%03d-%03d)%s", width, height, gainR, gainG,
                gainB, curveLoaded ? "_G" : "");
  return tag;
}

std::string DepthSuffix(unsigned outputDepth) {
  for (const OutputDepthFormat& format : kOutputDepths)
    if (format.bits == outputDepth) return std::string(format.suffix);
  return "_" + std::to_string(outputDepth) + "Bits.raw";
}

}  // namespace

std::string ReencodedName(const std::string& path, unsigned width, unsigned height,
                          std::int32_t gainR, std::int32_t gainG, std::int32_t gainB,
                          bool curveLoaded, unsigned outputDepth) {
  // The last four characters go (the input's ".raw"); a name of fewer goes
  // whole.
  const std::size_t stemEnd = StemEnd(path);
  return path.substr(0, stemEnd) + FormatTag(width, height, gainR, gainG, gainB, curveLoaded) +
         DepthSuffix(outputDepth);
}

Status WriteRawSamples(ByteSink& sink, CellRows& cells, const CfaOrder& order,
                       unsigned outputDepth) {
  const DepthPacking* packing = nullptr;
  for (const DepthPacking& p : kOutputPackings)
    if (p.bits == outputDepth) packing = &p;
  if (!packing) return Error{"no output depth of " + std::to_string(outputDepth) + " bits"};

  const std::size_t width = cells.width();
  const std::size_t rowBytes = packing->bytesPerCellRow * width;
  Result<Buffer<std::uint8_t>> rows = Buffer<std::uint8_t>::Allocate(2 * rowBytes);
  if (!rows) return rows.error();
  std::uint8_t* top = rows.value().data();
  std::uint8_t* bottom = top + rowBytes;
  // The order is one of the table's: the packers are indexed by its place.
  assert(&order >= kCfaOrders.data() && &order < kCfaOrders.data() + kCfaOrders.size());
  const std::array<PackRowFn, 2>& pack = packing->packRow[&order - kCfaOrders.data()];
  for (std::size_t j = 0; j < cells.height(); ++j) {
    const BayerCell* row = cells.Row(j);
    pack[0](row, width, top);
    pack[1](row, width, bottom);
    sink.Write(top, 2 * rowBytes);
  }
  return Ok();
}

Status WriteRawSamples(ByteSink& sink, const CellImage& cells, const CfaOrder& order,
                       unsigned outputDepth) {
  ImageCellRows rows(cells.View());
  return WriteRawSamples(sink, rows, order, outputDepth);
}

Status WriteReencodedRaw(const std::string& path, CellRows& cells, const RawSettings& settings,
                         const GammaTable& table) {
  Result<const CfaOrder*> found = RequireCfaOrder(settings.cfa);
  if (!found) return found.error();
  const CfaOrder* order = found.value();
  const unsigned outputDepth = settings.outputDepth;
  // The name shows the gains as given, before their reduction to 16 bits.
  const std::string name =
      ReencodedName(path, 2u * cells.width(), 2u * cells.height(), settings.gainR, settings.gainG,
                    settings.gainB, table.curveLoaded == 1, outputDepth);
  return WriteOutputFile(name, [&](ByteSink& sink) {
    Status written = WriteRawSamples(sink, cells, *order, outputDepth);
    if (!written) return written;
    return cells.Finish();
  });
}

Status WriteReencodedRaw(const std::string& path, CellImage cells, const RawSettings& settings,
                         const GammaTable& table) {
  ImageCellRows rows(cells.View());
  Status written = WriteReencodedRaw(path, rows, settings, table);
  cells.cells.Release();
  return written;
}

}  // namespace mirelva
