// Re-encoded raw files: the processed cells put back into the sensor's 2x2
// Bayer layout and stored headerless at 8, 12 or 16 bits per sample, in the
// same byte layouts the raw reader takes in. Decoding such a file at its
// depth, with unity gains, no offset and the identity curve, gives the same
// cells again.
#pragma once

#include <cstdint>
#include <string>

#include "core/cell_rows.h"
#include "core/cells.h"
#include "core/formats.h"
#include "core/gamma_table.h"
#include "core/result.h"
#include "core/settings.h"
#include "output/output_file.h"

namespace mirelva {

// The output name: the stem, a tag of size, gains and curve, and the depth,
// for example "cap/scene.raw" -> "cap/scene_(2528x1896)_RGB(256-256-064)_G_12Bits.raw".
// The stem is `path` less its last four characters (the ".raw" of the usual
// name, whatever they are), but never less than its folder part. Gains are
// printed with at least three digits, a minus sign counting as one. "_G"
// marks a loaded curve.
std::string ReencodedName(const std::string& path, unsigned width, unsigned height,
                          std::int32_t gainR, std::int32_t gainG, std::int32_t gainB,
                          bool curveLoaded, unsigned outputDepth);

// The writer core: the samples of `cells` in the layout of `order`, an entry
// of kCfaOrders, rows top to bottom, at `outputDepth` bits: 16 bits low byte
// first; 12 bits as v >> 4, two samples in three bytes, LSB first; 8 bits as
// v >> 8. Nothing between rows and no header. Fails for a depth other than 8, 12 or 16, or when its
// row buffer cannot be had.
Status WriteRawSamples(ByteSink& sink, CellRows& cells, const CfaOrder& order,
                       unsigned outputDepth);
Status WriteRawSamples(ByteSink& sink, const CellImage& cells, const CfaOrder& order,
                       unsigned outputDepth);

// Writes the re-encoded file of one decoded input next to it, at the output
// depth of `settings`, in the file's own Bayer order, with the gains of
// `settings` in its name; from rows, the reading is finished before the file
// is put in place, and an image is released as soon as it is written.
Status WriteReencodedRaw(const std::string& path, CellRows& cells, const RawSettings& settings,
                         const GammaTable& table);
Status WriteReencodedRaw(const std::string& path, CellImage cells, const RawSettings& settings,
                         const GammaTable& table);

}  // namespace mirelva
