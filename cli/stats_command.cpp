#include "cli/stats_command.h"

#include "cli/run.h"
#include "commands/json_output.h"
#include "commands/run.h"
#include "core/display_name.h"
#include "core/pattern_plane.h"
#include "view/capture.h"
#include "view/pattern_statistics.h"
#include "view/statistics.h"

namespace mirelva::cli {
namespace {

// Patterns other than the 2x2 Bayer orders, and the positions of any tile,
// are measured on the plane of processed photosites.
Result<std::string> MeasurePlane(const RawSettings& settings, const GammaTable& table,
                                 const Options& options, std::string* warning) {
  Result<SamplePlane> plane = ReadPatternPlane(settings, table, warning);
  if (!plane) return plane.error();
  Region region{0, 0, settings.width, settings.height};
  if (!options.region.empty()) region = ParseRegion(options.region).value();
  const PatternStatistics stats = MeasurePattern(
      plane.value().View(), settings.width, settings.height, PatternOf(settings.cfa, settings.tile),
      region, settings.layout.depth, {.inputDepth = !options.statsIn16Bits, .black = options.black},
      options.statsPositions);
  const std::string name = DisplayName(settings.path);
  return options.json ? commands::PatternStatisticsJson(name, stats) + "\n"
                      : FormatPatternText(name, stats);
}

Result<std::string> Measure(RawSettings settings, const GammaTable& table, const Options& options,
                            std::string* warning) {
  Result<Capture> capture = Capture::Open(settings, table, warning);
  if (!capture) return capture.error();
  capture.value().SetWhiteLevel(options.white);
  Region region = capture.value().WholeImage();
  // The command line checked the text before any file was read.
  if (!options.region.empty()) region = ParseRegion(options.region).value();
  Result<RegionStatistics> stats = MeasureRegion(capture.value(), region);
  if (!stats) return stats.error();
  stats.value().units = {.inputDepth = !options.statsIn16Bits, .black = options.black};
  const std::string name = DisplayName(settings.path);
  return options.json ? commands::StatisticsJson(name, stats.value()) + "\n"
                      : FormatStatisticsText(name, stats.value());
}

}  // namespace

int RunStats(const Options& options, std::FILE* out, std::FILE* err) {
  commands::RunInputs inputs;
  if (std::optional<OptionError> refused = commands::ReadInputs(options, inputs)) {
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(refused->message).c_str());
    return kUsage;
  }
  if (inputs.paths.empty()) {
    std::fprintf(err, "mirelva-cli: no files to convert\n");
    return kAllDone;
  }
  for (const std::string& note : inputs.notes)
    std::fprintf(err, "mirelva-cli: warning: %s\n", DisplayName(note).c_str());
  const RawSettings settings = SettingsOf(options);
  const GammaTable& table = inputs.table;
  const std::vector<std::string>& paths = inputs.paths;
  bool failed = false;
  bool first = true;
  for (const std::string& path : paths) {
    RawSettings file = settings;
    file.path = path;
    std::string warning;
    Result<std::string> text = file.cfa == CfaPattern::kTile || options.statsPositions
                                   ? MeasurePlane(file, table, options, &warning)
                                   : Measure(file, table, options, &warning);
    if (!warning.empty())
      std::fprintf(err, "mirelva-cli: warning: %s: %s\n", DisplayName(path).c_str(),
                   DisplayName(warning).c_str());
    if (!text) {
      std::fprintf(err, "mirelva-cli: %s: %s\n", DisplayName(path).c_str(),
                   DisplayName(text.error().message).c_str());
      failed = true;
      continue;
    }
    // Text blocks are set apart by an empty line; JSON stays one object a line.
    if (!first && !options.json) std::fputc('\n', out);
    std::fputs(text.value().c_str(), out);
    first = false;
  }
  std::fflush(out);
  return failed ? kSomeFailed : kAllDone;
}

}  // namespace mirelva::cli
