// A geometry: the rows of one sample format fitted to the file, from the
// row pitch, row start, width, image rows and Bayer order stages in turn.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/bayer_order.h"
#include "analysis/file_sample.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

struct Geometry {
  RawLayout format;
  std::uint64_t pitchBits = 0;
  std::uint64_t startBit = 0;  // where row 0 of the file's row grid starts, < pitchBits
  std::uint32_t width = 0;
  std::uint64_t firstRow = 0;  // first image row on the grid
  std::uint64_t rows = 0;
  double rowCost = 0;        // bits per sample between rows two apart, in the image
  double rowDifference = 0;  // mean sample difference between the same rows
  std::uint64_t lag = 0;     // the two-row lag the geometry settled on
  std::vector<CfaBelief> cfa;
};

// A geometry for `format` whose rows repeat about `lag` bytes two rows
// apart, if one fits the file. `halvings` bounds how often the lag may be
// halved or doubled on the way.
Result<std::optional<Geometry>> FitGeometry(const FileReader& reader, const RawLayout& format,
                                            std::uint64_t lag, int halvings = 2);

// A geometry for `format` whose rows lie exactly `pitchBits` apart from
// `startBit`, if one fits the file: rows read at a multiple or a fraction
// of a pitch already found, where searching the lag again could settle a
// few samples off.
Result<std::optional<Geometry>> FitGeometryExact(const FileReader& reader, const RawLayout& format,
                                                 std::uint64_t pitchBits, std::uint64_t startBit);

}  // namespace mirelva::analysis
