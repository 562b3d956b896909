#pragma once

#include <cstdio>

#include "cli/command_line.h"

namespace mirelva::cli {

enum ExitStatus { kAllDone = 0, kSomeFailed = 1, kUsage = 2 };

// Runs a checked command line. Failures and warnings go to `err`, one line
// each; progress too when `progress` is set.
int Run(const Options& options, std::FILE* err, bool progress);

}  // namespace mirelva::cli
