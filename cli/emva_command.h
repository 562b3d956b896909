// mirelva-cli emva: a sensor's characterisation from a descriptor of its
// images, as a table, as JSON, and as an HTML report.
#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace mirelva::cli {

// Writes no report unless every figure could be attempted; returns the exit
// status.
int RunEmva(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace mirelva::cli
