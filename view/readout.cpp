#include "view/readout.h"

#include <array>
#include <cmath>

namespace mirelva {

std::optional<Readout> ReadoutAt(const Capture& capture, double x, double y) {
  if (!(x >= 0 && y >= 0)) return std::nullopt;
  const double column = std::floor(x);
  const double row = std::floor(y);
  if (column >= static_cast<double>(capture.imageWidth()) ||
      row >= static_cast<double>(capture.imageHeight()))
    return std::nullopt;
  Readout readout;
  readout.x = static_cast<std::size_t>(column);
  readout.y = static_cast<std::size_t>(row);
  readout.channel = capture.ChannelAt(readout.x, readout.y);
  readout.bits = capture.depthBits();
  readout.value = capture.plane()(readout.y, readout.x);
  readout.stored = static_cast<std::uint16_t>(readout.value >> (16 - readout.bits));
  readout.cell = capture.CellAt(readout.x / 2, readout.y / 2);
  return readout;
}

std::string FormatReadout(const Readout& r) {
  static constexpr std::array<const char*, 4> kNames = {"R", "Gr", "Gb", "B"};
  return "x " + std::to_string(r.x) + "  y " + std::to_string(r.y) + "  " + kNames[r.channel] +
         "  sample " + std::to_string(r.stored) + " (" + std::to_string(r.bits) + " bits)  " +
         std::to_string(r.value) + " (16 bits)  cell R " + std::to_string(r.cell.R) + "  Gr " +
         std::to_string(r.cell.Gr) + "  Gb " + std::to_string(r.cell.Gb) + "  B " +
         std::to_string(r.cell.B);
}

}  // namespace mirelva
