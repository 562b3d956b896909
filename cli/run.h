#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/batch.h"

namespace mirelva::cli {

enum ExitStatus { kAllDone = 0, kSomeFailed = 1, kUsage = 2 };

// What one row of a run came to, and the files it put in place.
struct RowReport {
  RowOutcome outcome;
  std::vector<std::string> outputs;
};

// Runs a checked command line. Failures and warnings go to `err`, one line
// each; progress too when `progress` is set. With `rows`, every row of the
// batch is also handed back there, in list order.
int Run(const Options& options, std::FILE* err, bool progress,
        std::vector<RowReport>* rows = nullptr);

}  // namespace mirelva::cli
