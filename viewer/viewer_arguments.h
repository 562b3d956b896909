// mirelva-view's own arguments: the options of mirelva-cli's colour preview
// and files, read from the same options table by the same parser, so that
// names, ranges and error messages cannot differ between them.
#pragma once

#include <string>
#include <vector>

#include "core/run_options.h"

namespace mirelva::viewer {

struct ViewerArguments {
  enum class Kind { kRun, kHelp, kVersion, kUsageError } kind = Kind::kRun;
  RunOptions options;  // files may be empty: the window opens without one
  std::string error;   // for kUsageError: one line naming the option
};

// `args` without the program name: layout options and files.
ViewerArguments ParseViewerArguments(const std::vector<std::string>& args);

std::string ViewerHelp();
extern const char kViewerVersion[];

}  // namespace mirelva::viewer
