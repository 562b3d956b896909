// Images of 16-bit samples handed to a writer a row at a time. The file
// formats they can be written in are named in core/formats.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/formats.h"

namespace mirelva {

// Rows of `channels` samples per pixel (red, green, blue or one grey), in
// the machine's byte order, top row first. The samples stay valid until the
// next call.
class Image16Rows {
 public:
  virtual ~Image16Rows() = default;
  virtual const std::uint16_t* Row(std::size_t row) = 0;
};

}  // namespace mirelva
