#include "viewer/viewer_arguments.h"

#include <algorithm>

#include "cli/cli_settings.h"
#include "core/setting_limits.h"

namespace mirelva::viewer {
namespace {

// The parser wants a command and at least one file. Every argument is checked
// as the colour preview command would check it, and a last file, always
// present and always dropped, lets the window start without any.
constexpr char kCommand[] = "bmp";
constexpr char kPlaceholder[] = "placeholder.raw";

}  // namespace

ViewerArguments ParseViewerArguments(const std::vector<std::string>& args) {
  ViewerArguments parsed;
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      parsed.kind = ViewerArguments::Kind::kHelp;
      return parsed;
    }
    if (arg == "--version") {
      parsed.kind = ViewerArguments::Kind::kVersion;
      return parsed;
    }
  }
  std::vector<const char*> argv = {"mirelva-view", kCommand};
  bool separated = false;
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
    separated |= arg == "--";
  }
  if (!separated) argv.push_back("--");
  argv.push_back(kPlaceholder);
  cli::Parsed cli = cli::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  if (cli.kind != cli::Parsed::Kind::kRun) {
    parsed.kind = ViewerArguments::Kind::kUsageError;
    parsed.error = cli.error;
    return parsed;
  }
  parsed.options = std::move(cli.options);
  parsed.options.files.pop_back();
  return parsed;
}

RawSettings SettingsOf(const cli::Options& options, const std::string& path) {
  RawSettings settings = cli::SettingsOf(options);
  settings.path = path;
  return settings;
}

cli::Options OptionsOf(const RawSettings& settings) {
  cli::Options options;
  options.width = settings.width;
  options.height = settings.height;
  options.layout = settings.layout;
  if (FindCfaOrder(settings.cfa)) options.cfa = settings.cfa;
  // A gain scales by its low 16 bits, which is what the option takes.
  options.gains = {DecodedGain(settings.gainR), DecodedGain(settings.gainG),
                   DecodedGain(settings.gainB)};
  options.ob = settings.obOffset;
  return options;
}

const char kViewerVersion[] = "mirelva-view " MIRELVA_VERSION "\n";

namespace {

// "  --width N            samples per row (2528)", as mirelva-cli --help
// lays it out.
std::string OptionLine(const SettingLimits& limits, std::string_view value,
                       const std::string& start) {
  std::string line = "  " + std::string(limits.option) + " " + std::string(value);
  line.resize(std::max<std::size_t>(line.size() + 1, 23), ' ');
  return line + std::string(limits.help) + " (" + start + ")\n";
}

std::string Range(const SettingLimits& limits) {
  return std::to_string(limits.min) + ".." + std::to_string(limits.max);
}

}  // namespace

std::string ViewerHelp() {
  using namespace setting;
  const std::string gain = std::to_string(kGain.start);
  return R"(Usage: mirelva-view [OPTIONS] [FILE...]

Shows headerless Bayer raw captures, one sample per photosite, in a window:
the image as the colour preview paints it, demosaiced, one channel alone or
as the raw mosaic, with the sample under the cursor, histograms, statistics
of a region and the sharpness of each grid window. The image is drawn again
on every change of the settings. Page Down and Page Up go to the next and
previous FILE.

Options (the same names, ranges and defaults as mirelva-cli):
)" + OptionLine(kWidth, "N", std::to_string(kWidth.start)) +
         OptionLine(kHeight, "N", std::to_string(kHeight.start)) +
         R"(  --depth 8|10|12|14|16   input sample depth (16)
  --packing aligned|packed|mipi|word   how the samples lie in the file (aligned)
  --packed             the same as --packing packed
  --msb                word packing: the sample is in the word's top bits
  --endian little|big  byte order of 16-bit words (little)
)" + OptionLine(kHeader, "N", "0") +
         OptionLine(kStride, "N", "0") +
         R"(  --cfa rggb|grbg|gbrg|bggr   Bayer order of the top-left 2x2 block (rggb); 1-4 also accepted
)" + OptionLine(kGain, "R,G,B", gain + "," + gain + "," + gain) +
         OptionLine(kOffset, "N", std::to_string(kOffset.start)) +
         R"(  --curve FILE.amp     tone curve to apply (none)
)" + OptionLine(kThreshold, "N", std::to_string(kThreshold.start)) +
         R"(  -h, --help, --version

Ranges: width )" +
         Range(kWidth) + ", height " + Range(kHeight) + ", gains " + Range(kGain) + ", ob " +
         Range(kOffset) + ", threshold " + Range(kThreshold) + R"(.
The threshold is the focus map's, as the sharpness report of mirelva-cli va
takes it.

In the window:
  wheel, + and -       zoom in and out by steps of two, up to 32x, around the cursor
  0, 1                 fit the image to the window; one photosite per screen pixel
  drag                 move the image
  Shift+drag           statistics of a rectangle of photosites
  Ctrl+C               copy the readout of the photosite under the cursor
  Page Down, Page Up   next and previous file
At 8x and more a grid shows the photosite and cell edges.

Examples:
  A 12-bit GRBG capture:
    mirelva-view --width 4056 --height 3040 --depth 12 --cfa grbg scene.raw
  Every capture of a folder, 10-bit packed, with a black level of 64 taken off:
    mirelva-view --depth 10 --packed --ob -64 captures/*.raw
)";
}

}  // namespace mirelva::viewer
