// The colour image and the four channel images of one decoded file, in any
// of the image formats. PNG and TIFF files hold the 16-bit processed samples
// and the input's own width: the columns that widening added are cut. BMP
// files keep their 8-bit samples and the widened width, as they always had.
//
// Each is made from cell rows read top to bottom as they are decoded, the
// reading finished before a file is put in place, or from a cell image in
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/cell_rows.h"
#include "core/cells.h"
#include "core/formats.h"
#include "core/result.h"
#include "output/demosaic.h"
#include "output/image16.h"

namespace mirelva {

// Writes `path` + the format's extension: `width` pixels (the widened
// width for BMP) by twice the cell height, coloured by `method`. BMP with
// `cells` is the colour preview, byte for byte.
Status WriteColourImage(const std::string& path, CellRows& cells, const CfaOrder& order,
                        std::uint16_t width, ImageFormat format, Demosaic method);
Status WriteColourImage(const std::string& path, CellImage cells, const CfaOrder& order,
                        std::uint16_t width, ImageFormat format, Demosaic method);

// Writes `name`: the colour image of `rows`, `width` x `height` pixels
// asked for top to bottom; a BMP file is `bmpWidth` wide, black beyond
// `width`, and collects `bandRows` rows at a time. `finish` ends the reading
// the rows come from, before the file is put in place.
Status WriteColourRows(const std::string& name, Image16Rows& rows, std::size_t width,
                       std::size_t height, std::size_t bmpWidth, ImageFormat format,
                       std::size_t bandRows, const std::function<Status()>& finish);

// Writes `path` + "_R", "_Gr", "_Gb" and "_B" + the format's extension, one
// grey pixel per cell, (width + 1) / 2 cells wide (the cell width for BMP),
// each holding that channel's sample. All four are attempted even when one
// fails; the error then names every file that failed.
Status WriteChannelImages(const std::string& path, CellRows& cells, std::uint16_t width,
                          ImageFormat format);
Status WriteChannelImages(const std::string& path, CellImage cells, std::uint16_t width,
                          ImageFormat format);

}  // namespace mirelva
