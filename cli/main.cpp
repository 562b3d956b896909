/*
 * Parses the arguments and hands the run to the command they name, whose return value becomes the
 * exit status. Help, version and usage errors end inside the switch, so the code after it can
 * count on options that parsed. Signal handling and the heap setting come first, so they are in
 * force before any command runs.
 */
#include <unistd.h>

#include <cstdio>

#include "cli/command_line.h"
#include "cli/emva_command.h"
#include "cli/guess_command.h"
#include "cli/run.h"
#include "cli/stack_command.h"
#include "cli/stats_command.h"
#include "core/heap.h"
#include "core/interruption.h"

int main(int argc, char** argv) {
  using namespace mirelva::cli;
  mirelva::EndCleanlyOnSignals("mirelva-cli");
  mirelva::KeepFreedBuffersForNextFile();
  const Parsed parsed = ParseCommandLine(argc, argv);
  switch (parsed.kind) {
    case Parsed::Kind::kHelp:
      std::fputs((parsed.helpFor ? CommandHelpText(*parsed.helpFor) : HelpText()).c_str(), stdout);
      return kAllDone;
    case Parsed::Kind::kVersion:
      std::fputs(kVersionText, stdout);
      return kAllDone;
    case Parsed::Kind::kUsageError:
      std::fprintf(stderr, "mirelva-cli: %s\nTry 'mirelva-cli --help' for more information.\n",
                   parsed.error.c_str());
      return kUsage;
    case Parsed::Kind::kRun:
      break;
  }
  const Options& options = parsed.options;
  if (options.command == mirelva::Command::kGuess) return RunGuess(options, stdout, stderr);
  if (options.command == mirelva::Command::kStats) return RunStats(options, stdout, stderr);
  if (options.command == mirelva::Command::kStack) return RunStack(options, stderr);
  if (options.command == mirelva::Command::kEmva) return RunEmva(options, stdout, stderr);
  // The progress line redraws itself with terminal control codes, so it stays off when standard
  // error goes to a file or a pipe.
  const bool progress = !options.quiet && isatty(STDERR_FILENO);
  return Run(options, stderr, progress);
}
