// mirelva-cli stack: the chosen frames of every input made into one float
// TIFF of per-photosite values, and optionally one of their deviation.
#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace mirelva::cli {

// Writes nothing unless every chosen frame is in its file; returns the exit
// status.
int RunStack(const Options& options, std::FILE* err);

}  // namespace mirelva::cli
