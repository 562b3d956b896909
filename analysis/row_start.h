// The row start stage: where, below the pitch, each row starts. Rows padded
// with constant bytes start where the padding ends; rows without padding
// where a row's last samples jump to the next row's first, which are of
// other colours.
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/decoded_rows.h"
#include "analysis/file_sample.h"
#include "core/layout.h"

namespace mirelva::analysis {

// How much more a row's last samples differ from the next row's first than
// neighbouring samples inside a row do: high when the rows start where the
// image's rows start. Rows cut with the groups wrong differ everywhere, and
// score low.
struct Seam {
  double score = 0;   // the rows' joins over their insides
  double inside = 0;  // bits between neighbouring samples of a colour inside the rows
};
Seam SeamScore(const DecodedRows& rows);

// Where each row starts, in bits, below the pitch: where constant padding
// ends or, without padding, the start near `seam` (a byte) at which
// consecutive rows join worst. Where the rows' ends show little (clipped or
// black edges), a start that leaves no header or no trailing bytes is
// likelier than another.
std::uint64_t FindRowStart(const RawLayout& format, const std::vector<RowBlock>& blocks,
                           std::uint64_t pitchBits, std::uint64_t samplesPerRow, std::uint64_t seam,
                           std::uint64_t fileBytes);

}  // namespace mirelva::analysis
