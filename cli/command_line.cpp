#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <type_traits>

#include "core/display_name.h"
#include "core/result.h"
#include "view/statistics.h"

namespace mirelva::cli {
namespace {

// A whole decimal number in [min, max], nothing else in the text.
bool ParseWhole(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return false;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{1} << 40) return false;
  }
  out = negative ? -value : value;
  return out >= min && out <= max;
}

Result<std::int64_t> Whole(const std::string& option, const std::string& text, std::int64_t min,
                           std::int64_t max) {
  std::int64_t value = 0;
  if (!ParseWhole(text, min, max, value)) {
    return Error{option + ": '" + text + "' is not a whole number in " + std::to_string(min) +
                 ".." + std::to_string(max)};
  }
  return value;
}

std::vector<std::string> SplitCommas(const std::string& text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

Result<Command> CommandFrom(const std::string& text) {
  if (text.empty()) return Error{"no command given (bmp, split, raw, va or stats)"};
  if (text == "bmp") return Command::kBmp;
  if (text == "split") return Command::kSplit;
  if (text == "raw") return Command::kRaw;
  if (text == "va") return Command::kVa;
  if (text == "stats") return Command::kStats;
  return Error{"unknown command '" + text + "' (expected bmp, split, raw, va or stats)"};
}

// The option texts as given; empty when an option is absent.
struct Texts {
  std::string command, width, height, depth, cfa, gains, ob, outDepth, grid, threshold;
  std::vector<std::string> windows;
};

// Checks every value and fills `o`; the first bad value is the error.
Status CheckValues(const Texts& t, Options& o) {
  Result<Command> command = CommandFrom(t.command);
  if (!command) return command.error();
  o.command = command.value();
  if (o.files.empty() && o.listFile.empty()) return Error{"no input files given"};

  // A part of a list value must be there; an option's whole value may be
  // absent, which its empty text stands for.
  const auto part = [](const std::string& option, const std::string& text, std::int64_t min,
                       std::int64_t max, auto& field) -> Status {
    Result<std::int64_t> value = Whole(option, text, min, max);
    if (!value) return value.error();
    field = static_cast<std::remove_reference_t<decltype(field)>>(value.value());
    return Ok();
  };
  const auto whole = [&part](const std::string& option, const std::string& text, std::int64_t min,
                             std::int64_t max, auto& field) -> Status {
    return text.empty() ? Ok() : part(option, text, min, max, field);
  };
  for (Status s :
       {whole("--width", t.width, 0, 65504, o.width),
        whole("--height", t.height, 0, 65535, o.height), whole("--ob", t.ob, -65535, 65535, o.ob),
        whole("--threshold", t.threshold, 0, std::numeric_limits<std::uint32_t>::max(),
              o.threshold)})
    if (!s) return s;

  if (!t.depth.empty()) {
    const auto* format = std::find_if(kInputDepths.begin(), kInputDepths.end(), [&](const auto& f) {
      return t.depth == std::to_string(f.bits);
    });
    if (format == kInputDepths.end())
      return Error{"--depth: '" + t.depth + "' is not one of 8, 10, 12, 16"};
    o.depth = format->code;
  }
  if (!t.cfa.empty()) {
    const auto* order = std::find_if(kCfaOrders.begin(), kCfaOrders.end(), [&](const auto& c) {
      return Lower(t.cfa) == c.name || t.cfa == std::to_string(static_cast<unsigned>(c.code));
    });
    if (order == kCfaOrders.end())
      return Error{"--cfa: '" + t.cfa + "' is not one of rggb, grbg, gbrg, bggr (or 1-4)"};
    o.cfa = order->code;
  }
  if (!t.outDepth.empty()) {
    const auto* format =
        std::find_if(kOutputDepths.begin(), kOutputDepths.end(),
                     [&](const auto& f) { return t.outDepth == std::to_string(f.bits); });
    if (format == kOutputDepths.end())
      return Error{"--out-depth: '" + t.outDepth + "' is not one of 8, 12, 16"};
    o.outDepth = format->bits;
  }
  if (!t.gains.empty()) {
    const std::vector<std::string> parts = SplitCommas(t.gains);
    if (parts.size() != 3) return Error{"--gains: '" + t.gains + "' is not R,G,B"};
    for (int c = 0; c < 3; ++c)
      if (Status s = part("--gains", parts[c], 0, 65535, o.gains[c]); !s) return s;
  }
  if (!t.grid.empty()) {
    if (t.grid != "8" && t.grid != "16")
      return Error{"--grid: '" + t.grid + "' is not one of 8, 16"};
    o.gridSize = t.grid == "8" ? 8 : 16;
  }
  for (const std::string& window : t.windows) {
    const std::vector<std::string> parts = SplitCommas(window);
    if (parts.size() != 2) return Error{"--window: '" + window + "' is not GX,GY"};
    std::pair<int, int> at;
    for (Status s : {part("--window", parts[0], 0, o.gridSize - 1, at.first),
                     part("--window", parts[1], 0, o.gridSize - 1, at.second)})
      if (!s) return s;
    o.windows.push_back(at);
  }
  if (!o.region.empty())
    if (Result<Region> region = ParseRegion(o.region); !region)
      return Error{"--region: " + region.error().message};
  return Ok();
}

}  // namespace

Parsed ParseCommandLine(int argc, const char* const* argv) {
  CLI::App app("mirelva-cli");
  app.set_help_flag();
  app.allow_windows_style_options(false);

  Texts t;
  Options o;
  bool help = false, version = false;
  app.add_option("command", t.command);
  app.add_option("files", o.files);
  app.add_option("--width", t.width);
  app.add_option("--height", t.height);
  app.add_option("--depth", t.depth);
  app.add_flag("--packed", o.packed);
  app.add_option("--cfa", t.cfa);
  app.add_option("--gains", t.gains);
  app.add_option("--ob", t.ob);
  app.add_option("--curve", o.curveFile);
  app.add_option("--out-depth", t.outDepth);
  app.add_option("--list", o.listFile);
  app.add_flag("-q,--quiet", o.quiet);
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);
  app.add_option("--grid", t.grid);
  // Repeatable, one GX,GY per occurrence, so that files may follow it.
  app.add_option("--window", t.windows)->allow_extra_args(false);
  app.add_flag("--all-windows", o.allWindows);
  app.add_option("--threshold", t.threshold);
  app.add_option("--report", o.reportFile);
  app.add_option("--region", o.region);
  app.add_flag("--json", o.json);

  Parsed parsed;
  // The parser library reports its own errors by throwing; they stop here.
  try {
    std::vector<std::string> args;
    for (int i = argc - 1; i > 0; --i)
      args.emplace_back(argv[i]);
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    parsed.kind = Parsed::Kind::kUsageError;
    // A usage error stays one line whatever the arguments it quotes hold.
    parsed.error = DisplayName(e.what());
    return parsed;
  }
  if (help) {
    parsed.kind = Parsed::Kind::kHelp;
    return parsed;
  }
  if (version) {
    parsed.kind = Parsed::Kind::kVersion;
    return parsed;
  }
  // An empty value, as "--width "$W"" passes it when W is unset, would
  // otherwise read as an absent option and quietly run with the default.
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional() || option->get_expected_min() == 0) continue;
    for (const std::string& value : option->results()) {
      if (value.empty()) {
        parsed.kind = Parsed::Kind::kUsageError;
        parsed.error = option->get_name() + ": the value is empty";
        return parsed;
      }
    }
  }
  if (Status checked = CheckValues(t, o); !checked) {
    parsed.kind = Parsed::Kind::kUsageError;
    parsed.error = DisplayName(checked.error().message);
    return parsed;
  }
  parsed.options = std::move(o);
  return parsed;
}

}  // namespace mirelva::cli
