// The characterisation a run's options ask for, as every front end runs it:
// of the one descriptor named, or of the --dark and --bright images with
// their --exposure times (and --photons).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/emva_results.h"
#include "core/run_options.h"

namespace mirelva::commands {

struct EmvaOutcome {
  std::optional<emva::Results> results;  // none: `error` says why
  std::string error;
  bool usage = false;  // the options themselves are at fault, not the data
  std::vector<std::string> warnings;
};

EmvaOutcome CharacteriseAsAsked(const RunOptions& options);

}  // namespace mirelva::commands
