/*
 * Builds the version and help texts. HelpText gives the whole manual: fixed prose around lists
 * made from the command and option tables, with options split into a main section and sections for
 * five commands. CommandHelpText gives one command and the options it takes. Both print rows
 * through OptionHelpLine, so an option reads the same in either.
 */
#include "cli/command_line.h"

#include <string>

#include "core/option_help.h"

namespace mirelva::cli {

// MIRELVA_VERSION must be a string literal, since the compiler joins it to its neighbours. A const
// array at namespace scope is private to its file unless declared extern first, which the header
// does.
const char kVersionText[] = "mirelva-cli " MIRELVA_VERSION "\n";

namespace {

// The commands whose options the help lists first; the sharpness report's,
// the statistics' and the layout guess's own follow under their names.
constexpr CommandSet kMain = kConversions & ~CommandBit(Command::kVa);

bool IsMain(const OptionRow& row) {
  // One main command is enough: an option shared by a conversion and stats is listed here, not
  // under stats.
  return (row.commands & kMain) != 0;
}

// The command is a template argument so that each instance is a plain function, which OptionLines
// can take as a pointer.
template <Command command>
bool IsOwn(const OptionRow& row) {
  // An option that several commands outside the main set share appears in the section of each.
  return !IsMain(row) && (row.commands & CommandBit(command));
}

// Keeps the table's order and puts nothing between rows, so each help line must bring its own
// newline.
std::string OptionLines(std::span<const OptionRow> rows, bool (*shown)(const OptionRow&)) {
  std::string lines;
  for (const OptionRow& row : rows)
    if (shown(row)) lines += OptionHelpLine(row);
  return lines;
}

std::string CommandLines() {
  std::string lines;
  for (const CommandName& c : CommandNames()) {
    std::string line = "  " + std::string(c.name);
    // Pads the name to column 10, where summaries start: "  bmp" gains five spaces. resize also
    // cuts, so a name over eight characters would lose its end, and one of exactly eight would
    // touch its summary.
    line.resize(10, ' ');
    // A newline in a summary is followed by ten spaces, so the next line starts under the first.
    for (const char ch : c.summary)
      line += ch == '\n' ? std::string("\n          ") : std::string(1, ch);
    lines += line + "\n";
  }
  // help has no row in the command table, so its line is written out, already padded to the same
  // column 10.
  return lines +
         "  help    this text; help COMMAND, COMMAND --help or -h: that command's options\n";
}

}  // namespace

// Each section walks all the rows again with its own filter. An option whose commands are neither
// main nor among the five sections shows only in its command's own help, so such a command needs a
// section added here.
std::string HelpText(std::span<const OptionRow> rows) {
  // In a raw string each space and line end prints as typed, and a closing parenthesis directly
  // followed by a double quote would end it. The byte examples can be checked by hand. RAW10: E4
  // is 11 10 01 00 in binary, so sample 1 has low bits 01 and gives 0x34 << 8 | 1 << 6 = 0x3440.
  // RAW14: C1 0F FC is 0xFC0FC1, whose lowest six bits are 1, so sample 0 is (1 << 6 | 1) << 2 =
  // 0x0104. Stride: 4056 RAW10 samples take 4056 / 4 * 5 = 5070 bytes, padded to 5120.
  return R"(Usage: mirelva-cli COMMAND [OPTIONS] FILE...

Converts headerless Bayer raw captures, one sample per photosite, in a batch.
Every FILE is decoded with the same settings, in the order given, and its
outputs are written beside it. Paths are used as given: relative paths stay
relative, and a file named twice is converted twice.

Commands:
)" + CommandLines() +
         "\nOptions (defaults are the dialog's start-up values):\n" + OptionLines(rows, IsMain) +
         "\nLayout guess options (guess):\n" + OptionLines(rows, IsOwn<Command::kGuess>) +
         "\nSharpness report options (va):\n" + OptionLines(rows, IsOwn<Command::kVa>) +
         "\nStatistics options (stats):\n" + OptionLines(rows, IsOwn<Command::kStats>) +
         "\nStack options (stack):\n" + OptionLines(rows, IsOwn<Command::kStack>) +
         "\nCharacterisation options (emva):\n" + OptionLines(rows, IsOwn<Command::kEmva>) + R"(
The offset is in units of the 16-bit plane the samples are scaled to: for
10-bit data with black level 64, --ob -4096 (64 << 6). Results below 0 read
as 0 and above 65535 as 65535.
A width that is not a multiple of 32 is widened with zero samples, and an odd
height loses its last row: outputs show the widened, even size.

Layouts (bytes in hex; value = the sample moved up to bit 15, as every
output sees it):
  aligned  an LSB-first bit stream, each row padded to whole 32-bit words;
           --depth 12: 21 43 65 -> 0x3210, 0x6540
  packed   the same stream with no padding between rows
  mipi     CSI-2 RAW groups, row by row; a row ends with one whole group,
           its missing samples ignored. RAW8: a byte per sample, RAW16: a word
  RAW10    (mipi, --depth 10) four samples' bits 9..2, then a byte of their
           low bits, sample 0 lowest: 12 34 56 78 E4 -> 0x1200, 0x3440, 0x5680, 0x78C0
  RAW12    (mipi, --depth 12) two samples' bits 11..4, then a byte of their
           low bits: AB CD 21 -> 0xAB10, 0xCD20
  RAW14    (mipi, --depth 14) four samples' bits 13..6, then their low bits in
           a 24-bit little-endian field:
           01 02 03 04 C1 0F FC -> 0x0104, 0x02FC, 0x0300, 0x04FC
  word     each sample in a 16-bit word, its low bits (the others ignored):
           --depth 12: 34 F2 -> 0x2340; with --msb its top bits: 34 F2 -> 0xF230
  big      (--endian big) 16-bit words high byte first; --depth 16: 12 34 -> 0x1234

A file may hold several frames one after another, each its rows and then
--frame-gap bytes; --frames chooses which are read (0, the first, unless
told); chosen otherwise, the outputs of frame K of several carry _fK in
their names:
scene_f07.raw.bmp, scene_f07_(WxH)_RGB(...)_16Bits.raw.

Row r starts at byte HEADER + r * STRIDE. Without --stride, an aligned row
takes its bytes padded to 32-bit words, a packed row goes on at the bit where
the previous one ended, and a mipi or word row takes its own bytes. A stride
smaller than the bytes of a row's samples is a usage error.

Outputs:
  bmp    24-bit BMP at full sensor resolution, each 2x2 Bayer cell one colour.
  split  four grey 24-bit BMPs at half resolution, one per Bayer channel.
  raw    headerless raw in the same Bayer order, named
         STEM_(WxH)_RGB(RRR-GGG-BBB)[_G]_NBits.raw, where STEM is FILE without
         its last four characters and _G marks a loaded curve.
  png, tiff  (--format) 16-bit PNG or TIFF instead of BMP: the processed
         values in full at the input's own width (no widening columns);
         colour images FILE.png or FILE.tiff, channel images FILE_R.png, ...
  dng    the samples as recorded at their own depth, every row kept; the
         gains become the white balance as shot and --black/--white the
         levels, so a raw developer renders it. --ob and --curve do not apply.
Existing outputs are replaced; an output is written to a temporary file
first, so a failed write never leaves a half-written file behind.

Examples:
  Colour previews of a folder of 10-bit packed GRBG captures:
    mirelva-cli bmp --width 4000 --height 3000 --depth 10 --packed --cfa grbg *.raw
  Colour previews of MIPI RAW10 frames whose rows are padded to 64 bytes:
    mirelva-cli bmp --width 4056 --height 3040 --depth 10 --packing mipi --stride 5120 *.raw
  Channel images of 12-bit samples in the top bits of big-endian words, after a 512-byte header:
    mirelva-cli split --depth 12 --packing word --msb --endian big --header 512 dump.bin
  Channel images of one 10-bit capture with a black level of 64 subtracted:
    mirelva-cli split --depth 10 --ob -4096 scene.raw
  White-balanced 8-bit copies with a tone curve, for every path listed in a file:
    mirelva-cli raw --gains 420,256,360 --curve film.amp --out-depth 8 --list captures.txt
  16-bit TIFF colour images, every photosite interpolated:
    mirelva-cli bmp --depth 12 --format tiff --demosaic mhc scene.raw
  16-bit PNG channel images, for noise and shading measurements:
    mirelva-cli split --depth 12 --format png scene.raw
  DNGs of 10-bit BGGR captures with a black level of 64, for a raw developer:
    mirelva-cli dng --depth 10 --cfa bggr --black 64 --gains 480,256,400 *.raw
  Mean, deviation and clipping of each channel in a 200 x 200 patch, as JSON:
    mirelva-cli stats --depth 12 --region 1000,800,200,200 --json scene.raw
  Mean and temporal deviation of every frame of two dumps, as float TIFFs:
    mirelva-cli stack --depth 10 --packing mipi --frames all --out mean.tif --std std.tif a.raw b.raw
  Sharpness of the four centre windows of an 8x8 grid, into focus.txt:
    mirelva-cli va --window 3,3 --window 4,3 --window 3,4 --window 4,4 --report focus.txt *.raw

Exit status:
  0  every file converted (warnings are allowed: a file shorter than its
     settings need, its missing bytes read as 0; a longer one, the rest
     not read; a curve file of fewer than 256 points, the rest read as 0)
  1  at least one file failed; each failure is named on standard error as
     "mirelva-cli: PATH: reason", and the other files are still converted
  2  usage error: nothing was read or written
An empty --list converts nothing: "no files to convert", exit status 0.
)";
}

std::string CommandHelpText(Command command, std::span<const OptionRow> rows) {
  const std::string name(NameOf(command));
  // Stays empty if the command has no row in the table. Its newlines print unindented, as the
  // summary starts at the margin here.
  std::string summary;
  for (const CommandName& c : CommandNames())
    if (c.command == command) summary = c.summary;
  // The characterisation reads one descriptor, which names its images, or
  // is given them one by one.
  const char* operands =
      command == Command::kEmva
          ? "DESCRIPTOR\n   or: mirelva-cli emva [OPTIONS] --dark FILE... --bright FILE... "
            "--exposure TIME..."
          : "FILE...";
  // The emva operands bring a second usage line; its "   or: " is seven characters, like "Usage:
  // ", so both forms line up.
  std::string text = "Usage: mirelva-cli " + name + " [OPTIONS] " + operands + "\n\n" + summary +
                     "\n\nOptions of " + name + ":\n";
  // Tests this command's bit alone, so options shared with other commands are listed too, in table
  // order and without sections.
  for (const OptionRow& row : rows)
    if (row.commands & CommandBit(command)) text += OptionHelpLine(row);
  return text + "\nmirelva-cli --help describes the layouts, the outputs and the exit status.\n";
}

}  // namespace mirelva::cli
