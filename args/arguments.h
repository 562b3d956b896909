// Program arguments read into run settings, with CLI11 bound to the options
// table: every row becomes an option whose check is the row's own, so the
// programs accept exactly the spellings, ranges and combinations the table
// describes, and refuse the rest in its words.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "core/options.h"

namespace mirelva::args {

struct Parsed {
  enum class Kind { kRun, kHelp, kVersion, kUsageError } kind = Kind::kRun;
  RunOptions options;
  std::optional<Command> helpFor;  // kHelp: the command asked about; none for the whole tool
  OptionError error;               // kUsageError; its message fit for one terminal line
};

// mirelva-cli's arguments, the program name left out: a command (bmp,
// split, raw, va, dng, stats, guess, or "help [COMMAND]"), its options and
// files, options before or after the command. Never exits and never throws.
Parsed ParseCommandLine(std::span<const std::string> args,
                        std::span<const OptionRow> rows = OptionTable());

// mirelva-view's: the options of the bmp command and files, none required.
Parsed ParseViewerLine(std::span<const std::string> args,
                       std::span<const OptionRow> rows = OptionTable());

}  // namespace mirelva::args
