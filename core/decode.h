// Decoding one raw file into Bayer cells, the first step of every batch
// command.
#pragma once

#include <string>

#include "core/cells.h"
#include "core/gamma_table.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// The Bayer order of `settings` once their geometry is found to hold a 2x2
// cell, or why a file of these settings cannot be decoded.
Result<const CfaOrder*> DecodableOrder(const RawSettings& settings);

// The same cells as BuildCellImage(ReadSamplePlane(...)), made two rows at a
// time so that the whole plane never has to be held. A short file sets
// `warning`.
//
// With `bands` above 1 the cell rows are cut into that many bands of about
// equal height, each read and decoded by a reader of its own on a thread of
// its own (the first on the calling thread); the cells are the same.
Result<CellImage> DecodeRawFile(const RawSettings& settings, const GammaTable& table,
                                std::string* warning = nullptr, int bands = 1);

// How many bands a file of these settings is best decoded in with `threads`
// threads to spare: one per thread, but none smaller than is worth a
// thread's start and a reader's window, so small files stay on one thread.
int DecodeBands(const RawSettings& settings, int threads);

}  // namespace mirelva
