#include "core/option_checks.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "core/number_text.h"
#include "core/pattern.h"

namespace mirelva {
namespace {

std::string ListOf(CommandSet commands) {
  std::vector<std::string_view> names;
  for (const CommandName& c : CommandNames())
    if (commands & CommandBit(c.command)) names.push_back(c.name);
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// The text given for `name`, or none.
const GivenOption* Given(std::span<const GivenOption> given, std::string_view name) {
  for (const GivenOption& g : given)
    if (g.row->name == name) return &g;
  return nullptr;
}

OptionError Fault(std::string_view option, std::string value, std::string message) {
  return {std::string(option), std::move(value), std::move(message)};
}

// An option the command has no use for, and says so.
std::optional<OptionError> CheckCommandTakes(Command command, std::span<const GivenOption> given) {
  for (const GivenOption& g : given) {
    const OptionRow& row = *g.row;
    if (AcceptedBy(row) & CommandBit(command)) continue;
    const std::string name = LongName(row);
    if (!row.refusal.empty() && (CommandBit(command) & kDecoding))
      return Fault(row.name, g.text, name + " " + std::string(row.refusal));
    const int count = std::popcount(static_cast<unsigned>(row.commands));
    return Fault(
        row.name, g.text,
        name + " is for the " + ListOf(row.commands) + (count > 1 ? " commands" : " command"));
  }
  return std::nullopt;
}

// The layout goes with the width: checked once both are known, each fault
// by the option whose value is refused.
std::optional<OptionError> CheckLayoutOptions(const RunOptions& o,
                                              std::span<const GivenOption> given) {
  const GivenOption* packing = Given(given, "packing");
  if (packing && Given(given, "packed") && packing->text != "packed")
    return Fault("packed", "", "--packed means --packing packed, not --packing " + packing->text);
  if (Status layout = CheckLayout(o.layout, o.width); !layout) {
    // CheckLayout looks at the depth, then --msb, --endian and --stride, in
    // that order; the first of them that does not hold is the one refused.
    std::string_view option = "stride";
    if (std::find(kLayoutDepths.begin(), kLayoutDepths.end(), o.layout.depth) ==
        kLayoutDepths.end())
      option = "depth";
    else if (o.layout.msb && o.layout.packing != Packing::kWord)
      option = "msb";
    else if (o.layout.endian == ByteOrder::kBig && !ReadsWords(o.layout))
      option = "endian";
    const GivenOption* at = Given(given, option);
    return Fault(option, at ? at->text : "", layout.error().message);
  }
  return std::nullopt;
}

// The DNG levels, within the depth's samples and the black below the white;
// the white level of stats, where a sample counts as clipped, a sample too.
std::optional<OptionError> CheckLevels(const RunOptions& o, std::span<const GivenOption> given) {
  if (o.command != Command::kDng && o.command != Command::kStats) return std::nullopt;
  const GivenOption* black = Given(given, "black");
  const GivenOption* white = Given(given, "white");
  const unsigned bits = o.layout.depth;
  const std::uint32_t largest = (1u << bits) - 1;
  const std::string depth = std::to_string(bits) + "-bit sample, " + std::to_string(largest);
  const bool dng = o.command == Command::kDng;
  if (dng && o.black > largest)
    return Fault("black", black->text,
                 "--black: " + black->text + " is above the largest " + depth);
  if (o.white > largest)
    return Fault("white", white->text,
                 "--white: " + white->text + " is above the largest " + depth);
  if (!dng) return std::nullopt;
  const std::uint32_t whiteLevel = o.white ? o.white : largest;
  if (o.black >= whiteLevel)
    return Fault("black", black ? black->text : "",
                 "--black " + std::to_string(o.black) + " is not below the white level " +
                     std::to_string(whiteLevel));
  if (o.gains[0] == 0 || o.gains[1] == 0 || o.gains[2] == 0) {
    const GivenOption* gains = Given(given, "gains");
    return Fault("gains", gains ? gains->text : "",
                 "--gains: a DNG's white balance needs every gain above 0");
  }
  return std::nullopt;
}

std::optional<OptionError> CheckWindows(const RunOptions& o, std::span<const GivenOption> given) {
  for (const GivenOption& g : given) {
    if (g.row->name != "window") continue;
    const std::size_t comma = g.text.find(',');
    for (const std::string& part : {g.text.substr(0, comma), g.text.substr(comma + 1)}) {
      const std::optional<std::int64_t> number = ParseWhole(part);
      if (!number || *number < 0 || *number >= o.gridSize)
        return Fault("window", g.text, "--window: " + NotWholeNumber(part, 0, o.gridSize - 1));
    }
  }
  // A report over no windows is all zeros.
  if (o.command == Command::kVa && o.windows.empty() && !o.allWindows)
    return Fault("window", "", "va needs windows: --window GX,GY (repeatable) or --all-windows");
  return std::nullopt;
}

// What the plane path of the patterns other than the 2x2 Bayer orders does
// not make, and the binning a 2x2 Bayer order has no blocks for, refused
// before any file is read.
std::optional<OptionError> CheckPattern(const RunOptions& o, std::span<const GivenOption> given) {
  const bool chosen = o.cfa == CfaPattern::kTile || FindCfaOrder(o.cfa);
  if (o.command == Command::kBmp && chosen)
    if (Status takes = DemosaicTakes(PatternOf(o.cfa, o.tile), o.demosaic); !takes) {
      const GivenOption* demosaic = Given(given, "demosaic");
      return Fault("demosaic", demosaic ? demosaic->text : "",
                   "--demosaic " + takes.error().message);
    }
  if (o.cfa != CfaPattern::kTile) return std::nullopt;
  const GivenOption* cfa = Given(given, "cfa");
  const std::string text = cfa ? cfa->text : TypedForm(o.tile);
  if (o.command == Command::kVa && !IsMonochrome(o.tile) &&
      TypedForm(o.tile).find('G') == std::string::npos)
    return Fault(
        "cfa", text,
        "--cfa: va measures green photosites, and the pattern " + TypedForm(o.tile) + " has none");
  if (o.command == Command::kDng)
    if (Status carried = DngCarries(o.tile); !carried)
      return Fault("cfa", text, "--cfa: " + carried.error().message);
  return std::nullopt;
}

}  // namespace

std::optional<OptionError> CheckTogether(const RunOptions& options,
                                         std::span<const GivenOption> given) {
  if (auto refused = CheckCommandTakes(options.command, given)) return refused;
  if (options.command == Command::kGuess) return std::nullopt;
  if (auto layout = CheckLayoutOptions(options, given)) return layout;
  if (auto levels = CheckLevels(options, given)) return levels;
  if (auto pattern = CheckPattern(options, given)) return pattern;
  return CheckWindows(options, given);
}

}  // namespace mirelva
