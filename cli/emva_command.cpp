/*
 * Runs the characterisation, sends its warnings and errors to err and its figures to out, then
 * writes the report if one was asked for.
 */
#include "cli/emva_command.h"

#include "cli/report_module.h"
#include "cli/run.h"
#include "commands/emva_output.h"
#include "commands/emva_run.h"
#include "core/display_name.h"

namespace mirelva::cli {
int RunEmva(const Options& options, std::FILE* out, std::FILE* err) {
  const auto say = [err](const std::string& line) {
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(line).c_str());
  };
  const commands::EmvaOutcome outcome = commands::CharacteriseAsAsked(options);
  for (const std::string& warning : outcome.warnings)
    say("warning: " + warning);
  // Warnings are already printed here, so they show even when no results follow.
  if (!outcome.results) {
    say(outcome.error);
    return outcome.usage ? kUsage : kSomeFailed;
  }
  const emva::Results& results = *outcome.results;
  const std::string text =
      options.json ? commands::EmvaJson(results) + "\n" : commands::EmvaText(results);
  std::fputs(text.c_str(), out);
  // The figures are out before the report is tried: a report that cannot be written changes the
  // exit status but not the printed results.
  std::fflush(out);
  if (options.reportGiven)
    if (Status written = WriteEmvaReportFile(results, options.reportFile); !written) {
      say(written.error().message);
      return kSomeFailed;
    }
  return kAllDone;
}

}  // namespace mirelva::cli
