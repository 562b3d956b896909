/*
 * Turns a cursor position, in photosites, into the details of the photosite under it, and those
 * details into one line of text. ReadoutAt checks the position, takes the 16-bit sample from the
 * capture, and fills the Bayer fields only for a Bayer order. FormatReadout branches on the same
 * `bayer` flag, so it does not print a channel or cell that was left at its default.
 */
#include "view/readout.h"

#include <array>
#include <cmath>

namespace mirelva {

std::optional<Readout> ReadoutAt(const Capture& capture, double x, double y) {
  // Written as a negation so that NaN, which fails both comparisons, is turned away too.
  if (!(x >= 0 && y >= 0)) return std::nullopt;
  const double column = std::floor(x);
  const double row = std::floor(y);
  // Compared as doubles before the casts below, so a huge or infinite position does not reach an
  // integer conversion.
  if (column >= static_cast<double>(capture.imageWidth()) ||
      row >= static_cast<double>(capture.imageHeight()))
    return std::nullopt;
  Readout readout;
  readout.x = static_cast<std::size_t>(column);
  readout.y = static_cast<std::size_t>(row);
  readout.bits = capture.depthBits();
  readout.value = capture.plane()(readout.y, readout.x);
  // The sample sits in the top bits of the 16: at 12 bits, 43968 >> 4 gives 2748.
  readout.stored = static_cast<std::uint16_t>(readout.value >> (16 - readout.bits));
  const Pattern& pattern = capture.pattern();
  readout.name = capture.ChannelOf(readout.x, readout.y).name;
  readout.tileRow = static_cast<unsigned>(readout.y % pattern.height);
  readout.tileColumn = static_cast<unsigned>(readout.x % pattern.width);
  readout.tileWidth = pattern.width;
  readout.tileHeight = pattern.height;
  readout.bayer = capture.isBayer();
  readout.processed = capture.ProcessedAt(readout.x, readout.y);
  if (!readout.bayer) return readout;
  readout.channel = capture.ChannelAt(readout.x, readout.y);
  // Halving gives the cell's place: photosite 5,3 belongs to cell 2,1.
  readout.cell = capture.CellAt(readout.x / 2, readout.y / 2);
  return readout;
}

std::string FormatReadout(const Readout& r) {
  static constexpr std::array<const char*, 4> kNames = {"R", "Gr", "Gb", "B"};
  if (!r.bayer)
    return "x " + std::to_string(r.x) + "  y " + std::to_string(r.y) + "  " + r.name + " at " +
           std::to_string(r.tileRow) + "," + std::to_string(r.tileColumn) + " of " +
           std::to_string(r.tileWidth) + "x" + std::to_string(r.tileHeight) + "  sample " +
           std::to_string(r.stored) + " (" + std::to_string(r.bits) + " bits)  " +
           std::to_string(r.value) + " (16 bits)  processed " + std::to_string(r.processed);
  return "x " + std::to_string(r.x) + "  y " + std::to_string(r.y) + "  " + kNames[r.channel] +
         "  sample " + std::to_string(r.stored) + " (" + std::to_string(r.bits) + " bits)  " +
         std::to_string(r.value) + " (16 bits)  cell R " + std::to_string(r.cell.R) + "  Gr " +
         std::to_string(r.cell.Gr) + "  Gb " + std::to_string(r.cell.Gb) + "  B " +
         std::to_string(r.cell.B);
}

}  // namespace mirelva
