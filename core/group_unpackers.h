// The two byte layouts that are not a plain LSB-first bit stream: MIPI CSI-2
// RAW groups and samples held one to a 16-bit word. Each turns the bytes of
// one row into samples moved up to bit 15, the form every other layout is
// decoded into as well.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/layout.h"

namespace mirelva {

// `count` samples of a MIPI row of `depth` bits. The row's last group is
// read whole even when only part of it holds samples, so the caller keeps
// RowBytes() bytes readable; nothing past them is read. At depth 16 the
// samples are words in the byte order `endian`.
void UnpackMipiRow(const std::uint8_t* bytes, unsigned depth, ByteOrder endian, std::size_t count,
                   std::uint16_t* out);

// `count` samples held one to a 16-bit word: the word's low `depth` bits, or
// with `msb` its top `depth` bits; the other bits are ignored.
void UnpackWordRow(const std::uint8_t* bytes, unsigned depth, bool msb, ByteOrder endian,
                   std::size_t count, std::uint16_t* out);

}  // namespace mirelva
