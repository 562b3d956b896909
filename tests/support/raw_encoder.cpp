#include "tests/support/raw_encoder.h"

namespace mirelva::testing {

std::vector<std::uint8_t> EncodeRaw(const std::vector<std::uint16_t>& samples, unsigned width,
                                    unsigned height, unsigned bits, bool packed) {
  const std::uint64_t rowBits = std::uint64_t{width} * bits;
  const std::uint64_t strideBits = packed ? rowBits : (rowBits + 31) / 32 * 32;
  const std::uint64_t totalBits = packed ? rowBits * height : strideBits * height;
  std::vector<std::uint8_t> bytes((totalBits + 7) / 8, 0);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      const std::uint16_t v = samples[std::size_t{y} * width + x];
      const std::uint64_t first = y * strideBits + std::uint64_t{x} * bits;
      for (unsigned b = 0; b < bits; ++b) {
        if ((v >> b) & 1)
          bytes[(first + b) / 8] |= static_cast<std::uint8_t>(1u << ((first + b) % 8));
      }
    }
  }
  return bytes;
}

}  // namespace mirelva::testing
