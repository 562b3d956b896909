/*
 * Checks that the options describe exactly one source of images, then characterises it and gathers
 * results, error and warnings in one EmvaOutcome. Faults in the options go through Refused, which
 * sets `usage`; faults met while reading or computing leave it false, so a caller can tell the two
 * apart.
 */
#include "commands/emva_run.h"

#include "analysis/emva.h"
#include "analysis/emva_files.h"

namespace mirelva::commands {
namespace {

EmvaOutcome Refused(std::string why) {
  EmvaOutcome outcome;
  outcome.error = std::move(why);
  outcome.usage = true;
  return outcome;
}

}  // namespace

EmvaOutcome CharacteriseAsAsked(const RunOptions& options) {
  const bool named = !options.darkImages.empty() || !options.brightImages.empty();
  if (named && !options.files.empty())
    return Refused("emva reads a descriptor or the --dark and --bright images, not both");
  // No file at all is refused here too, with "not 0" in the message.
  if (!named && options.files.size() != 1)
    return Refused("emva takes one descriptor file, not " + std::to_string(options.files.size()));
  if (!named && (!options.exposuresNs.empty() || !options.photons.empty()))
    return Refused(
        "--exposure and --photons go with --dark and --bright; a descriptor gives "
        "its own times and photons");

  const RawSettings settings = SettingsOf(options);
  const Pattern pattern = PatternOf(settings.cfa, settings.tile);
  EmvaOutcome outcome;
  // A Result holds a value or an error from the start; each route below either replaces this error
  // or returns early.
  Result<emva::Results> results = Error{""};
  if (named) {
    if (options.exposuresNs.empty())
      return Refused("--exposure: the exposure time of each --dark and --bright file is needed");
    const emva::ImageReading how{.raw = settings, .frames = options.frames};
    Result<std::vector<emva::ListedSeries>> series = emva::SeriesOfFiles(
        {options.darkImages, options.brightImages, options.exposuresNs, options.photons}, how,
        &outcome.warnings);
    results = series ? emva::Characterise(series.value(), how, pattern)
                     : Result<emva::Results>(series.error());
  } else {
    Result<emva::Descriptor> descriptor = emva::ReadDescriptor(options.files.front());
    // A descriptor that cannot be read counts as a fault of the data, so `usage` stays false.
    if (!descriptor) {
      outcome.error = descriptor.error().message;
      return outcome;
    }
    // Checked before Characterise, so options that disagree with the descriptor are refused before
    // that work starts.
    if (std::optional<std::string> refused = emva::Contradiction(options, descriptor.value()))
      return Refused(*refused);
    results = emva::Characterise(descriptor.value(), {.raw = settings, .frames = options.frames},
                                 pattern, &outcome.warnings);
  }
  if (results)
    outcome.results = std::move(results.value());
  else
    outcome.error = results.error().message;
  return outcome;
}

}  // namespace mirelva::commands
