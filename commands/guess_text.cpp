/*
 * Puts layout candidates into words, from single names up to whole lines. OptionsText and
 * LevelOptionsText phrase a candidate as command line options, and PlainLines joins them with the
 * path, the score and the state of the colour order, one line per candidate.
 */
#include "commands/guess_text.h"

#include <algorithm>
#include <cstdio>

#include "core/formats.h"

namespace mirelva::commands {

using analysis::LayoutCandidate;

std::string CfaName(CfaPattern cfa) {
  const CfaOrder* order = FindCfaOrder(cfa);
  // An order that is not in the table is given as "rggb", so the result is always a usable name.
  return order ? std::string(order->name) : "rggb";
}

std::string PatternText(const LayoutCandidate& c) {
  switch (c.kind) {
    case analysis::PatternKind::kMono:
      return "mono";
    case analysis::PatternKind::kQuad:
      return "quad-" + CfaName(c.cfa);
    // Tile candidates land here as well and are given by their `cfa` alone; PlainLines marks them
    // as undecided.
    default:
      return CfaName(c.cfa);
  }
}

std::string KindText(analysis::PatternKind kind) {
  switch (kind) {
    case analysis::PatternKind::kMono:
      return "mono";
    case analysis::PatternKind::kQuad:
      return "quad";
    case analysis::PatternKind::kTile:
      return "tile";
    default:
      return "bayer";
  }
}

std::string TileGroupsText(const LayoutCandidate& c) {
  std::string text;
  // Positions 0 and 5 at level 0.25, then 1 and 4 at 0.5, give "0 5 at 0.25, 1 4 at 0.50".
  for (const analysis::PositionGroup& g : c.tileGroups) {
    if (!text.empty()) text += ", ";
    for (std::uint8_t p : g.positions)
      text += std::to_string(p) + " ";
    char level[16];
    std::snprintf(level, sizeof level, "at %.2f", g.level);
    text += level;
  }
  return text;
}

std::string ScoreText(double score) {
  char text[16];
  // Clamping keeps the text at five characters: 1.2 prints as "1.000".
  std::snprintf(text, sizeof text, "%.3f", std::clamp(score, 0.0, 1.0));
  return text;
}

std::optional<std::uint64_t> StrideOf(const LayoutCandidate& c) {
  const std::uint64_t pitch = RowPitch(c.layout, c.width);
  // A pitch of 0 becomes no value, so callers never receive a stride of 0.
  if (pitch == 0) return std::nullopt;
  return pitch;
}

std::string OptionsText(const LayoutCandidate& c) {
  const RawLayout& l = c.layout;
  std::string text = "--width " + std::to_string(c.width) + " --height " +
                     std::to_string(c.height) + " --depth " + std::to_string(l.depth) +
                     " --packing " + std::string(NameOf(l.packing));
  // From here on an option is written only when it says something: a zero header or stride, or a
  // single frame, adds nothing.
  if (l.msb) text += " --msb";
  if (l.endian == ByteOrder::kBig) text += " --endian big";
  if (l.header != 0) text += " --header " + std::to_string(l.header);
  if (l.stride != 0) text += " --stride " + std::to_string(l.stride);
  if (c.frames > 1) text += " --frames all --frame-gap 0";
  return text + " --cfa " + PatternText(c);
}

std::string LevelOptionsText(const LayoutCandidate& c) {
  std::string text;
  if (c.black) text += "--black " + std::to_string(*c.black);
  // The space is added only after a black level, so a white level alone starts the text.
  if (c.white) text += std::string(text.empty() ? "" : " ") + "--white " + std::to_string(*c.white);
  return text;
}

bool OrderUndecided(const LayoutCandidate& c) {
  // A confidence exactly at the threshold counts as decided.
  return c.orderConfidence < kDecidedOrder;
}

std::string PlainLines(const std::string& path, const std::vector<LayoutCandidate>& candidates) {
  std::string lines;
  for (const LayoutCandidate& c : candidates) {
    std::string order = OrderUndecided(c) ? "red/blue undecided" : "red/blue decided";
    // Monochrome and tile candidates have no red/blue order to report, so these lines override the
    // text chosen above.
    if (c.kind == analysis::PatternKind::kMono) order = "monochrome";
    if (c.kind == analysis::PatternKind::kTile) order = "4x4 tile undecided: " + TileGroupsText(c);
    // The levels may be empty, but their tabs are still written, so a line keeps its five fields.
    lines += path + "\t" + ScoreText(c.score) + "\t" + OptionsText(c) + "\t" + LevelOptionsText(c) +
             "\t" + order + "\n";
  }
  return lines;
}

}  // namespace mirelva::commands
