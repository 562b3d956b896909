// A small scene as a sensor would record it, for tests that need raw data
// that reads like a photograph: smooth shapes and some texture in linear
// light, a sky that is bluer towards the top, per-colour sensitivity, a black
// level and noise, mosaicked in `cfa`. Samples of `depth` bits.
#pragma once

#include <cstdint>
#include <vector>

#include "core/formats.h"

namespace mirelva::testing {

std::vector<std::uint16_t> BayerScene(unsigned width, unsigned height, unsigned depth,
                                      CfaPattern cfa, unsigned seed);

}  // namespace mirelva::testing
