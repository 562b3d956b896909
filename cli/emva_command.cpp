#include "cli/emva_command.h"

#include "analysis/emva.h"
#include "cli/report_module.h"
#include "cli/run.h"
#include "commands/emva_output.h"
#include "core/display_name.h"

namespace mirelva::cli {
int RunEmva(const Options& options, std::FILE* out, std::FILE* err) {
  const auto say = [err](const std::string& line) {
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(line).c_str());
  };
  if (options.files.size() != 1) {
    say("emva takes one descriptor file, not " + std::to_string(options.files.size()));
    return kUsage;
  }
  Result<emva::Descriptor> descriptor = emva::ReadDescriptor(options.files.front());
  if (!descriptor) {
    say(descriptor.error().message);
    return kSomeFailed;
  }
  if (std::optional<std::string> refused = emva::Contradiction(options, descriptor.value())) {
    say(*refused);
    return kUsage;
  }
  const RawSettings settings = SettingsOf(options);
  std::vector<std::string> warnings;
  Result<emva::Results> results =
      emva::Characterise(descriptor.value(), {.raw = settings, .frames = options.frames},
                         PatternOf(settings.cfa, settings.tile), &warnings);
  for (const std::string& warning : warnings)
    say("warning: " + warning);
  if (!results) {
    say(results.error().message);
    return kSomeFailed;
  }
  const std::string text = options.json ? commands::EmvaJson(results.value()) + "\n"
                                        : commands::EmvaText(results.value());
  std::fputs(text.c_str(), out);
  std::fflush(out);
  if (options.reportGiven)
    if (Status written = WriteEmvaReportFile(results.value(), options.reportFile); !written) {
      say(written.error().message);
      return kSomeFailed;
    }
  return kAllDone;
}

}  // namespace mirelva::cli
