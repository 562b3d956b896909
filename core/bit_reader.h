// The one bit reader of the raw formats.
//
// Every supported layout is a little-endian, least-significant-bit-first bit
// stream: the depth-bit sample i of a run starts at bit i * depth. The 10- and
// 12-bit "groups" of the file format are nothing more than that stream cut at
// byte boundaries (8 samples of 10 bits fill 10 bytes, 2 of 12 bits fill 3).
#pragma once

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

// The same stream, eight samples at a time. Eight samples span exactly Bits
// bytes, so every run of eight starts at the same bit phase; with the depth,
// phase and shift fixed at compile time each sample is a fixed load, shift
// and mask that the compiler can vectorise.
template <unsigned Bits, unsigned Phase, unsigned Shift>
inline void UnpackRuns(const std::uint8_t* bytes, std::size_t runs, std::uint16_t* out) {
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
