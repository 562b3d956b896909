// The statistics command: per-channel figures of a region of each file, as
// the viewer's region statistics give them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace mirelva::cli {

// Writes one block of text (or one JSON line) per file to `out`; a file that
// cannot be measured gets one line on `err` and the others are still
// measured. Returns the exit status.
int RunStats(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace mirelva::cli
