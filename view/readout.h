// What the viewer shows about the photosite under the cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/cells.h"
#include "view/capture.h"

namespace mirelva {

struct Readout {
  std::size_t x = 0;
  std::size_t y = 0;
  Channel channel = kR;  // the photosite's Bayer colour, in a Bayer order
  // The pattern's channel ("Gr", "I") and the photosite's place in its tile,
  // row and column, of a tile of `tileWidth` x `tileHeight`; a Bayer order
  // names its channel and cell instead.
  bool bayer = true;
  std::string name;
  unsigned tileRow = 0, tileColumn = 0, tileWidth = 2, tileHeight = 2;
  unsigned bits = 16;           // depth of the stored sample
  std::uint16_t stored = 0;     // the sample at its own depth
  std::uint16_t value = 0;      // the same sample as a 16-bit value
  BayerCell cell{};             // the processed cell the photosite belongs to (Bayer)
  std::uint16_t processed = 0;  // the photosite after offset, gain and curve (other patterns)
};

// None outside the image.
std::optional<Readout> ReadoutAt(const Capture& capture, double x, double y);

// One line, for the status bar and the clipboard.
std::string FormatReadout(const Readout& readout);

}  // namespace mirelva
