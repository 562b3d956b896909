#include "core/group_unpackers.h"

#include <cstring>

#include "core/bit_reader.h"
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

// The same groups, each read with one 8-byte load: a group of at most seven
// bytes lies inside it, and every sample is a fixed shift and mask of it
// that the compiler can vectorise. The load reaches past the group, so the
// caller leaves the row's last group to UnpackGroups.
template <unsigned kDepth>
MIRELVA_TARGET_CLONES void UnpackGroupsWide(const std::uint8_t* bytes, std::size_t groups,
                                            std::uint16_t* out) {
  constexpr unsigned kSamples = MipiGroupOf(kDepth).samples;
  constexpr unsigned kBytes = MipiGroupOf(kDepth).bytes;
  constexpr unsigned kLowBits = kDepth - 8;
  constexpr std::uint64_t kLowMask = (1u << kLowBits) - 1;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::uint64_t group = LoadLE64(bytes + g * kBytes);
    for (unsigned i = 0; i < kSamples; ++i) {
      const std::uint64_t top = (group >> (8 * i)) & 0xFF;
      const std::uint64_t low = (group >> (8 * kSamples + kLowBits * i)) & kLowMask;
      out[g * kSamples + i] = static_cast<std::uint16_t>((top << 8) | (low << (16 - kDepth)));
    }
  }
}

template <unsigned kDepth>
void UnpackMipi(const std::uint8_t* bytes, std::size_t count, std::uint16_t* out) {
  constexpr unsigned kSamples = MipiGroupOf(kDepth).samples;
  const std::size_t whole = count / kSamples;
  // RAW14's seven-byte groups gain from one load each; RAW10 and RAW12 were
  // measured no faster that way and keep the byte loads. The wide loads
  // stay inside the row while enough whole groups follow.
  constexpr unsigned kBytes = MipiGroupOf(kDepth).bytes;
  constexpr std::size_t kSpare = (8 + kBytes - 1) / kBytes - 1;
  const std::size_t wide = kDepth == 14 && whole > kSpare ? whole - kSpare : 0;
  UnpackGroupsWide<kDepth>(bytes, wide, out);
  UnpackGroups<kDepth>(bytes + wide * kBytes, whole - wide, out + wide * kSamples);
  const std::size_t rest = count - whole * kSamples;
  if (rest == 0) return;
  std::uint16_t last[kSamples];
  UnpackGroups<kDepth>(bytes + whole * kBytes, 1, last);
  std::memcpy(out + whole * kSamples, last, rest * sizeof last[0]);
}

template <ByteOrder kEndian>
MIRELVA_TARGET_CLONES void UnpackWords(const std::uint8_t* bytes, std::size_t count,
                                       std::uint16_t mask, unsigned shift, std::uint16_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned first = bytes[2 * i];
    const unsigned second = bytes[2 * i + 1];
    const unsigned word = kEndian == ByteOrder::kLittle ? first | second << 8 : first << 8 | second;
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
