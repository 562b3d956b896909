// The layouts the detective offers for a file, spelled as the options that
// convert it, as lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/layout_guess.h"

namespace mirelva::commands {

// The options that reproduce `candidate`: --width --height --depth
// --packing, then --msb, --endian big, --header and --stride when not the
// default, then --cfa.
std::string OptionsText(const analysis::LayoutCandidate& candidate);

// The stride the rows lie at in bytes, or none for a packed stream whose
// rows follow each other bit by bit.
std::optional<std::uint64_t> StrideOf(const analysis::LayoutCandidate& candidate);

// The Bayer order's name: "rggb".
std::string CfaName(CfaPattern cfa);

// The pattern's name as --cfa takes it: "mono", "quad-grbg" or the Bayer
// order; a tile of another kind by its likeliest Bayer reading.
std::string PatternText(const analysis::LayoutCandidate& candidate);

// The pattern kind: "bayer", "mono", "quad" or "tile".
std::string KindText(analysis::PatternKind kind);

// A tile's positions grouped by their means, with each group's mean
// relative to the brightest: "1 3 4 6 9 11 12 14 at 1.00, 5 7 13 15 at
// 0.31"; empty for other kinds.
std::string TileGroupsText(const analysis::LayoutCandidate& candidate);

// The score as printed, three decimals in 0..1: "0.457".
std::string ScoreText(double score);

// The black and white levels the samples show, as the options of the
// commands that take them (dng, stats): "--black 64 --white 4095"; empty
// when the samples show neither.
std::string LevelOptionsText(const analysis::LayoutCandidate& candidate);

// Below this confidence the evidence does not tell red from blue: either
// order is about as likely.
inline constexpr double kDecidedOrder = 0.5;

bool OrderUndecided(const analysis::LayoutCandidate& candidate);

// One line per candidate: PATH<TAB>SCORE<TAB>OPTIONS<TAB>LEVELS<TAB>ORDER,
// LEVELS as LevelOptionsText, ORDER "red/blue decided" or "red/blue
// undecided", "monochrome" without colours, and for a tile of another kind
// "4x4 tile undecided: " and its position groups.
std::string PlainLines(const std::string& path,
                       const std::vector<analysis::LayoutCandidate>& candidates);

}  // namespace mirelva::commands
