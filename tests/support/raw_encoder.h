// Test-side writer of raw files, written bit by bit from the definitions of
// the layouts and independent of the reader's fast paths, so that a round
// trip checks the reader for real.
#pragma once

#include <cstdint>
#include <vector>

#include "core/layout.h"
#include "tests/support/fake_batch.h"
#include "tests/support/files.h"

namespace mirelva::testing {

// `count` random samples of `bits` bits, the same for the same seed.
std::vector<std::uint16_t> RandomSamples(std::size_t count, unsigned bits, unsigned seed);

// Encodes `samples` (width x height, raw values of `bits` bits, not
// left-justified) in the row-aligned or packed layout.
std::vector<std::uint8_t> EncodeRaw(const std::vector<std::uint16_t>& samples, unsigned width,
                                    unsigned height, unsigned bits, bool packed);

// Encodes `samples` (raw values of layout.depth bits) in any layout. With
// `junk`, every bit the layout does not give to a sample (the header, row
// padding, the bytes between strided rows, the unused bits of a word, the
// missing samples of a row's last MIPI group) holds noise instead of 0, so
// that a reader that looks at them is caught.
std::vector<std::uint8_t> EncodeLayout(const std::vector<std::uint16_t>& samples, unsigned width,
                                       unsigned height, const RawLayout& layout, bool junk);

}  // namespace mirelva::testing
