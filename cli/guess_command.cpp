#include "cli/guess_command.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <system_error>

#include "core/formats.h"
#include "core/number_text.h"

namespace mirelva::cli {
namespace {

using analysis::LayoutCandidate;

std::string CfaName(CfaPattern cfa) {
  const CfaOrder* order = FindCfaOrder(cfa);
  return order ? std::string(order->name) : "rggb";
}

std::string Score(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", std::clamp(score, 0.0, 1.0));
  return text;
}

// The stride the rows lie at in bytes, or none for a packed stream whose
// rows follow each other bit by bit.
std::optional<std::uint64_t> StrideOf(const LayoutCandidate& c) {
  const std::uint64_t pitch = RowPitch(c.layout, c.width);
  if (pitch == 0) return std::nullopt;
  return pitch;
}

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
    lines += path + "\t" + Score(c.score) + "\t" + OptionsText(c) + "\n";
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
            CfaName(c.cfa) + "\", \"score\": " + Score(c.score) +
            ", \"options\": " + JsonString(OptionsText(c)) + "}";
  }
  return line + "]}";
}

int RunGuessCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  CLI::App app("mirelva-cli guess");
  app.set_help_flag();
  std::vector<std::string> files;
  std::string top;
  bool json = false;
  app.add_option("files", files);
  app.add_option("--top", top);
  app.add_flag("--json", json);
  std::size_t count = 5;
  try {
    std::vector<std::string> args;
    for (int i = argc - 1; i > 1; --i)
      args.emplace_back(argv[i]);
    app.parse(args);
    if (app.count("--top") > 0) {
      const std::optional<std::int64_t> value = ParseWhole(top);
      if (!value || *value < 1 || *value > 100) throw std::invalid_argument(top);
      count = static_cast<std::size_t>(*value);
    }
    if (files.empty()) throw CLI::ValidationError("no input files given");
  } catch (const CLI::ParseError& e) {
    std::fprintf(err, "mirelva-cli: %s\nTry 'mirelva-cli --help' for more information.\n",
                 e.what());
    return 2;
  } catch (const std::exception&) {
    std::fprintf(err,
                 "mirelva-cli: --top: '%s' is not a whole number in 1..100\n"
                 "Try 'mirelva-cli --help' for more information.\n",
                 top.c_str());
    return 2;
  }
  int status = 0;
  for (const std::string& path : files) {
    Result<std::vector<LayoutCandidate>> guessed = analysis::GuessFileLayouts(path, count);
    if (!guessed) {
      std::fprintf(err, "mirelva-cli: %s: %s\n", path.c_str(), guessed.error().message.c_str());
      status = 1;
      continue;
    }
    if (json) {
      std::error_code ignored;
      const std::uintmax_t size = std::filesystem::file_size(path, ignored);
      std::fprintf(out, "%s\n", JsonLine(path, ignored ? 0 : size, guessed.value()).c_str());
    } else {
      std::fputs(PlainLines(path, guessed.value()).c_str(), out);
    }
  }
  return status;
}

}  // namespace mirelva::cli
