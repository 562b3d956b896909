#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/command_line.h"
#include "cli/guess_command.h"
#include "cli/run.h"
#include "core/interruption.h"

int main(int argc, char** argv) {
  using namespace mirelva::cli;
  mirelva::EndCleanlyOnSignals("mirelva-cli");
  if (argc > 1 && std::strcmp(argv[1], "guess") == 0)
    return RunGuessCommand(argc, argv, stdout, stderr);
  const Parsed parsed = ParseCommandLine(argc, argv);
  switch (parsed.kind) {
    case Parsed::Kind::kHelp:
      std::fputs(HelpText().c_str(), stdout);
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
  const bool progress = !parsed.options.quiet && isatty(STDERR_FILENO);
  return Run(parsed.options, stderr, progress);
}
