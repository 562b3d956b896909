// What the viewer's Guess offers: the detective's likeliest layouts of the
// file shown, given the layout fields the user ticked as known, each with the
// settings that show it and its black level as the offset, and its levels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/levels.h"
#include "core/result.h"
#include "core/run_options.h"

namespace mirelva::viewer {

struct GuessChoice {
  std::string label;  // the score and the options, as guess prints them
  // The settings the choice gives, `current` changed to its layout, with
  // the black level taken off by the offset; none for a layout the settings
  // cannot hold.
  std::optional<RunOptions> options;
  analysis::Levels levels;  // in DN at the choice's depth
};

// At most `top` choices for the file at `path` shown with `current`, whose
// known layout fields (RunOptions::known) the detective takes as facts; an
// error when the file contradicts them.
Result<std::vector<GuessChoice>> GuessChoicesFor(const std::string& path, const RunOptions& current,
                                                 std::size_t top = 5);

}  // namespace mirelva::viewer
