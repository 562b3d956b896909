// The viewer's settings as the command line spells them. The window's
// settings panel and mirelva-view's own arguments go through the same
// option parser as mirelva-cli, so that names, ranges and error messages
// cannot differ between them.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/settings.h"

namespace mirelva::viewer {

struct ViewerArguments {
  enum class Kind { kRun, kHelp, kVersion, kUsageError } kind = Kind::kRun;
  cli::Options options;  // files may be empty: the window opens without one
  std::string error;     // for kUsageError: one line naming the option
};

// `args` without the program name: layout options and files, as mirelva-cli
// takes them after its command.
ViewerArguments ParseViewerArguments(const std::vector<std::string>& args);

// How the file at `path` is decoded with `options`.
RawSettings SettingsOf(const cli::Options& options, const std::string& path);

// The options that give `settings` back, the inverse of SettingsOf.
cli::Options OptionsOf(const RawSettings& settings);

std::string ViewerHelp();
extern const char kViewerVersion[];

}  // namespace mirelva::viewer
