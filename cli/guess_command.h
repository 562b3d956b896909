// `mirelva-cli guess`: the layouts that could have produced each file,
// printed as the options that convert it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/layout_guess.h"

namespace mirelva::cli {

// The options that reproduce `candidate`: --width --height --depth
// --packing, then --msb, --endian big, --header and --stride when not the
// default, then --cfa.
std::string OptionsText(const analysis::LayoutCandidate& candidate);

// One line per candidate: PATH<TAB>SCORE<TAB>OPTIONS.
std::string PlainLines(const std::string& path,
                       const std::vector<analysis::LayoutCandidate>& candidates);

// One JSON object on one line, without the newline.
std::string JsonLine(const std::string& path, std::uint64_t bytes,
                     const std::vector<analysis::LayoutCandidate>& candidates);

// Runs `mirelva-cli guess [--top N] [--json] FILE...`; argv[1] is "guess".
// Exit status 0 when every file was read, 1 when any failed, 2 for a usage
// error.
int RunGuessCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace mirelva::cli
