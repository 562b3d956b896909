// What the command line asks for, checked before anything runs.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/options.h"
#include "core/run_options.h"

namespace mirelva::cli {

using Options = RunOptions;
using mirelva::Command;

struct Parsed {
  enum class Kind { kRun, kHelp, kVersion, kUsageError } kind = Kind::kRun;
  Options options;
  std::optional<Command> helpFor;  // for kHelp: the command asked about; none for the tool
  std::string error;  // for kUsageError: one line naming the option and what it accepts
};

// Never exits and never throws: every outcome is a value.
Parsed ParseCommandLine(int argc, const char* const* argv);

// The usage, every option of `rows` with its range and default, and
// examples; with a command, that command's usage and options.
std::string HelpText(std::span<const OptionRow> rows = OptionTable());
std::string CommandHelpText(Command command, std::span<const OptionRow> rows = OptionTable());
extern const char kVersionText[];

// The bash completion of the options of `rows`: `script` with its @OPTIONS@,
// @COMMANDS@, @TAKES_VALUE@ and @VALUE_CASES@ filled in.
std::string BashCompletion(std::string script, std::span<const OptionRow> rows = OptionTable());

}  // namespace mirelva::cli
