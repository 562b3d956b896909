#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

#include "core/display_name.h"
#include "core/number_text.h"
#include "core/result.h"
#include "core/setting_limits.h"
#include "view/statistics.h"

namespace mirelva::cli {
namespace {

// Why `text` is not a whole number in [min, max]; empty when it is one.
std::string WholeError(const std::string& text, std::int64_t min, std::int64_t max) {
  const std::optional<std::int64_t> value = ParseWhole(text);
  if (value && *value >= min && *value <= max) return {};
  return "'" + text + "' is not a whole number in " + std::to_string(min) + ".." +
         std::to_string(max);
}

// A value left empty, as "--width "$W"" passes it when W is unset, would
// otherwise read as an absent option and quietly run with the default.
constexpr char kEmpty[] = "the value is empty";

// A whole number in the range of `limits`, or in [min, max].
CLI::Validator WholeIn(std::int64_t min, std::int64_t max) {
  return CLI::Validator(
      [min, max](const std::string& text) {
        return text.empty() ? std::string(kEmpty) : WholeError(text, min, max);
      },
      "INT in " + std::to_string(min) + ".." + std::to_string(max));
}

CLI::Validator WholeIn(const SettingLimits& limits) {
  return WholeIn(limits.min, limits.max);
}

std::int64_t WholeValue(const std::string& text) {
  return ParseWhole(text).value_or(0);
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
  if (text.empty()) return Error{"no command given (bmp, split, raw, va, dng or stats)"};
  if (text == "bmp") return Command::kBmp;
  if (text == "split") return Command::kSplit;
  if (text == "raw") return Command::kRaw;
  if (text == "va") return Command::kVa;
  if (text == "dng") return Command::kDng;
  if (text == "stats") return Command::kStats;
  return Error{"unknown command '" + text + "' (expected bmp, split, raw, va, dng or stats)"};
}

// One of `names`, or why not.
template <typename Table, typename Name>
CLI::Validator OneOf(const Table& table, Name name, std::string accepted) {
  return CLI::Validator(
      [&table, name, accepted](const std::string& text) {
        if (text.empty()) return std::string(kEmpty);
        for (const auto& entry : table)
          if (name(entry, text)) return std::string();
        return "'" + text + "' is not one of " + accepted;
      },
      accepted);
}

bool IsNumber(const auto& value, const std::string& text) {
  return text == std::to_string(value);
}

bool IsBits(const auto& format, const std::string& text) {
  return IsNumber(format.bits, text);
}

bool IsNamed(const auto& entry, const std::string& text) {
  return text == entry.name;
}

bool IsOrder(const CfaOrder& order, const std::string& text) {
  return Lower(text) == order.name || text == std::to_string(static_cast<unsigned>(order.code));
}

// R,G,B, each a gain in range.
CLI::Validator Gains() {
  return CLI::Validator(
      [](const std::string& text) {
        if (text.empty()) return std::string(kEmpty);
        const std::vector<std::string> parts = SplitCommas(text);
        if (parts.size() != 3) return "'" + text + "' is not R,G,B";
        for (const std::string& part : parts)
          if (std::string error = WholeError(part, setting::kGain.min, setting::kGain.max);
              !error.empty())
            return error;
        return std::string();
      },
      "R,G,B");
}

// The option texts as given and checked; empty when an option is absent.
struct Texts {
  std::string command, width, height, depth, packing, endian, header, stride, cfa, gains, ob,
      outDepth, grid, threshold, jobs;
  std::string format, demosaic, black, white;
  bool packed = false;
  bool msb = false;
  std::vector<std::string> windows;
};

// Options that only some commands take, and why the others refuse them.
Status CheckCommandTakes(const Texts& t, const Options& o) {
  const bool images = o.command == Command::kBmp || o.command == Command::kSplit;
  if (!t.format.empty() && !images) return Error{"--format is for the bmp and split commands"};
  if (!t.demosaic.empty() && o.command != Command::kBmp)
    return Error{"--demosaic is for the bmp command"};
  const bool dng = o.command == Command::kDng;
  if (!dng && (!t.black.empty() || !t.white.empty()))
    return Error{std::string(t.black.empty() ? "--white" : "--black") + " is for the dng command"};
  // A DNG keeps the samples as recorded; the developer that opens it applies
  // the black level and the white balance (from --black and --gains) itself.
  if (dng && !t.ob.empty())
    return Error{
        "--ob does not apply to dng: a DNG keeps the recorded samples; give the "
        "zero-light level with --black"};
  if (dng && !o.curveFile.empty())
    return Error{
        "--curve does not apply to dng: a DNG keeps the recorded samples; the tone "
        "curve is the raw developer's choice"};
  return Ok();
}

// The DNG levels, within the depth's samples and the black below the white.
Status TakeDngLevels(const Texts& t, Options& o) {
  if (!t.black.empty()) o.black = static_cast<std::uint32_t>(WholeValue(t.black));
  if (!t.white.empty()) o.white = static_cast<std::uint32_t>(WholeValue(t.white));
  if (o.command != Command::kDng) return Ok();
  const unsigned bits = o.layout.depth;
  const std::uint32_t largest = (1u << bits) - 1;
  if (o.black > largest)
    return Error{"--black: " + t.black + " is above the largest " + std::to_string(bits) +
                 "-bit sample, " + std::to_string(largest)};
  if (o.white > largest)
    return Error{"--white: " + t.white + " is above the largest " + std::to_string(bits) +
                 "-bit sample, " + std::to_string(largest)};
  const std::uint32_t white = o.white ? o.white : largest;
  if (o.black >= white)
    return Error{"--black " + std::to_string(o.black) + " is not below the white level " +
                 std::to_string(white)};
  if (o.gains[0] == 0 || o.gains[1] == 0 || o.gains[2] == 0)
    return Error{"--gains: a DNG's white balance needs every gain above 0"};
  return Ok();
}

constexpr std::array<std::string_view, 2> kEndians = {"little", "big"};

// The layout options; which of them go together depends on the others, and
// on the width, so they are checked once all are known.
Status TakeLayout(const Texts& t, Options& o) {
  if (!t.packing.empty()) {
    o.layout.packing = FindPacking(t.packing).value_or(Packing::kAligned);
    if (t.packed && o.layout.packing != Packing::kPacked) {
      return Error{"--packed means --packing packed, not --packing " + t.packing};
    }
  } else if (t.packed) {
    o.layout.packing = Packing::kPacked;
  }
  o.layout.msb = t.msb;
  if (t.endian == "big") o.layout.endian = ByteOrder::kBig;
  if (!t.header.empty()) o.layout.header = static_cast<std::uint64_t>(WholeValue(t.header));
  if (!t.stride.empty()) o.layout.stride = static_cast<std::uint64_t>(WholeValue(t.stride));
  return CheckLayout(o.layout, o.width);
}

// Fills `o` from checked texts. Only what one option's check cannot see is
// checked here: the command, the files, and windows that depend on the grid.
Status TakeValues(const Texts& t, Options& o) {
  Result<Command> command = CommandFrom(t.command);
  if (!command) return command.error();
  o.command = command.value();
  if (o.files.empty() && o.listFile.empty()) return Error{"no input files given"};

  if (Status takes = CheckCommandTakes(t, o); !takes) return takes;

  if (!t.width.empty()) o.width = static_cast<unsigned>(WholeValue(t.width));
  if (!t.height.empty()) o.height = static_cast<unsigned>(WholeValue(t.height));
  if (!t.ob.empty()) o.ob = static_cast<int>(WholeValue(t.ob));
  if (!t.threshold.empty()) o.threshold = static_cast<std::uint32_t>(WholeValue(t.threshold));
  if (!t.depth.empty()) o.layout.depth = static_cast<unsigned>(WholeValue(t.depth));
  if (Status layout = TakeLayout(t, o); !layout) return layout;
  for (const CfaOrder& order : kCfaOrders)
    if (IsOrder(order, t.cfa)) o.cfa = order.code;
  for (const OutputDepthFormat& format : kOutputDepths)
    if (IsBits(format, t.outDepth)) o.outDepth = format.bits;
  if (!t.gains.empty()) {
    const std::vector<std::string> parts = SplitCommas(t.gains);
    for (int c = 0; c < 3; ++c)
      o.gains[c] = static_cast<unsigned>(WholeValue(parts[c]));
  }
  if (!t.jobs.empty()) o.jobs = static_cast<int>(WholeValue(t.jobs));
  for (const ImageFormatName& format : kImageFormats)
    if (t.format == format.name) o.format = format.code;
  for (const DemosaicName& method : kDemosaics)
    if (t.demosaic == method.name) o.demosaic = method.code;
  if (Status taken = TakeDngLevels(t, o); !taken) return taken;
  if (!t.grid.empty()) o.gridSize = t.grid == "8" ? 8 : 16;
  for (const std::string& window : t.windows) {
    const std::vector<std::string> parts = SplitCommas(window);
    if (parts.size() != 2) return Error{"--window: '" + window + "' is not GX,GY"};
    for (const std::string& part : parts)
      if (std::string error = WholeError(part, 0, o.gridSize - 1); !error.empty())
        return Error{"--window: " + error};
    o.windows.emplace_back(WholeValue(parts[0]), WholeValue(parts[1]));
  }
  // A report over no windows is all zeros.
  if (o.command == Command::kVa && o.windows.empty() && !o.allWindows)
    return Error{"va needs windows: --window GX,GY (repeatable) or --all-windows"};
  if (!o.region.empty())
    if (Result<Region> region = ParseRegion(o.region); !region)
      return Error{"--region: " + region.error().message};
  return Ok();
}

constexpr std::array<int, 2> kGrids = {8, 16};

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
  app.add_option(std::string(setting::kWidth.option), t.width)
      ->check(WholeIn(setting::kMinGeometry, setting::kWidth.max));
  app.add_option(std::string(setting::kHeight.option), t.height)
      ->check(WholeIn(setting::kMinGeometry, setting::kHeight.max));
  app.add_option("--depth", t.depth)
      ->check(OneOf(kLayoutDepths, IsNumber<unsigned>, "8, 10, 12, 14, 16"));
  app.add_option("--packing", t.packing)
      ->check(OneOf(kPackings, IsNamed<PackingName>, "aligned, packed, mipi, word"));
  app.add_flag("--packed", t.packed);
  app.add_flag("--msb", t.msb);
  app.add_flag("--any-bytes", o.anyBytes);
  app.add_option("--endian", t.endian)
      ->check(OneOf(
          kEndians, [](std::string_view name, const std::string& text) { return text == name; },
          "little, big"));
  app.add_option(std::string(setting::kHeader.option), t.header)->check(WholeIn(setting::kHeader));
  app.add_option(std::string(setting::kStride.option), t.stride)->check(WholeIn(setting::kStride));
  app.add_option("--cfa", t.cfa)
      ->check(OneOf(kCfaOrders, IsOrder, "rggb, grbg, gbrg, bggr (or 1-4)"));
  app.add_option(std::string(setting::kGain.option), t.gains)->check(Gains());
  app.add_option(std::string(setting::kOffset.option), t.ob)->check(WholeIn(setting::kOffset));
  app.add_option("--curve", o.curveFile);
  app.add_option("--out-depth", t.outDepth)
      ->check(OneOf(kOutputDepths, IsBits<OutputDepthFormat>, "8, 12, 16"));
  app.add_option("--format", t.format)
      ->check(OneOf(kImageFormats, IsNamed<ImageFormatName>, "bmp, png, tiff"));
  app.add_option("--demosaic", t.demosaic)
      ->check(OneOf(kDemosaics, IsNamed<DemosaicName>, "cells, bilinear, mhc"));
  app.add_option(std::string(setting::kBlack.option), t.black)->check(WholeIn(setting::kBlack));
  app.add_option(std::string(setting::kWhite.option), t.white)->check(WholeIn(setting::kWhite));
  app.add_option("--list", o.listFile);
  app.add_flag("-q,--quiet", o.quiet);
  app.add_option("-j,--jobs", t.jobs)->check(WholeIn(1, 1024));
  CLI::Option* helpFlag = app.add_flag("-h,--help", help);
  CLI::Option* versionFlag = app.add_flag("--version", version);
  app.add_option("--grid", t.grid)->check(OneOf(kGrids, IsNumber<int>, "8, 16"));
  // Repeatable, one GX,GY per occurrence, so that files may follow it.
  app.add_option("--window", t.windows)->allow_extra_args(false);
  app.add_flag("--all-windows", o.allWindows);
  app.add_option(std::string(setting::kThreshold.option), t.threshold)
      ->check(WholeIn(setting::kThreshold));
  app.add_option("--report", o.reportFile);
  app.add_option("--out-dir", o.outDir);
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
    // Values are checked after every argument is read: asking for help or
    // the version is answered whatever the other values are.
    const bool checkingValues = dynamic_cast<const CLI::ValidationError*>(&e) != nullptr;
    help = checkingValues && helpFlag->count() > 0;
    version = checkingValues && versionFlag->count() > 0;
    if (!help && !version) {
      parsed.kind = Parsed::Kind::kUsageError;
      parsed.error = DisplayName(e.what());
      return parsed;
    }
  }
  if (help) {
    parsed.kind = Parsed::Kind::kHelp;
    return parsed;
  }
  if (version) {
    parsed.kind = Parsed::Kind::kVersion;
    return parsed;
  }
  // The options without a check of their own may not be left empty either.
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional() || option->get_expected_min() == 0) continue;
    for (const std::string& value : option->results()) {
      if (value.empty()) {
        parsed.kind = Parsed::Kind::kUsageError;
        parsed.error = option->get_name() + ": " + kEmpty;
        return parsed;
      }
    }
  }
  if (Status taken = TakeValues(t, o); !taken) {
    parsed.kind = Parsed::Kind::kUsageError;
    parsed.error = DisplayName(taken.error().message);
    return parsed;
  }
  parsed.options = std::move(o);
  return parsed;
}

}  // namespace mirelva::cli
