// The command line's side of a run: it shows progress, prints what the run
// came to and turns it into an exit status.
#pragma once

#include <cstdio>

#include "cli/command_line.h"
#include "commands/run.h"

namespace mirelva::cli {

enum ExitStatus { kAllDone = 0, kSomeFailed = 1, kUsage = 2 };

// Runs a checked conversion command. Warnings and failures go to `err`, one
// line each, as the rows finish; progress too when `progress` is set.
int Run(const Options& options, std::FILE* err, bool progress);

// What `report` comes to as an exit status.
int ExitStatusOf(const commands::RunReport& report);

}  // namespace mirelva::cli
