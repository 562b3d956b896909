#include "viewer/guess_choices.h"

#include <cstdio>
#include <set>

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
  // A pattern the user knows stays; the detective names Bayer orders only.
  const bool keepPattern = current.known.cfa && current.cfa == CfaPattern::kTile;
  std::vector<GuessChoice> choices;
  std::set<std::string> offered;
  for (const analysis::LayoutCandidate& c : guessed.value()) {
    GuessChoice choice;
    char score[16];
    std::snprintf(score, sizeof score, "%.2f", c.score);
    std::string options = commands::OptionsText(c);
    if (keepPattern) {
      const std::string named = " --cfa " + commands::CfaName(c.cfa);
      options.replace(options.size() - named.size(), named.size(),
                      " --cfa " + PatternName(current.tile));
    }
    // Candidates that differ only in the order name one choice once the
    // pattern is kept.
    if (!offered.insert(options).second) continue;
    choice.label = std::string(score) + "  " + options;
    if (const std::string levels = commands::LevelOptionsText(c); !levels.empty())
      choice.label += "  " + levels;
    if (!keepPattern && commands::OrderUndecided(c)) choice.label += "  red/blue undecided";
    choice.levels = {c.black, c.white};
    // Every layout the detective names is one the reader takes; only a size
    // beyond the settings' range cannot be shown.
    if (c.width <= setting::kWidth.max && c.height <= setting::kHeight.max) {
      RunOptions chosen = current;
      chosen.width = c.width;
      chosen.height = c.height;
      chosen.layout = c.layout;
      if (!keepPattern) chosen.cfa = c.cfa;
      // The pedestal is taken off every photosite, in the plane's 16-bit units.
      if (c.black) chosen.ob = -static_cast<int>(*c.black << (16 - c.layout.depth));
      choice.options = chosen;
    }
    choices.push_back(std::move(choice));
  }
  return choices;
}

}  // namespace mirelva::viewer
