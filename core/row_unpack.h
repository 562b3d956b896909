// One row's samples from its bytes, in any layout's sample format.
//
// The reader and the layout detective both decode through this: the reader
// one whole row at a time, the detective runs of a row at bit positions it
// is still trying out. Samples come out left-justified (top bit at bit 15),
// as in the widened plane.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/layout.h"

namespace mirelva {

// Bytes past a run's last byte that must stay readable: the bit stream is
// read 8 bytes at a time.
inline constexpr std::size_t kUnpackSlack = 8;

// `count` samples of `layout`'s sample format starting `phase` bits (< 8)
// into `bytes`; header and stride play no part. Only a bit stream (aligned
// or packed) below 16 bits starts inside a byte: MIPI groups, words and
// 16-bit samples start on one, at phase 0. A MIPI run's last group is read
// whole.
void UnpackRow(const RawLayout& layout, const std::uint8_t* bytes, unsigned phase,
               std::size_t count, std::uint16_t* out);

}  // namespace mirelva
