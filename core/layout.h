// Where the samples of a headerless raw file lie: their depth, how they are
// packed into bytes, the byte order of 16-bit words, a header to skip and the
// distance between rows.
//
// Every layout decodes to the same widened 16-bit plane: a sample of `depth`
// bits is moved up to bit 15 (sample << (16 - depth)). Only how the samples
// are found in the file differs:
//   aligned  an LSB-first bit stream, each row padded to whole 32-bit words
//   packed   the same bit stream with no padding at all between rows
//   mipi     CSI-2 RAW groups, row by row: RAW10 keeps bits 9..2 of four
//            samples in four bytes and their low bits in a fifth, RAW12 two
//            samples in three bytes, RAW14 four samples in seven
//   word     each sample in a 16-bit word, in its low bits or (msb) its top
//            bits
// A layout is checked once, before the first byte is read; the decoders then
// run without checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace mirelva {

enum class Packing : std::uint8_t { kAligned, kPacked, kMipi, kWord };
enum class ByteOrder : std::uint8_t { kLittle, kBig };

struct PackingName {
  Packing packing;
  std::string_view name;
};
inline constexpr std::array<PackingName, 4> kPackings = {{
    {Packing::kAligned, "aligned"},
    {Packing::kPacked, "packed"},
    {Packing::kMipi, "mipi"},
    {Packing::kWord, "word"},
}};

inline constexpr std::array<unsigned, 5> kLayoutDepths = {8, 10, 12, 14, 16};

std::string_view NameOf(Packing packing);
std::optional<Packing> FindPacking(std::string_view name);

struct RawLayout {
  unsigned depth = 16;
  Packing packing = Packing::kAligned;
  bool msb = false;  // word only: the sample is the word's top bits
  ByteOrder endian = ByteOrder::kLittle;
  std::uint64_t header = 0;    // bytes before the first row
  std::uint64_t stride = 0;    // bytes from one row's start to the next; 0: the packing's own
  std::uint64_t frameGap = 0;  // bytes after a frame's rows before the next frame's

  bool operator==(const RawLayout&) const = default;
};

// A MIPI group: `samples` samples stored in `bytes` bytes.
struct MipiGroup {
  unsigned samples;
  unsigned bytes;
};
constexpr MipiGroup MipiGroupOf(unsigned depth) {
  switch (depth) {
    case 8:
      return {1, 1};
    case 10:
      return {4, 5};
    case 12:
      return {2, 3};
    case 14:
      return {4, 7};
    default:
      return {1, 2};
  }
}

// Bytes the samples of one row occupy, before any padding: for a bit stream
// its bits rounded up to bytes, for MIPI whole groups (a row whose width is
// not a multiple of the group ends with one whole group), for words two per
// sample.
std::uint64_t RowBytes(const RawLayout& layout, std::uint32_t width);

// Bytes from one row's start to the next: the stride when one is given, the
// row padded to 32-bit words for `aligned`, the row's own bytes for `mipi`
// and `word`, and nothing (0) for a `packed` stream, whose rows follow each
// other bit by bit.
std::uint64_t RowPitch(const RawLayout& layout, std::uint32_t width);

// The bit at which row `row` starts, counted from the start of the file.
std::uint64_t RowStartBit(const RawLayout& layout, std::uint32_t width, std::uint32_t row);

// Bytes a file of `height` rows needs, header included.
std::uint64_t ExpectedBytes(const RawLayout& layout, std::uint32_t width, std::uint32_t height);

// 16-bit words are read big-endian: depth 16 in any packing, or `word`.
constexpr bool ReadsWords(const RawLayout& layout) {
  return layout.packing == Packing::kWord || layout.depth == 16;
}

// Why `layout` cannot describe rows of `width` samples, naming the option as
// the command line spells it and what it accepts.
Status CheckLayout(const RawLayout& layout, std::uint32_t width);

}  // namespace mirelva
