#include "viewer/guess_choices.h"

#include <cstdio>

#include "analysis/hints.h"
#include "analysis/layout_guess.h"
#include "commands/guess_text.h"
#include "core/setting_limits.h"

namespace mirelva::viewer {

Result<std::vector<GuessChoice>> GuessChoicesFor(const std::string& path, const RunOptions& current,
                                                 std::size_t top) {
  Result<std::vector<analysis::LayoutCandidate>> guessed =
      analysis::GuessFileLayouts(path, top, analysis::HintsOf(current));
  if (!guessed) return guessed.error();
  std::vector<GuessChoice> choices;
  for (const analysis::LayoutCandidate& c : guessed.value()) {
    GuessChoice choice;
    char score[16];
    std::snprintf(score, sizeof score, "%.2f", c.score);
    choice.label = std::string(score) + "  " + commands::OptionsText(c);
    choice.levels = {c.black, c.white};
    if (c.black) choice.label += "  black " + std::to_string(*c.black);
    if (c.white) choice.label += "  white " + std::to_string(*c.white);
    // Every layout the detective names is one the reader takes; only a size
    // beyond the settings' range cannot be shown.
    if (c.width <= setting::kWidth.max && c.height <= setting::kHeight.max) {
      RunOptions options = current;
      options.width = c.width;
      options.height = c.height;
      options.layout = c.layout;
      // A pattern the user knows stays; the detective names Bayer orders.
      if (!current.known.cfa || current.cfa != CfaPattern::kTile) options.cfa = c.cfa;
      // The pedestal is taken off every photosite, in the plane's 16-bit units.
      if (c.black) options.ob = -static_cast<int>(*c.black << (16 - c.layout.depth));
      choice.options = options;
    }
    choices.push_back(std::move(choice));
  }
  return choices;
}

}  // namespace mirelva::viewer
