// The BMP outputs of one decoded file, written next to it: a colour preview
// at full sensor resolution, or four grey images at cell resolution, one per
// Bayer channel. Offset, gains and curve are already in the cells; these
// only narrow each sample to its top 8 bits.
//
// Each output is made from cell rows read top to bottom as they are
// decoded (the ...Rows forms, which finish the reading before a file is put
// in place) or from a cell image in memory.
#pragma once

#include <string>

#include "core/cell_rows.h"
#include "core/cells.h"
#include "core/result.h"

namespace mirelva {

// Writes `path` + ".bmp", twice as wide and high as the cell image: every
// cell paints a 2x2 block of one colour, red R >> 8, green (Gr + Gb) >> 9,
// blue B >> 8. No interpolation between cells.
Status WriteColourPreviewRows(const std::string& path, CellRows& cells);
Status WriteColourPreview(const std::string& path, CellImage cells);

// Writes `path` + "_R.bmp", "_Gr.bmp", "_Gb.bmp" and "_B.bmp", one grey pixel
// per cell holding that channel's sample >> 8. All four are attempted even
// when one fails; the error then names every file that failed.
Status WriteChannelSplitRows(const std::string& path, CellRows& cells);
Status WriteChannelSplit(const std::string& path, CellImage cells);

}  // namespace mirelva
