// Samples of a run of bytes in any layout's sample format, at their own
// scale (a 10-bit sample stays in 0..1023). The layout detective tries many
// formats on the same bytes and compares what comes out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/layout.h"

namespace mirelva::analysis {

// Bytes from which a run may start: a bit stream or MIPI run starts on a
// byte only at a group boundary, a word run on every second byte.
unsigned GroupBytes(const RawLayout& format);
// Samples held in those bytes.
unsigned GroupSamples(const RawLayout& format);
// Samples a run of `bits` bits holds whole.
std::uint64_t SamplesIn(const RawLayout& format, std::uint64_t bits);

// `count` samples starting `phase` bits into `bytes` (a bit stream only;
// MIPI and word runs start on a byte, phase 0). The caller keeps 8 bytes
// past the run readable.
void DecodeSamples(const RawLayout& format, const std::uint8_t* bytes, unsigned phase,
                   std::size_t count, std::uint16_t* out);

}  // namespace mirelva::analysis
