#include "viewer/viewer_arguments.h"

#include "cli/cli_settings.h"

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
  RawSettings settings = ReadSettings(cli::OptionSource(options));
  settings.path = path;
  return settings;
}

cli::Options OptionsOf(const RawSettings& settings) {
  cli::Options options;
  options.width = settings.width;
  options.height = settings.height;
  if (FindInputDepth(settings.inputDepth)) options.depth = settings.inputDepth;
  options.packed = settings.packed != 0;
  if (FindCfaOrder(settings.cfa)) options.cfa = settings.cfa;
  options.gains = {settings.gainR, settings.gainG, settings.gainB};
  // The offset is added modulo 65536; as an option it reads best as the
  // smaller of its two spellings.
  options.ob = settings.obOffset > 32767 ? int{settings.obOffset} - 65536 : settings.obOffset;
  return options;
}

const char kViewerVersion[] = "mirelva-view 1.0.0.1\n";

const char kViewerHelp[] = R"(Usage: mirelva-view [OPTIONS] [FILE...]

Shows headerless Bayer raw captures, one sample per photosite, in a window:
the image as the colour preview paints it, demosaiced, one channel alone or
as the raw mosaic, with the sample under the cursor, histograms, statistics
of a region and the sharpness of each grid window. The image is drawn again
on every change of the settings. Page Down and Page Up go to the next and
previous FILE.

Options (the same names, ranges and defaults as mirelva-cli):
  --width N            samples per row (2528)
  --height N           rows (1896)
  --depth 8|10|12|16   input sample depth (16)
  --packed             packed stream layout instead of 32-bit-aligned rows
  --cfa rggb|grbg|gbrg|bggr   Bayer order of the top-left 2x2 block (rggb); 1-4 also accepted
  --gains R,G,B        colour gains, 256 = 1.0 (256,256,256)
  --ob N               black-level offset added modulo 65536; negative lowers (0)
  --curve FILE.amp     tone curve to apply (none)
  -h, --help, --version

Ranges: width 0..65504, height 0..65535, gains 0..65535, ob -65535..65535.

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

}  // namespace mirelva::viewer
