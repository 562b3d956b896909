// The one bit reader of the raw formats.
//
// Every supported layout is a little-endian, least-significant-bit-first bit
// stream: the depth-bit sample i of a run starts at bit i * depth. The 10- and
// 12-bit "groups" of the file format are nothing more than that stream cut at
// byte boundaries (8 samples of 10 bits fill 10 bytes, 2 of 12 bits fill 3).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace mirelva {

inline std::uint64_t LoadLE64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Takes `count` samples of `Bits` bits, starting `phase` bits into `bytes`,
// each shifted left by `shift`. Reads up to 8 bytes past the last sample's
// final byte; the caller keeps them readable.
template <unsigned Bits>
inline void UnpackSamples(const std::uint8_t* bytes, unsigned phase, std::size_t count,
                          unsigned shift, std::uint16_t* out) {
  static_assert(Bits >= 1 && Bits <= 16);
  constexpr std::uint64_t kMask = (std::uint64_t{1} << Bits) - 1;
  std::uint64_t bit = phase;
  for (std::size_t i = 0; i < count; ++i, bit += Bits) {
    const std::uint64_t word = LoadLE64(bytes + (bit >> 3));
    out[i] = static_cast<std::uint16_t>(((word >> (bit & 7)) & kMask) << shift);
  }
}

// Eight samples of 10 or 12 bits from one 16-byte load, where each starts
// in a byte at a bit offset that leaves it whole within the two bytes from
// there (10 bits at an even phase, 12 bits at phase 0 or 4: every row of a
// file). A shuffle gives every 16-bit lane those two bytes, a per-lane
// multiply moves the sample's top bit to bit 15, dropping the bits of the
// sample before, and a mask drops those of the sample after. The load stays
// within the 8 bytes past a run that the scalar reader reads too.
template <unsigned Bits, unsigned Phase>
constexpr bool FitsInLanes() {
  if (Bits != 10 && Bits != 12) return false;
  for (unsigned i = 0; i < 8; ++i) {
    if ((Phase + i * Bits) % 8 > 16 - Bits) return false;
  }
  return true;
}

template <unsigned Bits, unsigned Phase>
struct RunLanes {
  static_assert(FitsInLanes<Bits, Phase>());
  static constexpr unsigned At(unsigned i) { return (Phase + i * Bits) / 8; }
  static constexpr std::uint16_t Up(unsigned i) {
    return static_cast<std::uint16_t>(1u << (16 - Bits - (Phase + i * Bits) % 8));
  }
};

template <unsigned Bits, unsigned Phase, unsigned Shift>
inline void UnpackRunsInLanes(const std::uint8_t* bytes, std::size_t runs, std::uint16_t* out) {
  using U8x16 = std::uint8_t __attribute__((vector_size(16)));
  using U16x8 = std::uint16_t __attribute__((vector_size(16)));
  using L = RunLanes<Bits, Phase>;
  const U16x8 scale{L::Up(0), L::Up(1), L::Up(2), L::Up(3), L::Up(4), L::Up(5), L::Up(6), L::Up(7)};
  constexpr auto kTop = static_cast<std::uint16_t>(0xFFFFu << (16 - Bits));
  for (std::size_t r = 0; r < runs; ++r, bytes += Bits, out += 8) {
    U8x16 in;
    std::memcpy(&in, bytes, sizeof in);
    const U8x16 pairs = __builtin_shufflevector(
        in, in, L::At(0), L::At(0) + 1, L::At(1), L::At(1) + 1, L::At(2), L::At(2) + 1, L::At(3),
        L::At(3) + 1, L::At(4), L::At(4) + 1, L::At(5), L::At(5) + 1, L::At(6), L::At(6) + 1,
        L::At(7), L::At(7) + 1);
    U16x8 words;
    std::memcpy(&words, &pairs, sizeof words);
    U16x8 samples = (words * scale) & kTop;
    if constexpr (Shift != 16 - Bits) samples = samples >> (16 - Bits - Shift);
    std::memcpy(out, &samples, sizeof samples);
  }
}

// The same stream, eight samples at a time. Eight samples span exactly Bits
// bytes, so every run of eight starts at the same bit phase; with the depth,
// phase and shift fixed at compile time each sample is a fixed load, shift
// and mask. The lanes take the phases that fit them on a little-endian host,
// where a lane's first byte is its low half.
template <unsigned Bits, unsigned Phase, unsigned Shift>
inline void UnpackRuns(const std::uint8_t* bytes, std::size_t runs, std::uint16_t* out) {
  if constexpr (FitsInLanes<Bits, Phase>() && Shift <= 16 - Bits &&
                std::endian::native == std::endian::little) {
    UnpackRunsInLanes<Bits, Phase, Shift>(bytes, runs, out);
    return;
  }
  constexpr std::uint64_t kMask = (std::uint64_t{1} << Bits) - 1;
  for (std::size_t r = 0; r < runs; ++r, bytes += Bits, out += 8) {
    for (unsigned i = 0; i < 8; ++i) {
      const unsigned bit = Phase + i * Bits;
      const std::uint64_t word = LoadLE64(bytes + (bit >> 3));
      out[i] = static_cast<std::uint16_t>(((word >> (bit & 7)) & kMask) << Shift);
    }
  }
}

}  // namespace mirelva
