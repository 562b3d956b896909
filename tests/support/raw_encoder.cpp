#include "tests/support/raw_encoder.h"

#include <random>

namespace mirelva::testing {
namespace {

// Samples and bytes of one MIPI group, restated here rather than taken from
// the reader's table.
struct Group {
  unsigned samples, bytes;
};
Group MipiGroup(unsigned depth) {
  switch (depth) {
    case 10:
      return {4, 5};
    case 12:
      return {2, 3};
    case 14:
      return {4, 7};
    case 16:
      return {1, 2};
    default:
      return {1, 1};
  }
}

// Bytes from one row's start to the next, or 0 for a packed stream without
// a stride, whose rows follow each other bit by bit.
std::uint64_t PitchOf(const RawLayout& layout, unsigned width) {
  if (layout.stride != 0) return layout.stride;
  switch (layout.packing) {
    case Packing::kAligned:
      return (std::uint64_t{width} * layout.depth + 31) / 32 * 4;
    case Packing::kPacked:
      return 0;
    case Packing::kMipi: {
      const Group g = MipiGroup(layout.depth);
      return (width + g.samples - 1) / g.samples * std::uint64_t{g.bytes};
    }
    case Packing::kWord:
      return 2 * std::uint64_t{width};
  }
  return 0;
}

// The file bit (byte * 8 + bit, bit 0 the lowest of its byte) that holds
// bit `word_bit` of the 16-bit word starting at byte `at`.
std::uint64_t WordBit(std::uint64_t at, unsigned wordBit, ByteOrder endian) {
  const unsigned byte = endian == ByteOrder::kLittle ? wordBit / 8 : 1 - wordBit / 8;
  return (at + byte) * 8 + wordBit % 8;
}

// The file bit that holds bit `b` of sample x of the row starting at bit
// `rowStart`.
std::uint64_t SampleBit(const RawLayout& layout, std::uint64_t rowStart, unsigned x, unsigned b) {
  const unsigned depth = layout.depth;
  const std::uint64_t rowByte = rowStart / 8;
  if (layout.packing == Packing::kWord) {
    const unsigned wordBit = layout.msb ? b + 16 - depth : b;
    return WordBit(rowByte + 2 * std::uint64_t{x}, wordBit, layout.endian);
  }
  if (depth == 16) return WordBit(rowByte + 2 * std::uint64_t{x}, b, layout.endian);
  if (layout.packing != Packing::kMipi) return rowStart + std::uint64_t{x} * depth + b;
  if (depth == 8) return (rowByte + x) * 8 + b;
  // Bits depth-1..low of a sample fill its own byte; the `low` bits below
  // them sit in the group's shared bytes, sample 0 lowest.
  const Group g = MipiGroup(depth);
  const unsigned low = depth - 8;
  const std::uint64_t groupByte = rowByte + std::uint64_t{x / g.samples} * g.bytes;
  const unsigned i = x % g.samples;
  if (b >= low) return (groupByte + i) * 8 + (b - low);
  return (groupByte + g.samples) * 8 + low * i + b;
}

}  // namespace

std::vector<std::uint16_t> RandomSamples(std::size_t count, unsigned bits, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> samples(count);
  for (std::uint16_t& s : samples)
    s = static_cast<std::uint16_t>(random() & ((1u << bits) - 1));
  return samples;
}

std::vector<std::uint8_t> EncodeRaw(const std::vector<std::uint16_t>& samples, unsigned width,
                                    unsigned height, unsigned bits, bool packed) {
  const RawLayout layout{.depth = bits, .packing = packed ? Packing::kPacked : Packing::kAligned};
  return EncodeLayout(samples, width, height, layout, false);
}

std::vector<std::uint8_t> EncodeLayout(const std::vector<std::uint16_t>& samples, unsigned width,
                                       unsigned height, const RawLayout& layout, bool junk) {
  const std::uint64_t pitch = PitchOf(layout, width);
  const std::uint64_t imageBits =
      pitch != 0 ? pitch * 8 * height : std::uint64_t{width} * height * layout.depth;
  std::vector<std::uint8_t> bytes(layout.header + (imageBits + 7) / 8, 0);
  if (junk) {
    std::mt19937 noise(12345);
    for (std::uint8_t& byte : bytes)
      byte = static_cast<std::uint8_t>(noise());
  }
  for (unsigned y = 0; y < height; ++y) {
    const std::uint64_t rowStart =
        layout.header * 8 + (pitch != 0 ? y * pitch * 8 : std::uint64_t{y} * width * layout.depth);
    for (unsigned x = 0; x < width; ++x) {
      const std::uint16_t v = samples[std::size_t{y} * width + x];
      for (unsigned b = 0; b < layout.depth; ++b) {
        const std::uint64_t at = SampleBit(layout, rowStart, x, b);
        const auto mask = static_cast<std::uint8_t>(1u << (at % 8));
        if ((v >> b) & 1)
          bytes[at / 8] |= mask;
        else
          bytes[at / 8] &= static_cast<std::uint8_t>(~mask);
      }
    }
  }
  return bytes;
}

}  // namespace mirelva::testing
