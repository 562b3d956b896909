#include "cli/guess_command.h"

#include <filesystem>
#include <system_error>

#include "cli/run.h"

namespace mirelva::cli {

analysis::LayoutHints HintsOf(const Options& options) {
  const KnownLayout& known = options.known;
  analysis::LayoutHints hints;
  if (known.width) hints.width = options.width;
  if (known.height) hints.height = options.height;
  if (known.depth) hints.depth = options.layout.depth;
  if (known.packing) hints.packing = options.layout.packing;
  if (known.msb) hints.msb = options.layout.msb;
  if (known.endian) hints.endian = options.layout.endian;
  if (known.header) hints.header = options.layout.header;
  if (known.stride) hints.stride = options.layout.stride;
  if (known.cfa && options.cfa != CfaPattern::kTile) hints.cfa = options.cfa;
  return hints;
}

int RunGuess(const Options& options, std::FILE* out, std::FILE* err) {
  const analysis::LayoutHints hints = HintsOf(options);
  int status = kAllDone;
  for (const std::string& path : options.files) {
    Result<std::vector<analysis::LayoutCandidate>> guessed =
        analysis::GuessFileLayouts(path, options.top, hints);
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
