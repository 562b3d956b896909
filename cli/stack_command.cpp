#include "cli/stack_command.h"

#include "cli/run.h"
#include "commands/run.h"
#include "core/display_name.h"
#include "core/stack.h"
#include "output/float_tiff.h"
#include "output/output_file.h"

namespace mirelva::cli {

int RunStack(const Options& options, std::FILE* err) {
  const auto say = [err](const std::string& line) {
    std::fprintf(err, "mirelva-cli: %s\n", DisplayName(line).c_str());
  };
  // The Python module's stack hands its arrays back instead; a command line
  // run has only the file to show for it.
  if (options.stackOut.empty()) {
    say("stack needs --out FILE.tif for its per-photosite value");
    return kUsage;
  }
  commands::RunInputs inputs;
  if (std::optional<OptionError> refused = commands::ReadInputs(options, inputs)) {
    say(refused->message);
    return kUsage;
  }
  if (inputs.paths.empty()) {
    say("no files to convert");
    return kAllDone;
  }
  const RawSettings& settings = inputs.settings;
  std::vector<std::string> warnings;
  // Every file's frames are known before any is read, so a frame that is not
  // there writes nothing.
  Result<std::vector<StackFrame>> frames =
      ChooseStackFrames(inputs.paths, settings, options.frames, &warnings);
  if (!frames) {
    say(frames.error().message);
    return kSomeFailed;
  }
  Result<StackImage> stack = StackFrames(frames.value(), settings, options.stackMethod,
                                         !options.stackStd.empty(), &warnings);
  for (const std::string& warning : warnings)
    say("warning: " + warning);
  if (!stack) {
    say(stack.error().message);
    return kSomeFailed;
  }
  const StackImage& image = stack.value();
  const auto write = [&](const std::string& name, const Buffer<float>& samples) {
    return WriteOutputFile(name, [&](ByteSink& sink) {
      return WriteFloatTiff(sink, image.width, image.height, samples.data());
    });
  };
  bool failed = false;
  if (Status written = write(options.stackOut, image.value); !written) {
    say(written.error().message);
    failed = true;
  }
  if (!options.stackStd.empty())
    if (Status written = write(options.stackStd, image.deviation); !written) {
      say(written.error().message);
      failed = true;
    }
  return failed ? kSomeFailed : kAllDone;
}

}  // namespace mirelva::cli
