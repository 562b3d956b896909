#include "commands/guess_text.h"

#include <algorithm>
#include <cstdio>

#include "core/formats.h"

namespace mirelva::commands {
namespace {

using analysis::LayoutCandidate;

// JSON string contents: quotes, backslashes and control characters escaped;
// other bytes, file names' included, as they are.
std::string JsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace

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
  return text + " --cfa " + CfaName(c.cfa);
}

std::string PlainLines(const std::string& path, const std::vector<LayoutCandidate>& candidates) {
  std::string lines;
  for (const LayoutCandidate& c : candidates)
    lines += path + "\t" + ScoreText(c.score) + "\t" + OptionsText(c) + "\n";
  return lines;
}

// Written by hand rather than through a JSON library: the line's shape,
// spacing included, is fixed for scripts that read it, and it holds no
// nesting beyond one list of flat objects.
std::string JsonLine(const std::string& path, std::uint64_t bytes,
                     const std::vector<LayoutCandidate>& candidates) {
  std::string line = "{\"file\": " + JsonString(path) + ", \"bytes\": " + std::to_string(bytes) +
                     ", \"candidates\": [";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const LayoutCandidate& c = candidates[i];
    const std::optional<std::uint64_t> stride = StrideOf(c);
    if (i != 0) line += ", ";
    line += "{\"width\": " + std::to_string(c.width) + ", \"height\": " + std::to_string(c.height) +
            ", \"depth\": " + std::to_string(c.layout.depth) + ", \"packing\": \"" +
            std::string(NameOf(c.layout.packing)) +
            "\", \"msb\": " + (c.layout.msb ? "true" : "false") + ", \"endian\": \"" +
            (c.layout.endian == ByteOrder::kBig ? "big" : "little") +
            "\", \"header\": " + std::to_string(c.layout.header) +
            ", \"stride\": " + (stride ? std::to_string(*stride) : "null") + ", \"cfa\": \"" +
            CfaName(c.cfa) + "\", \"score\": " + ScoreText(c.score) +
            ", \"options\": " + JsonString(OptionsText(c)) + "}";
  }
  return line + "]}";
}

}  // namespace mirelva::commands
