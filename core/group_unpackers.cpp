#include "core/group_unpackers.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/target_clones.h"

namespace mirelva {
namespace {

// A group's samples keep their top eight bits in one byte each; the low bits
// of all of them share the bytes after those, sample 0 lowest.
template <unsigned kDepth>
MIRELVA_TARGET_CLONES void UnpackGroups(const std::uint8_t* bytes, std::size_t groups,
                                        std::uint16_t* out) {
  constexpr unsigned kSamples = MipiGroupOf(kDepth).samples;
  constexpr unsigned kBytes = MipiGroupOf(kDepth).bytes;
  constexpr unsigned kLowBits = kDepth - 8;
  constexpr unsigned kShift = 16 - kDepth;
  for (std::size_t g = 0; g < groups; ++g, bytes += kBytes, out += kSamples) {
    std::uint32_t low = 0;
    for (unsigned i = kSamples; i < kBytes; ++i)
      low |= std::uint32_t{bytes[i]} << (8 * (i - kSamples));
    for (unsigned i = 0; i < kSamples; ++i) {
      const std::uint32_t sample = (std::uint32_t{bytes[i]} << kLowBits) |
                                   ((low >> (kLowBits * i)) & ((1u << kLowBits) - 1));
      out[i] = static_cast<std::uint16_t>(sample << kShift);
    }
  }
}

using U8x16 = std::uint8_t __attribute__((vector_size(16)));
using U16x8 = std::uint16_t __attribute__((vector_size(16)));

// Eight samples are whole groups at every MIPI depth: two RAW10 or RAW14
// groups, four RAW12 ones, 10, 14 or 12 bytes.
constexpr unsigned StepBytes(unsigned depth) {
  return depth == 12 ? 12 : depth;
}

// Eight samples from one 16-byte load, two shuffles and a multiply. Each
// 16-bit lane gets its sample's top byte in its high half; a second lane
// holds the byte (RAW14: the two bytes) of the low-bit field where the
// sample's low bits lie, and a per-lane multiply moves them to just below
// the top byte, where the widened sample has them (bits 7..6 for RAW10, 7..4
// for RAW12, 7..2 for RAW14). Byte 16 of a shuffle is the zero vector's.
template <unsigned kDepth>
MIRELVA_TARGET_CLONES void UnpackSteps(const std::uint8_t* bytes, std::size_t steps,
                                       std::uint16_t* out) {
  const U8x16 zero{};
  for (std::size_t k = 0; k < steps; ++k, bytes += StepBytes(kDepth), out += 8) {
    U8x16 in;
    std::memcpy(&in, bytes, sizeof in);
    U8x16 top, field;
    U16x8 scale;
    unsigned down, mask;
    if constexpr (kDepth == 10) {
      top =
          __builtin_shufflevector(in, zero, 16, 0, 16, 1, 16, 2, 16, 3, 16, 5, 16, 6, 16, 7, 16, 8);
      field =
          __builtin_shufflevector(in, zero, 4, 16, 4, 16, 4, 16, 4, 16, 9, 16, 9, 16, 9, 16, 9, 16);
      scale = U16x8{64, 16, 4, 1, 64, 16, 4, 1};
      down = 0;
      mask = 0xC0;
    } else if constexpr (kDepth == 12) {
      top = __builtin_shufflevector(in, zero, 16, 0, 16, 1, 16, 3, 16, 4, 16, 6, 16, 7, 16, 9, 16,
                                    10);
      field = __builtin_shufflevector(in, zero, 2, 16, 2, 16, 5, 16, 5, 16, 8, 16, 8, 16, 11, 16,
                                      11, 16);
      scale = U16x8{16, 1, 16, 1, 16, 1, 16, 1};
      down = 0;
      mask = 0xF0;
    } else {
      // Sample j's six bits start at bit 6j of the 24-bit field: in the two
      // bytes from field byte 6j / 8 at bit 6j % 8 (0, 6, 4, 2), which the
      // multiply and a shift down by 4 bring to bit 2.
      top = __builtin_shufflevector(in, zero, 16, 0, 16, 1, 16, 2, 16, 3, 16, 7, 16, 8, 16, 9, 16,
                                    10);
      field = __builtin_shufflevector(in, zero, 4, 5, 4, 5, 5, 6, 6, 16, 11, 12, 11, 12, 12, 13, 13,
                                      16);
      scale = U16x8{64, 1, 4, 16, 64, 1, 4, 16};
      down = 4;
      mask = 0xFC;
    }
    U16x8 high, low;
    std::memcpy(&high, &top, sizeof high);
    std::memcpy(&low, &field, sizeof low);
    const U16x8 samples = high | (((low * scale) >> down) & static_cast<std::uint16_t>(mask));
    std::memcpy(out, &samples, sizeof samples);
  }
}

template <unsigned kDepth>
void UnpackMipi(const std::uint8_t* bytes, std::size_t count, std::uint16_t* out) {
  constexpr unsigned kSamples = MipiGroupOf(kDepth).samples;
  const std::size_t whole = count / kSamples;
  // The 16-byte loads stay inside the row's bytes; the groups after the
  // last step are read byte by byte. The shuffles take a lane's first byte
  // as its low half, so a big-endian host reads every group byte by byte.
  constexpr unsigned kBytes = MipiGroupOf(kDepth).bytes;
  const std::size_t rowBytes = (count + kSamples - 1) / kSamples * kBytes;
  const std::size_t steps = std::endian::native != std::endian::little || rowBytes < 16
                                ? 0
                                : std::min((rowBytes - 16) / StepBytes(kDepth) + 1, count / 8);
  UnpackSteps<kDepth>(bytes, steps, out);
  const std::size_t done = steps * 8 / kSamples;
  UnpackGroups<kDepth>(bytes + done * kBytes, whole - done, out + done * kSamples);
  const std::size_t rest = count - whole * kSamples;
  if (rest == 0) return;
  std::uint16_t last[kSamples];
  UnpackGroups<kDepth>(bytes + whole * kBytes, 1, last);
  std::memcpy(out + whole * kSamples, last, rest * sizeof last[0]);
}

template <ByteOrder kEndian>
MIRELVA_TARGET_CLONES void UnpackWords(const std::uint8_t* bytes, std::size_t count,
                                       std::uint16_t mask, unsigned shift, std::uint16_t* out) {
  // Whole 16-bit loads, swapped when the file's order is not the host's, so
  // that the loop is one load, shift and mask per sample, which vectorises.
  constexpr bool kSwap =
      (kEndian == ByteOrder::kLittle) != (std::endian::native == std::endian::little);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t word;
    std::memcpy(&word, bytes + 2 * i, sizeof word);
    if constexpr (kSwap) word = static_cast<std::uint16_t>(word >> 8 | word << 8);
    out[i] = static_cast<std::uint16_t>((word << shift) & mask);
  }
}

}  // namespace

void UnpackMipiRow(const std::uint8_t* bytes, unsigned depth, ByteOrder endian, std::size_t count,
                   std::uint16_t* out) {
  switch (depth) {
    case 8:
      for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint16_t>(bytes[i] << 8);
      return;
    case 10:
      return UnpackMipi<10>(bytes, count, out);
    case 12:
      return UnpackMipi<12>(bytes, count, out);
    case 14:
      return UnpackMipi<14>(bytes, count, out);
    default:
      return UnpackWordRow(bytes, 16, false, endian, count, out);
  }
}

void UnpackWordRow(const std::uint8_t* bytes, unsigned depth, bool msb, ByteOrder endian,
                   std::size_t count, std::uint16_t* out) {
  // Low-justified samples move up by the unused bits; top-justified ones are
  // already in place and only lose the bits below them.
  const unsigned shift = msb ? 0 : 16 - depth;
  const auto mask = static_cast<std::uint16_t>(0xFFFFu << (16 - depth));
  if (endian == ByteOrder::kLittle) {
    UnpackWords<ByteOrder::kLittle>(bytes, count, mask, shift, out);
  } else {
    UnpackWords<ByteOrder::kBig>(bytes, count, mask, shift, out);
  }
}

}  // namespace mirelva
