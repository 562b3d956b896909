/*
 * Turns a layout and an image size into byte and bit positions. RowBytes gives a row's occupied
 * bytes, RowPitch the distance between rows, and RowStartBit and ExpectedBytes build on that
 * pitch, where 0 means rows joined bit by bit. None of them rejects a bad layout, so CheckLayout
 * comes first.
 */
#include "core/layout.h"

#include <algorithm>

namespace mirelva {

std::string_view NameOf(Packing packing) {
  for (const PackingName& entry : kPackings)
    if (entry.packing == packing) return entry.name;
  return "?";
}

std::optional<Packing> FindPacking(std::string_view name) {
  for (const PackingName& entry : kPackings)
    if (entry.name == name) return entry.packing;
  return std::nullopt;
}

std::uint64_t RowBytes(const RawLayout& layout, std::uint32_t width) {
  switch (layout.packing) {
    case Packing::kAligned:
    case Packing::kPacked:
      return (std::uint64_t{width} * layout.depth + 7) / 8;
    case Packing::kMipi: {
      const MipiGroup group = MipiGroupOf(layout.depth);
      // Five RAW10 samples take two groups: (5 + 3) / 4 * 5 = 10 bytes.
      return (std::uint64_t{width} + group.samples - 1) / group.samples * group.bytes;
    }
    case Packing::kWord:
      return std::uint64_t{width} * 2;
  }
  return 0;
}

std::uint64_t RowPitch(const RawLayout& layout, std::uint32_t width) {
  // A given stride wins even for packed, whose rows then start on byte boundaries.
  if (layout.stride != 0) return layout.stride;
  switch (layout.packing) {
    case Packing::kAligned:
      // Five 10-bit samples are 50 bits, so (50 + 31) / 32 * 4 = 8 bytes.
      return (std::uint64_t{width} * layout.depth + 31) / 32 * 4;
    case Packing::kPacked:
      return 0;
    case Packing::kMipi:
    case Packing::kWord:
      return RowBytes(layout, width);
  }
  return 0;
}

std::uint64_t RowStartBit(const RawLayout& layout, std::uint32_t width, std::uint32_t row) {
  const std::uint64_t pitch = RowPitch(layout, width);
  // A packed row may start inside a byte: at width 5 and depth 10, row 3 starts at bit 150, bit 6
  // of byte 18.
  const std::uint64_t inImage =
      pitch != 0 ? std::uint64_t{row} * pitch * 8 : std::uint64_t{row} * width * layout.depth;
  return layout.header * 8 + inImage;
}

std::uint64_t ExpectedBytes(const RawLayout& layout, std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pitch = RowPitch(layout, width);
  if (pitch != 0) return layout.header + pitch * height;
  // Rounded up once for the whole stream: three such rows need 19 bytes, not 3 * 7.
  return layout.header + (std::uint64_t{width} * height * layout.depth + 7) / 8;
}

Status CheckLayout(const RawLayout& layout, std::uint32_t width) {
  if (std::find(kLayoutDepths.begin(), kLayoutDepths.end(), layout.depth) == kLayoutDepths.end()) {
    return Error{"--depth " + std::to_string(layout.depth) + " is not one of 8, 10, 12, 14, 16"};
  }
  if (layout.msb && layout.packing != Packing::kWord) {
    return Error{"--msb is for --packing word only, not " + std::string(NameOf(layout.packing))};
  }
  if (layout.endian == ByteOrder::kBig && !ReadsWords(layout)) {
    return Error{"--endian big needs --packing word or --depth 16, not --packing " +
                 std::string(NameOf(layout.packing)) + " at depth " + std::to_string(layout.depth)};
  }
  // Compared with the occupied bytes, not the padded pitch, so an aligned row of 50 bits accepts a
  // stride of 7.
  const std::uint64_t occupied = RowBytes(layout, width);
  if (layout.stride != 0 && layout.stride < occupied) {
    return Error{"--stride " + std::to_string(layout.stride) + " is smaller than the " +
                 std::to_string(occupied) + " bytes a row of " + std::to_string(width) +
                 " samples occupies"};
  }
  return Ok();
}

}  // namespace mirelva
