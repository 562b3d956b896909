// Test-side writer of raw files, written bit by bit and independent of the
// reader's fast paths, so that a round trip checks the reader for real.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/fake_batch.h"
#include "tests/support/files.h"

namespace mirelva::testing {

// Encodes `samples` (width x height, raw values of `bits` bits, not
// left-justified) in the row-aligned or packed layout.
std::vector<std::uint8_t> EncodeRaw(const std::vector<std::uint16_t>& samples, unsigned width,
                                    unsigned height, unsigned bits, bool packed);

}  // namespace mirelva::testing
