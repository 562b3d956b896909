// A cell's samples addressed by channel, in the order of core's Channel codes,
// so that Bayer orders and channel images can be walked as tables.
#pragma once

#include <array>
#include <cstdint>

#include "core/cells.h"
#include "core/formats.h"

namespace mirelva {

inline constexpr std::array<std::uint16_t BayerCell::*, 4> kChannelFields = {
    &BayerCell::R, &BayerCell::Gr, &BayerCell::Gb, &BayerCell::B};

inline std::uint16_t Sample(const BayerCell& cell, Channel channel) {
  return cell.*kChannelFields[channel];
}

}  // namespace mirelva
