// The width and image rows stage: how many samples of each row are image,
// which rows of the file's row grid are the image's (the rest are header or
// trailing bytes), and whether the rows found are the image's own or two of
// them, or half of one.
#pragma once

#include <cstdint>

#include "analysis/decoded_rows.h"
#include "analysis/file_sample.h"
#include "analysis/geometry.h"
#include "core/result.h"

namespace mirelva::analysis {

// Samples of the image in each row: the row less the columns at its end
// that never change (padding).
std::uint32_t FindWidth(const DecodedRows& rows);

// Whether each "row" is two rows of the image: then rows next to each
// other hold the same colours under each other and differ less than rows
// two apart, where in a Bayer image neighbouring rows hold other colours.
bool PairedRows(const DecodedRows& rows, std::uint32_t width);

// Whether each "row" is half a row of the image: then rows four apart are
// whole image rows two apart, of the same colours, and differ less than
// rows two apart, which are image rows of other colours.
bool HalvedRows(const DecodedRows& rows, std::uint32_t width);

// First image row on the grid and the image's height, into `g.firstRow` and
// `g.rows`, from the format, pitch, start, width and typical rows of `g`.
Status FindRows(const FileReader& reader, Geometry& g);

}  // namespace mirelva::analysis
