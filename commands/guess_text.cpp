#include "commands/guess_text.h"

#include <algorithm>
#include <cstdio>

#include "core/formats.h"

namespace mirelva::commands {

using analysis::LayoutCandidate;

std::string CfaName(CfaPattern cfa) {
  const CfaOrder* order = FindCfaOrder(cfa);
  return order ? std::string(order->name) : "rggb";
}

std::string ScoreText(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", std::clamp(score, 0.0, 1.0));
  return text;
}

std::optional<std::uint64_t> StrideOf(const LayoutCandidate& c) {
  const std::uint64_t pitch = RowPitch(c.layout, c.width);
  if (pitch == 0) return std::nullopt;
  return pitch;
}

std::string OptionsText(const LayoutCandidate& c) {
  const RawLayout& l = c.layout;
  std::string text = "--width " + std::to_string(c.width) + " --height " +
                     std::to_string(c.height) + " --depth " + std::to_string(l.depth) +
                     " --packing " + std::string(NameOf(l.packing));
  if (l.msb) text += " --msb";
  if (l.endian == ByteOrder::kBig) text += " --endian big";
  if (l.header != 0) text += " --header " + std::to_string(l.header);
  if (l.stride != 0) text += " --stride " + std::to_string(l.stride);
  if (c.frames > 1) text += " --frames all --frame-gap 0";
  return text + " --cfa " + CfaName(c.cfa);
}

std::string LevelOptionsText(const LayoutCandidate& c) {
  std::string text;
  if (c.black) text += "--black " + std::to_string(*c.black);
  if (c.white) text += std::string(text.empty() ? "" : " ") + "--white " + std::to_string(*c.white);
  return text;
}

bool OrderUndecided(const LayoutCandidate& c) {
  return c.orderConfidence < kDecidedOrder;
}

std::string PlainLines(const std::string& path, const std::vector<LayoutCandidate>& candidates) {
  std::string lines;
  for (const LayoutCandidate& c : candidates) {
    lines += path + "\t" + ScoreText(c.score) + "\t" + OptionsText(c) + "\t" + LevelOptionsText(c) +
             "\t" + (OrderUndecided(c) ? "red/blue undecided" : "red/blue decided") + "\n";
  }
  return lines;
}

}  // namespace mirelva::commands
