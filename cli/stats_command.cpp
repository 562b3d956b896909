/*
 * Measures a region of each input file and prints the figures as text blocks or JSON lines.
 * RunStats reads the inputs once, then sends each path down one of two routes: the chosen frames
 * taken together through MeasureFrames, or frame by frame through Measure or MeasurePlane. Both
 * routes append to the shared list of blocks, which is emptied before each file and printed only
 * when the whole file succeeded. A failure is remembered for the exit status while the loop goes
 * on to the next file.
 */
#include "cli/stats_command.h"

#include <filesystem>

#include "cli/run.h"
#include "commands/json_output.h"
#include "commands/run.h"
#include "core/batch.h"
#include "core/display_name.h"
#include "core/pattern_plane.h"
#include "view/capture.h"
#include "view/pattern_statistics.h"
#include "view/statistics.h"
#include "view/temporal_statistics.h"

namespace mirelva::cli {
namespace {

// Patterns other than the 2x2 Bayer orders, and the positions of any tile,
// are measured on the plane of processed photosites.
Result<std::string> MeasurePlane(const std::string& name, const RawSettings& settings,
                                 const GammaTable& table, const Options& options,
                                 std::string* warning) {
  Result<SamplePlane> plane = ReadPatternPlane(settings, table, warning);
  if (!plane) return plane.error();
  Region region{0, 0, settings.width, settings.height};
  // value() is taken unchecked, so the region's text must have been parsed successfully before
  // this point.
  if (!options.region.empty()) region = ParseRegion(options.region).value();
  const PatternStatistics stats = MeasurePattern(
      plane.value().View(), settings.width, settings.height, PatternOf(settings.cfa, settings.tile),
      region, settings.layout.depth, {.inputDepth = !options.statsIn16Bits, .black = options.black},
      options.statsPositions);
  // The JSON text comes without a line end, so it is added here; the text form is used as it
  // comes.
  return options.json ? commands::PatternStatisticsJson(DisplayName(name), stats) + "\n"
                      : FormatPatternText(DisplayName(name), stats);
}

// `path` only names the result in the output; the file that is opened is the one `settings`
// describes.
Result<std::string> Measure(const std::string& path, const RawSettings& settings,
                            const GammaTable& table, const Options& options, std::string* warning) {
  Result<Capture> capture = Capture::Open(settings, table, warning);
  if (!capture) return capture.error();
  // MeasureRegion gets nothing but the capture and the region, so the white level has to be set on
  // the capture before that call.
  capture.value().SetWhiteLevel(options.white);
  Region region = capture.value().WholeImage();
  // The command line checked the text before any file was read.
  if (!options.region.empty()) region = ParseRegion(options.region).value();
  Result<RegionStatistics> stats = MeasureRegion(capture.value(), region);
  if (!stats) return stats.error();
  // Attached after the measurement, so the units can change only how the figures are written
  // below, not how they were taken.
  stats.value().units = {.inputDepth = !options.statsIn16Bits, .black = options.black};
  const std::string name = DisplayName(path);
  return options.json ? commands::StatisticsJson(name, stats.value()) + "\n"
                      : FormatStatisticsText(name, stats.value());
}

// The chosen frames of one file taken together.
Result<std::string> MeasureFrames(const std::string& name, const RawSettings& settings,
                                  const GammaTable& table, const Options& options,
                                  std::vector<std::string>* warnings) {
  std::error_code error;
  // This overload reports through `error` instead of throwing, and returns the largest uintmax_t
  // on failure, so the length must not be used before the check.
  const std::uintmax_t length = std::filesystem::file_size(settings.path, error);
  if (error) return Error{"cannot read: " + error.message()};
  // Frames are chosen from the number of whole ones that fit the file's length, so a cut-off last
  // frame cannot be picked.
  Result<FrameRange> frames = ChooseFrames(
      options.frames, WholeFrames(settings.layout, settings.width, settings.height, length));
  if (!frames) return frames.error();
  // Comes after the choice of frames, so a refused choice returns its error without this warning
  // beside it.
  if (std::optional<std::string> partial =
          PartialFrameWarning(settings.layout, settings.width, settings.height, length))
    warnings->push_back(std::move(*partial));
  Region region{0, 0, settings.width, settings.height};
  if (!options.region.empty()) region = ParseRegion(options.region).value();
  Result<TemporalStatistics> stats =
      MeasureTemporal(settings, frames.value(), table, region,
                      {.inputDepth = !options.statsIn16Bits, .black = options.black}, warnings);
  if (!stats) return stats.error();
  return options.json ? commands::TemporalStatisticsJson(DisplayName(name), stats.value()) + "\n"
                      : FormatTemporalText(DisplayName(name), stats.value());
}

}  // namespace

int RunStats(const Options& options, std::FILE* out, std::FILE* err) {
  commands::RunInputs inputs;
  if (std::optional<OptionError> refused = commands::ReadInputs(options, inputs)) {
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(refused->message).c_str());
    return kUsage;
  }
  // An empty list is not a failure: the message goes to `err`, but the exit status is 0.
  if (inputs.paths.empty()) {
    std::fprintf(err, "mirelva-cli: no files to convert\n");
    return kAllDone;
  }
  for (const std::string& note : inputs.notes)
    std::fprintf(err, "mirelva-cli: warning: %s\n", DisplayName(note).c_str());
  const RawSettings& settings = inputs.settings;
  const GammaTable& table = inputs.table;
  const std::vector<std::string>& paths = inputs.paths;
  bool failed = false;
  // Kept across files, not reset for each one, so the empty line also separates the last block of
  // one file from the first of the next.
  bool first = true;
  // The statistics of a file's frames, each named with its frame's tag.
  std::vector<std::string> blocks;
  const PathStep measureFrame = [&](const std::string& name, const RawSettings& frame,
                                    std::string* warning) -> Status {
    Result<std::string> text = frame.cfa == CfaPattern::kTile || options.statsPositions
                                   ? MeasurePlane(name, frame, table, options, warning)
                                   : Measure(name, frame, table, options, warning);
    if (!text) return text.error();
    // A step can return only a Status, so the text leaves through `blocks`, which the lambda holds
    // by reference.
    blocks.push_back(std::move(text.value()));
    return Ok();
  };
  // NamingFrames wraps the step from inside, so measureFrame gets the tagged name to print while
  // the frame's settings still say what to read.
  const PathStep measure = EachFrame(NamingFrames(measureFrame), options.frames);
  // The frames of a file taken together are one block, and its warnings
  // those of the frames read.
  const PathStep measureTogether = [&](const std::string& path, const RawSettings& file,
                                       std::string* warning) -> Status {
    std::vector<std::string> warnings;
    Result<std::string> text = MeasureFrames(path, file, table, options, &warnings);
    // A step has a single warning string, so the list is joined: "a" and "b" become "a; b". This
    // is done before the error check so that warnings survive a failed measurement.
    for (const std::string& w : warnings)
      *warning += (warning->empty() ? "" : "; ") + w;
    if (!text) return text.error();
    blocks.push_back(std::move(text.value()));
    return Ok();
  };
  for (const std::string& path : paths) {
    // A copy for each file, so setting the path leaves the shared settings as they were read.
    RawSettings file = settings;
    file.path = path;
    std::string warning;
    blocks.clear();
    const Status measured =
        options.temporal ? measureTogether(path, file, &warning) : measure(path, file, &warning);
    // Printed before the outcome is looked at, so a file that fails still shows what was noticed
    // on the way.
    if (!warning.empty())
      std::fprintf(err, "mirelva-cli: warning: %s: %s\n", DisplayName(path).c_str(),
                   DisplayName(warning).c_str());
    if (!measured) {
      std::fprintf(err, "mirelva-cli: %s: %s\n", DisplayName(path).c_str(),
                   DisplayName(measured.error().message).c_str());
      failed = true;
      // Skips the printing below, so blocks of frames measured before the failure are dropped as
      // well.
      continue;
    }
    for (const std::string& text : blocks) {
      // Text blocks are set apart by an empty line; JSON stays one object a line.
      if (!first && !options.json) std::fputc('\n', out);
      std::fputs(text.c_str(), out);
      first = false;
    }
  }
  std::fflush(out);
  return failed ? kSomeFailed : kAllDone;
}

}  // namespace mirelva::cli
