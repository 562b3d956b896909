/*
 * Turns the command line into the settings the window opens with, and builds the version and help
 * texts. The parser's result is repacked into the viewer's own struct without further checks. The
 * option lines of the help come from the options table, so a change there reaches the help by
 * itself, while the text around them is typed by hand.
 */
#include "viewer/viewer_arguments.h"

#include "args/arguments.h"
#include "core/option_help.h"

namespace mirelva::viewer {

ViewerArguments ParseViewerArguments(const std::vector<std::string>& args) {
  args::Parsed parsed = args::ParseViewerLine(args);
  ViewerArguments result;
  // The kind is carried over by its number, so the parser's kinds must keep the order kRun, kHelp,
  // kVersion, kUsageError; the cast compiles just the same after a reorder.
  result.kind = static_cast<ViewerArguments::Kind>(parsed.kind);
  result.options = std::move(parsed.options);
  result.error = std::move(parsed.error.message);
  return result;
}

const char kViewerVersion[] = "mirelva-view " MIRELVA_VERSION "\n";

std::string ViewerHelp() {
  // The settings the window's panel shows.
  std::string options;
  // A row without a label has no field in the panel, so the help leaves it out.
  for (const OptionRow& row : OptionTable())
    if (!row.label.empty()) options += OptionHelpLine(row);
  // The table's lines go between two raw strings: the first ends with a line break, so the first
  // option starts on a line of its own.
  return R"(Usage: mirelva-view [OPTIONS] [FILE...]

Shows headerless Bayer raw captures, one sample per photosite, in a window:
the image as the colour preview paints it, demosaiced, one channel alone or
as the raw mosaic, with the sample under the cursor, histograms, statistics
of a region and the sharpness of each grid window. The image is drawn again
on every change of the settings. Page Down and Page Up go to the next and
previous FILE.

Options (the same names, ranges and defaults as mirelva-cli):
)" + options +
         R"(  -h, --help, --version

The threshold is the focus map's, as the sharpness report of mirelva-cli va
takes it.

In the window:
  wheel, + and -       zoom in and out by steps of two, up to 32x, around the cursor
  0, 1                 fit the image to the window; one photosite per screen pixel
  drag                 move the image
  Shift+drag           statistics of a rectangle of photosites
  Ctrl+C               copy the readout of the photosite under the cursor
  Page Down, Page Up   next and previous file
  , and .              previous and next frame of a file of several frames
  Home, End            its first and last frame
At 8x and more a grid shows the photosite and cell edges. The Frames box
jumps to a frame and shows the difference of the frame shown and another
frame of the file or of another file, amplified, blue below zero and red
above; with a region drawn, the region panel gives the difference's
statistics and, for a file of several frames, the temporal noise of the
region over all of them.

Examples:
  A 12-bit GRBG capture:
    mirelva-view --width 4056 --height 3040 --depth 12 --cfa grbg scene.raw
  Every capture of a folder, 10-bit packed, with a black level of 64 taken off:
    mirelva-view --depth 10 --packed --ob -64 captures/*.raw
)";
}

}  // namespace mirelva::viewer
