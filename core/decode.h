// Decoding one raw file into Bayer cells, the first step of every batch
// command.
#pragma once

#include <string>

#include "core/cells.h"
#include "core/gamma_table.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// The same cells as BuildCellImage(ReadSamplePlane(...)), made two rows at a
// time so that the whole plane never has to be held. A short file sets
// `warning`.
Result<CellImage> DecodeRawFile(const RawSettings& settings, const GammaTable& table,
                                std::string* warning = nullptr);

}  // namespace mirelva
