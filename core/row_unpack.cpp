#include "core/row_unpack.h"

#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <utility>

#include "core/bit_reader.h"
#include "core/group_unpackers.h"
#include "core/target_clones.h"

namespace mirelva {
namespace {

using BitUnpacker = void (*)(const std::uint8_t* bytes, std::size_t count, std::uint16_t* out);

template <unsigned Bits, unsigned Phase>
MIRELVA_TARGET_CLONES void UnpackBits(const std::uint8_t* bytes, std::size_t count,
                                      std::uint16_t* out) {
  constexpr unsigned kShift = 16 - Bits;
  if constexpr (Bits == 16 && Phase == 0 && std::endian::native == std::endian::little) {
    // The stored words are the samples. An empty row may have no storage.
    if (count > 0) std::memcpy(out, bytes, 2 * count);
  } else if constexpr (Bits == 8 && Phase == 0) {
    for (std::size_t i = 0; i < count; ++i)
      out[i] = static_cast<std::uint16_t>(bytes[i] << kShift);
  } else {
    const std::size_t runs = count / 8;
    UnpackRuns<Bits, Phase, kShift>(bytes, runs, out);
    UnpackSamples<Bits>(bytes + runs * Bits, Phase, count - runs * 8, kShift, out + runs * 8);
  }
}

template <unsigned Bits, std::size_t... Phase>
constexpr std::array<BitUnpacker, 8> PhaseTable(std::index_sequence<Phase...>) {
  return {&UnpackBits<Bits, Phase>...};
}

// Rows of a file start at phase 0 in the row-aligned layout and whenever a
// stride is given; in the packed layout a row starts wherever the previous
// one ended, which for 10, 12 and 14 bits may be inside a byte. The layout
// detective tries every phase. Each depth and phase has its own unpacker, so
// that the loop over a row runs with both fixed.
BitUnpacker FindBitUnpacker(unsigned bits, unsigned phase) {
  static constexpr auto k8 = PhaseTable<8>(std::make_index_sequence<8>());
  static constexpr auto k10 = PhaseTable<10>(std::make_index_sequence<8>());
  static constexpr auto k12 = PhaseTable<12>(std::make_index_sequence<8>());
  static constexpr auto k14 = PhaseTable<14>(std::make_index_sequence<8>());
  switch (bits) {
    case 8:
      return k8[phase];
    case 10:
      return k10[phase];
    case 12:
      return k12[phase];
    case 14:
      return k14[phase];
    default:
      return &UnpackBits<16, 0>;
  }
}

}  // namespace

void UnpackRow(const RawLayout& layout, const std::uint8_t* bytes, unsigned phase,
               std::size_t count, std::uint16_t* out) {
  assert(phase < 8);
  assert(phase == 0 || (layout.depth < 16 && (layout.packing == Packing::kAligned ||
                                              layout.packing == Packing::kPacked)));
  switch (layout.packing) {
    case Packing::kMipi:
      return UnpackMipiRow(bytes, layout.depth, layout.endian, count, out);
    case Packing::kWord:
      return UnpackWordRow(bytes, layout.depth, layout.msb, layout.endian, count, out);
    case Packing::kAligned:
    case Packing::kPacked:
      break;
  }
  if (layout.depth == 16 && layout.endian == ByteOrder::kBig)
    return UnpackWordRow(bytes, 16, false, ByteOrder::kBig, count, out);
  FindBitUnpacker(layout.depth, phase)(bytes, count, out);
}

}  // namespace mirelva
