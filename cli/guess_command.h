// `mirelva-cli guess`: the layouts that could have produced each file,
// printed as the options that convert it.
#pragma once

#include <cstdio>

#include "cli/command_line.h"
#include "commands/guess_text.h"
#include "commands/json_output.h"

namespace mirelva::cli {

using commands::GuessJson;
using commands::OptionsText;
using commands::PlainLines;

// The layout options given, as facts the guess takes as known.
analysis::LayoutHints HintsOf(const Options& options);

// With --same-layout, the files are one sensor mode: one ranking from the
// evidence of them all, "N files" in the path's place, then a line
// PATH<TAB>disagrees<TAB>OWN for each file whose own likeliest layout is
// another (OWN its options, or why it gave none).
// Prints the candidates of each of the files of `options` to `out`, a file
// that cannot be read one line on `err`. Exit status 0 when every file was
// read, 1 when any failed.
int RunGuess(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace mirelva::cli
