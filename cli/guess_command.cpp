#include "cli/guess_command.h"

#include <filesystem>
#include <system_error>

#include "cli/run.h"

namespace mirelva::cli {

int RunGuess(const Options& options, std::FILE* out, std::FILE* err) {
  int status = kAllDone;
  for (const std::string& path : options.files) {
    Result<std::vector<analysis::LayoutCandidate>> guessed =
        analysis::GuessFileLayouts(path, options.top);
    if (!guessed) {
      std::fprintf(err, "mirelva-cli: %s: %s\n", path.c_str(), guessed.error().message.c_str());
      if (options.json)
        std::fprintf(out, "%s\n", commands::GuessErrorJson(path, guessed.error().message).c_str());
      status = kSomeFailed;
      continue;
    }
    if (options.json) {
      std::error_code ignored;
      const std::uintmax_t size = std::filesystem::file_size(path, ignored);
      std::fprintf(out, "%s\n", GuessJson(path, ignored ? 0 : size, guessed.value()).c_str());
    } else {
      std::fputs(PlainLines(path, guessed.value()).c_str(), out);
    }
  }
  return status;
}

}  // namespace mirelva::cli
