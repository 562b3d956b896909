#include "output/reencode.h"

#include <array>
#include <cstdio>

#include "core/buffer.h"
#include "output/channels.h"

namespace mirelva {
namespace {

// How one pair of horizontally adjacent samples is stored at each depth.
// Every row of a re-encoded file is a run of such pairs, one per cell.
struct Pair16 {
  static constexpr std::size_t kBytes = 4;
  static void Put(std::uint16_t a, std::uint16_t b, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(a);
    out[1] = static_cast<std::uint8_t>(a >> 8);
    out[2] = static_cast<std::uint8_t>(b);
    out[3] = static_cast<std::uint8_t>(b >> 8);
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
};

struct Pair8 {
  static constexpr std::size_t kBytes = 2;
  static void Put(std::uint16_t a, std::uint16_t b, std::uint8_t* out) {
    out[0] = static_cast<std::uint8_t>(a >> 8);
    out[1] = static_cast<std::uint8_t>(b >> 8);
  }
};

using PackRowFn = void (*)(const BayerCell* cells, std::size_t count, Channel left, Channel right,
                           std::uint8_t* out);

// One sample row: the `left` and `right` channels of each cell, side by side.
template <typename Pair>
void PackRow(const BayerCell* cells, std::size_t count, Channel left, Channel right,
             std::uint8_t* out) {
  for (std::size_t k = 0; k < count; ++k, out += Pair::kBytes)
    Pair::Put(Sample(cells[k], left), Sample(cells[k], right), out);
}

struct DepthPacking {
  unsigned bits;
  std::size_t bytesPerCellRow;  // per cell, in each of its two sample rows
  PackRowFn packRow;
};

constexpr std::array<DepthPacking, 3> kPackings = {{
    {8, Pair8::kBytes, PackRow<Pair8>},
    {12, Pair12::kBytes, PackRow<Pair12>},
    {16, Pair16::kBytes, PackRow<Pair16>},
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
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t stemEnd = path.size() - nameStart >= 4 ? path.size() - 4 : nameStart;
  return path.substr(0, stemEnd) + FormatTag(width, height, gainR, gainG, gainB, curveLoaded) +
         DepthSuffix(outputDepth);
}

Status WriteRawSamples(ByteSink& sink, const CellImage& cells, const CfaOrder& order,
                       unsigned outputDepth) {
  const DepthPacking* packing = nullptr;
  for (const DepthPacking& p : kPackings)
    if (p.bits == outputDepth) packing = &p;
  if (!packing) return Error{"no output depth of " + std::to_string(outputDepth) + " bits"};

  const Array2DRef<const BayerCell> view = cells.View();
  const std::size_t rowBytes = packing->bytesPerCellRow * view.width;
  Result<ByteBlock> rows = ByteBlock::Allocate(2 * rowBytes);
  if (!rows) return rows.error();
  std::uint8_t* top = rows.value().data();
  std::uint8_t* bottom = top + rowBytes;
  for (std::size_t j = 0; j < view.height; ++j) {
    packing->packRow(view.Row(j), view.width, order.at[0], order.at[1], top);
    packing->packRow(view.Row(j), view.width, order.at[2], order.at[3], bottom);
    sink.Write(top, 2 * rowBytes);
  }
  return Ok();
}

Status WriteReencodedRaw(const std::string& path, CellImage cells, const RawSettings& settings,
                         const SettingsSource& source, const GammaTable& table) {
  const CfaOrder* order = FindCfaOrder(settings.cfa);
  if (!order) {
    if (settings.cfa == CfaPattern::kNone) return Error{"no Bayer order selected"};
    return Error{"unknown Bayer order code " + std::to_string(static_cast<unsigned>(settings.cfa))};
  }
  const unsigned outputDepth = ReadOutputDepth(source);
  // The name shows the gains as typed, before their reduction to 16 bits.
  const std::string name = ReencodedName(path, 2u * cells.cellWidth, 2u * cells.cellHeight,
                                         ParseNumber(source.ControlText(control::kGainR)),
                                         ParseNumber(source.ControlText(control::kGainG)),
                                         ParseNumber(source.ControlText(control::kGainB)),
                                         table.curveLoaded == 1, outputDepth);
  return WriteOutputFile(name, [&](ByteSink& sink) {
    Status written = WriteRawSamples(sink, cells, *order, outputDepth);
    cells.cells.Release();
    return written;
  });
}

}  // namespace mirelva
