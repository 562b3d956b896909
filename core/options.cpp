/*
 * Turns the text given for each option into a filled RunOptions, driven by one table of rows that
 * help, keywords and refusals are also drawn from. The table is built once and then only read.
 * ApplyOptions takes the given options in order: ValueProblem reads the text into an OptionValue
 * by the row's kind, choices or `parse`, and the row's `set` stores that value. The setters check
 * nothing themselves, so they may run only after ValueProblem has found no problem. What depends
 * on several options waits for CheckTogether, after the last one is stored.
 */
#include "core/options.h"

#include <algorithm>
#include <array>
#include <bit>

#include "core/amount_text.h"
#include "core/number_text.h"
#include "core/option_checks.h"
#include "core/pattern.h"
#include "core/region.h"

namespace mirelva {
namespace {

using V = const OptionValue&;

// Lookups by name and by command both scan this array, and its order is the order in which
// CommandNames lists the commands. A new command needs the array's size raised, a row here and its
// name in the message of UnknownCommand, which is written out by hand.
constexpr std::array<CommandName, 9> kCommands = {{
    {Command::kBmp, "bmp", "colour preview, FILE.bmp beside each input"},
    {Command::kSplit, "split", "channel images FILE_R.bmp, FILE_Gr.bmp, FILE_Gb.bmp, FILE_B.bmp"},
    {Command::kRaw, "raw", "re-encoded raw file beside each input, named as the dialog names it"},
    {Command::kVa, "va", "sharpness report: one line \"FILE FIGURE\" per input"},
    {Command::kDng, "dng",
     "DNG of the capture as recorded, FILE.dng beside each input, for raw developers"},
    {Command::kStats, "stats",
     "per-channel statistics of the processed samples, on standard output"},
    {Command::kGuess, "guess",
     "the likeliest layouts of each input, read from its bytes:\n"
     "\"FILE<TAB>SCORE<TAB>OPTIONS<TAB>LEVELS<TAB>ORDER\" per candidate, best\n"
     "first; the layout options given are taken as known"},
    {Command::kStack, "stack",
     "per-photosite mean (or median, or clipped mean) of the chosen frames of\n"
     "every input, as a 32-bit float TIFF (--out), and their deviation (--std);\n"
     "the inputs are read with the layout options of every command (--width,\n"
     "--height, --depth, --packing, --msb, --endian, --header, --stride)"},
    {Command::kEmva, "emva",
     "sensor characterisation from the one DESCRIPTOR given, or from --dark and\n"
     "--bright images with their --exposure times: gain, noise,\n"
     "saturation, linearity, dark current, non-uniformity and defects per\n"
     "colour channel (--json, --report FILE.html); the descriptor's n line\n"
     "gives the width, height and depth, raw images take the other layout options;\n"
     "defects: hot when the dark mean lies over 6 robust deviations above the\n"
     "channel's median, dead below half its median response, noisy over 3 times\n"
     "its median temporal deviation in the dark"},
}};

// Sets of one command each, so that a row can join them with | and take one out with & ~:
// `kDecoding & ~kDng` is every decoding command but dng.
constexpr CommandSet kBmp = CommandBit(Command::kBmp);
constexpr CommandSet kVa = CommandBit(Command::kVa);
constexpr CommandSet kDng = CommandBit(Command::kDng);
constexpr CommandSet kStats = CommandBit(Command::kStats);
constexpr CommandSet kGuess = CommandBit(Command::kGuess);
constexpr CommandSet kStack = CommandBit(Command::kStack);
constexpr CommandSet kEmva = CommandBit(Command::kEmva);
// The two commands whose outputs --format applies to. The raw command also writes a file beside
// its input but has its own --out-depth, so rows that mean it too add its bit.
constexpr CommandSet kImages = kBmp | CommandBit(Command::kSplit);

// A value left empty, as "--width "$W"" passes it when W is unset, would
// otherwise read as an absent option and quietly run with the default.
constexpr char kEmpty[] = "the value is empty";

// The value of each choice is the depth itself, so the setter only casts it. Any other text, "9"
// or "08" included, matches no spelling and is refused.
constexpr std::array<OptionChoice, 5> kDepthChoices = {
    {{"8", 8}, {"10", 10}, {"12", 12}, {"14", 14}, {"16", 16}}};
// Each choice carries its enumerator as a number, and the setter casts that number back. A
// spelling and its enumerator therefore have to stay paired here; nothing further on checks them
// against each other.
constexpr std::array<OptionChoice, 4> kPackingChoices = {
    {{"aligned", static_cast<int>(Packing::kAligned)},
     {"packed", static_cast<int>(Packing::kPacked)},
     {"mipi", static_cast<int>(Packing::kMipi)},
     {"word", static_cast<int>(Packing::kWord)}}};
constexpr std::array<OptionChoice, 2> kEndianChoices = {
    {{"little", static_cast<int>(ByteOrder::kLittle)}, {"big", static_cast<int>(ByteOrder::kBig)}}};
// The orders by name in either case, or by their code as the dialog numbers them.
constexpr std::array<OptionChoice, 12> kCfaChoices = {{
    {"rggb", 1},
    {"grbg", 2},
    {"gbrg", 3},
    {"bggr", 4},
    {"RGGB", 1, false},
    {"GRBG", 2, false},
    {"GBRG", 3, false},
    {"BGGR", 4, false},
    {"1", 1, false},
    {"2", 2, false},
    {"3", 3, false},
    {"4", 4, false},
}};
constexpr std::array<OptionChoice, 3> kOutDepthChoices = {{{"8", 8}, {"12", 12}, {"16", 16}}};
constexpr std::array<OptionChoice, 3> kFormatChoices = {
    {{"bmp", static_cast<int>(ImageFormat::kBmp)},
     {"png", static_cast<int>(ImageFormat::kPng)},
     {"tiff", static_cast<int>(ImageFormat::kTiff)}}};
constexpr std::array<OptionChoice, 4> kDemosaicChoices = {
    {{"cells", static_cast<int>(Demosaic::kCells)},
     {"bilinear", static_cast<int>(Demosaic::kBilinear)},
     {"mhc", static_cast<int>(Demosaic::kMhc)},
     {"binned", static_cast<int>(Demosaic::kBinned)}}};
// The setter of --units asks only whether the number is 1, so "16bit" has to keep that value.
constexpr std::array<OptionChoice, 2> kUnitsChoices = {{{"dn", 0}, {"16bit", 1}}};
// The value is the number of windows per side. ReadWindow accepts window numbers below 16, the
// larger of these grids, so a larger grid here needs that bound raised with it.
constexpr std::array<OptionChoice, 2> kGridChoices = {{{"8", 8}, {"16", 16}}};
// Below every threshold a number can give.
constexpr std::int64_t kAutoThreshold = -1;
// ValueProblem tries these words before it reads a number, so "auto" gives -1 without meeting the
// row's range. A typed -1 is no such word and fails the range, so the two cannot be confused. The
// row's `get` takes the spelling from the first entry.
constexpr std::array<OptionChoice, 1> kThresholdChoices = {{{"auto", kAutoThreshold}}};
constexpr std::array<OptionChoice, 3> kMethodChoices = {
    {{"mean", static_cast<int>(StackMethod::kMean)},
     {"median", static_cast<int>(StackMethod::kMedian)},
     {"clipped", static_cast<int>(StackMethod::kClipped)}}};

// 'text', as refusals quote a value.
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted.append(text);
  quoted += '\'';
  return quoted;
}

// "GX,GY". Which numbers name a window depends on the grid, so they are
// checked once every option is known; one that is none reads as -1.
std::string ReadWindow(std::string_view text, OptionValue& value) {
  // Exactly one comma is allowed: "3" and "1,2,3" are both refused here, while "3,x" has the right
  // form and passes on to the numbers.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos)
    return Quoted(text) + " is not GX,GY";
  for (std::string_view part : {text.substr(0, comma), text.substr(comma + 1)}) {
    const std::optional<std::int64_t> number = ParseWhole(part);
    // Two numbers are pushed whatever the parts hold, because the setter reads both without
    // looking at the count. The bound is the larger grid's: "8,3" is kept as 8 and 3, and
    // CheckWindows later refuses it if the grid turns out to be 8, whichever of --window and
    // --grid came first. A -1 is refused there too, from the text as typed.
    value.numbers.push_back(number && *number >= 0 && *number < 16 ? *number : -1);
  }
  return {};
}

// A pattern beyond the choices: "mono", a Quad Bayer order, or typed rows.
// A 2x2 Bayer order typed as rows is that order's code. Any other name is
// refused with the choices, as a misspelt Bayer order most often is.
std::string ReadCfa(std::string_view text, OptionValue& value) {
  // Reached only when no spelling in kCfaChoices matched, since ValueProblem tries the choices
  // first. "rggb", "RGGB" and "1" therefore never come here.
  bool named = false;
  for (const NamedPattern& p : NamedPatterns())
    named |= p.name == text;
  // This decides only which refusal a wrong text gets. A text that is neither a known name nor
  // written as a tile gets the list of names; one written as a tile but wrong inside gets
  // ParsePattern's own message further down.
  if (!named && !WrittenAsTile(text)) {
    std::string names;
    // Only the shown spellings are listed, so the message offers rggb, grbg, gbrg and bggr without
    // repeating the capitals and the codes 1 to 4.
    for (const OptionChoice& choice : kCfaChoices)
      if (choice.shown) names += (names.empty() ? "" : ", ") + std::string(choice.spelling);
    return Quoted(text) + " is not one of " + names;
  }
  Result<Pattern> pattern = ParsePattern(text);
  if (!pattern) return pattern.error().message;
  const CfaOrder* order = BayerOrderOf(pattern.value());
  // The number means the same as in kCfaChoices, a CfaPattern code, so the setter need not know
  // which way the value was read. Any pattern that is not one of the Bayer orders becomes kTile,
  // and its rows travel in `text`.
  value.number = static_cast<std::int64_t>(order ? order->code : CfaPattern::kTile);
  // The typed form is stored and not the text as given, so a name such as "mono" reaches the
  // setter as rows. The setter parses it once more and takes the result without a test, so what is
  // stored here must be something ParsePattern accepts.
  value.text = TypedForm(pattern.value());
  return {};
}

// The help's list of named patterns, each in its typed form.
std::string NamedPatternHelp() {
  // The sentence is put together from pieces: every named pattern adds a comma after itself, so
  // that the closing "or rows of" continues the list. With no such pattern the opening text's own
  // comma serves.
  std::string text =
      "colour filter pattern of the top-left tile: a Bayer order (1-4 also accepted),";
  for (const NamedPattern& p : NamedPatterns())
    if (!BayerOrderOf(p.pattern)) text += " " + p.name + " (" + TypedForm(p.pattern) + "),";
  return text +
         " or rows of R, G, B, I (infrared), W (clear) joined by / up to 8x8, as "
         "BGRG/GIGI/RGBG/GIGI";
}

// The named patterns beside the Bayer orders, which are the shown choices.
std::vector<std::string> OfferedPatterns() {
  // Built from NamedPatterns as the help is, so a pattern added there is offered and described
  // without a change here.
  std::vector<std::string> names;
  for (const NamedPattern& p : NamedPatterns())
    if (!BayerOrderOf(p.pattern)) names.push_back(p.name);
  return names;
}

// The region is parsed only to refuse a malformed one early. What is kept is the text, and the
// setter stores it as it stands, so whoever needs the numbers parses it again.
std::string ReadRegion(std::string_view text, OptionValue& value) {
  if (Result<Region> region = ParseRegion(text); !region) return region.error().message;
  value.text = text;
  return {};
}

std::string ReadFrames(std::string_view text, OptionValue& value) {
  Result<FrameChoice> chosen = ParseFrames(text);
  if (!chosen) return chosen.error().message;
  // The setter of --frames reads these by position: first, last, then 1 for all frames or 0. The
  // order here and the indexes there have to change together.
  value.numbers = {static_cast<std::int64_t>(chosen.value().first),
                   static_cast<std::int64_t>(chosen.value().last), chosen.value().all ? 1 : 0};
  return {};
}

// A problem found here is what lets the setter of --exposure parse the same text again and take
// the value without a test. The two must go on using the same parser, or a text could pass here
// and fail there.
std::string ReadTime(std::string_view text, OptionValue& value) {
  if (Result<double> time = ParseTimeNs(text); !time) return time.error().message;
  value.text = text;
  return {};
}

// Works as ReadTime does, with ParseAmount as the parser shared with the setter of --photons. The
// text is carried along because OptionValue's `numbers` are whole and the amount is a double.
std::string ReadPhotons(std::string_view text, OptionValue& value) {
  if (Result<double> count = ParseAmount(text); !count) return count.error().message;
  value.text = text;
  return {};
}

std::string Number(std::int64_t value) {
  return std::to_string(value);
}

// Builds every row of the table. The order counts: lookups take the first match, and "dark"
// appears twice, first as the master dark and later as emva's dark images. Designated initialisers
// have to follow the member order of OptionRow, and a member left out keeps its default. When
// CheckCommandTakes refuses an option, it lists the row's `commands`, so those should name the
// commands the option has an effect on, even where `accepts` lets others pass it.
std::vector<OptionRow> MakeOptions() {
  using namespace setting;
  using K = OptionKind;
  // One starting gain serves all three channels, joined as "G,G,G" in the gains row, the same form
  // in which the option is typed.
  const std::string gain = Number(kGain.start);
  // The text is made at run time and is static so that it lives as long as the table. As a plain
  // local it would be destroyed on return, and a row that views its help instead of owning it
  // would be left dangling.
  static const std::string cfaHelp = NamedPatternHelp();
  return {
      {.name = "width",
       .valueName = "N",
       .min = kMinGeometry,
       .max = kWidth.max,
       .start = Number(kWidth.start),
       .help = std::string_view(kWidth.help),
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             // The cast loses nothing as long as the row's range fits the field, since
             // ValueProblem has already held the number to `min` and `max`. The same goes for the
             // other whole-number setters.
             o.width = static_cast<unsigned>(v.number);
             // Records that the width was given. The value alone can't show that, as typing the
             // default leaves the same number as typing nothing. The guess command takes the
             // layout options given as known, so each layout setter has to raise its own flag.
             o.known.width = true;
           },
       .get = [](const RunOptions& o) { return Number(o.width); },
       .label = "Width"},
      {.name = "height",
       .valueName = "N",
       .min = kMinGeometry,
       .max = kHeight.max,
       .start = Number(kHeight.start),
       .help = kHeight.help,
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             o.height = static_cast<unsigned>(v.number);
             o.known.height = true;
           },
       .get = [](const RunOptions& o) { return Number(o.height); },
       .label = "Height"},
      {.name = "depth",
       .kind = K::kChoice,
       .choices = kDepthChoices,
       .start = Number(BitsOf(kStartDepth)),
       .help = "input sample depth",
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             o.layout.depth = static_cast<unsigned>(v.number);
             o.known.depth = true;
           },
       .get = [](const RunOptions& o) { return Number(o.layout.depth); },
       .label = "Depth"},
      {.name = "packing",
       .kind = K::kChoice,
       .choices = kPackingChoices,
       .start = "aligned",
       .help = "how the samples lie in the file; see Layouts below",
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             // Writes the same field as --packed. Options are stored in the order given, so the
             // later one would win, but CheckLayoutOptions refuses --packed beside a --packing of
             // another name.
             o.layout.packing = static_cast<Packing>(v.number);
             o.known.packing = true;
           },
       .get = [](const RunOptions& o) { return std::string(NameOf(o.layout.packing)); },
       .label = "Packing"},
      {.name = "packed",
       .kind = K::kFlag,
       .help = "the same as --packing packed",
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V) {
             // A flag carries no choice to read, so the packing is written here directly. It
             // raises the same `known` flag as --packing does, so the two spellings count alike.
             o.layout.packing = Packing::kPacked;
             o.known.packing = true;
           }},
      {.name = "msb",
       .kind = K::kFlag,
       .start = "off",
       .help = "word only: the sample is the word's top bits, not its low bits",
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V) {
             // The flag can only switch this on; no option text switches it off again. Whether it
             // fits the packing isn't asked here, because --packing may come later:
             // CheckLayoutOptions looks at both.
             o.layout.msb = true;
             o.known.msb = true;
           },
       .get = [](const RunOptions& o) { return std::string(o.layout.msb ? "1" : ""); },
       .label = "Samples in the top bits (word)"},
      {.name = "endian",
       .kind = K::kChoice,
       .choices = kEndianChoices,
       .start = "little",
       .help = "byte order of 16-bit words: word, or depth 16 in any packing",
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             o.layout.endian = static_cast<ByteOrder>(v.number);
             o.known.endian = true;
           },
       .get =
           [](const RunOptions& o) {
             return std::string(o.layout.endian == ByteOrder::kBig ? "big" : "little");
           },
       .label = "Byte order"},
      {.name = "header",
       .valueName = "N",
       .min = kHeader.min,
       .max = kHeader.max,
       .start = Number(kHeader.start),
       .help = kHeader.help,
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             o.layout.header = static_cast<std::uint64_t>(v.number);
             o.known.header = true;
           },
       .get =
           [](const RunOptions& o) { return Number(static_cast<std::int64_t>(o.layout.header)); },
       .label = "Header bytes"},
      {.name = "stride",
       .valueName = "N",
       .min = kStride.min,
       .max = kStride.max,
       .start = Number(kStride.start),
       .help = kStride.help,
       .commands = kDecoding | kGuess,
       .accepts = kEveryCommand,
       .set =
           [](RunOptions& o, V v) {
             o.layout.stride = static_cast<std::uint64_t>(v.number);
             o.known.stride = true;
           },
       .get =
           [](const RunOptions& o) { return Number(static_cast<std::int64_t>(o.layout.stride)); },
       .label = "Row stride"},
      {.name = "cfa",
       .kind = K::kChoice,
       .choices = kCfaChoices,
       .start = std::string(FindCfaOrder(kStartCfa)->name),
       .help = cfaHelp,
       // A stack's flat is normalised channel by channel; guess takes the
       // pattern as a fact.
       .commands = kReading | kGuess,
       .parse = ReadCfa,
       .set =
           [](RunOptions& o, V v) {
             // For a choice out of kCfaChoices `text` is empty and the number says it all: "GRBG"
             // arrives as 2.
             o.cfa = static_cast<CfaPattern>(v.number);
             o.known.cfa = true;
             // Only ReadCfa yields kTile, and it fills `text` with rows it has already parsed, so
             // the result has a value. Without the test, a plain Bayer order would have its empty
             // text parsed. A Bayer order leaves `tile` as it was, so `tile` has to be read
             // together with `cfa`.
             if (o.cfa == CfaPattern::kTile) o.tile = ParsePattern(v.text).value();
           },
       .get = [](const RunOptions& o) { return PatternName(PatternOf(o.cfa, o.tile)); },
       .label = "Colour filter",
       .offered = OfferedPatterns},
      {.name = "gains",
       .kind = K::kList,
       .valueName = "R,G,B",
       .min = kGain.min,
       .max = kGain.max,
       .count = 3,
       .start = gain + "," + gain + "," + gain,
       .help = kGain.help,
       .commands = kDecoding,
       .set =
           [](RunOptions& o, V v) {
             // Three numbers are certain to be there: ValueProblem refuses a list whose length
             // differs from the row's `count`, which is 3. That count and this loop belong
             // together.
             for (int c = 0; c < 3; ++c)
               o.gains[c] = static_cast<unsigned>(v.numbers[c]);
           },
       .get =
           [](const RunOptions& o) {
             // Gives the gains in the form the option itself reads, so the text shown can be given
             // back as a value.
             return Number(o.gains[0]) + "," + Number(o.gains[1]) + "," + Number(o.gains[2]);
           },
       .label = "Gains R,G,B"},
      {.name = "ob",
       .valueName = "N",
       .min = kOffset.min,
       .max = kOffset.max,
       .start = Number(kOffset.start),
       .help = kOffset.help,
       .commands = kDecoding & ~kDng,
       .accepts = kDecoding & ~kDng,
       // A DNG keeps the samples as recorded; the developer that opens it
       // applies the black level and the white balance itself.
       .refusal = "does not apply to dng: a DNG keeps the recorded samples; give the "
                  "zero-light level with --black",
       .set = [](RunOptions& o, V v) { o.ob = static_cast<int>(v.number); },
       .get = [](const RunOptions& o) { return Number(o.ob); },
       .label = "Offset"},
      {.name = "curve",
       .kind = K::kPath,
       .valueName = "FILE.amp",
       .start = "none",
       .help = "tone curve to apply",
       .commands = kDecoding & ~kDng,
       .refusal = "does not apply to dng: a DNG keeps the recorded samples; the tone "
                  "curve is the raw developer's choice",
       .set = [](RunOptions& o, V v) { o.curveFile = v.text; },
       .get = [](const RunOptions& o) { return o.curveFile; },
       .label = "Curve"},
      {.name = "dark",
       .kind = K::kPath,
       .valueName = "FILE",
       .start = "none",
       .help = "master dark subtracted from every photosite before gains, offset and curve: a "
               "32-bit float TIFF in DN as stack writes it, or a raw capture in the same layout",
       .commands = kReading & ~kEmva,
       .set = [](RunOptions& o, V v) { o.darkFile = v.text; },
       .get = [](const RunOptions& o) { return o.darkFile; },
       .label = "Master dark"},
      {.name = "flat",
       .kind = K::kPath,
       .valueName = "FILE",
       .start = "none",
       .help = "master flat, its own dark taken off, that every photosite is divided by once "
               "normalised to the mean of its colour channel (--cfa), after the dark: a float "
               "TIFF or a raw capture as for --dark",
       .commands = kReading & ~kEmva,
       .set = [](RunOptions& o, V v) { o.flatFile = v.text; },
       .get = [](const RunOptions& o) { return o.flatFile; },
       .label = "Master flat"},
      {.name = "any-bytes",
       .kind = K::kFlag,
       .start = "off: such a file fails",
       .help = "read a file that starts as a JPEG, PNG, GIF, BMP, TIFF or DNG image as samples "
               "all the same",
       .commands = kDecoding,
       .accepts = kReading,
       .set = [](RunOptions& o, V) { o.anyBytes = true; }},
      {.name = "out-depth",
       .kind = K::kChoice,
       .choices = kOutDepthChoices,
       .start = Number(kStartOutputDepth),
       .help = "depth of re-encoded files",
       .commands = CommandBit(Command::kRaw),
       .accepts = kDecoding,
       .set = [](RunOptions& o, V v) { o.outDepth = static_cast<unsigned>(v.number); }},
      {.name = "format",
       .kind = K::kChoice,
       .choices = kFormatChoices,
       .start = "bmp",
       .help = "file format of bmp and split outputs",
       .commands = kImages,
       .set = [](RunOptions& o, V v) { o.format = static_cast<ImageFormat>(v.number); }},
      {.name = "demosaic",
       .kind = K::kChoice,
       .choices = kDemosaicChoices,
       .start = "cells",
       .help = "colour of bmp outputs: each 2x2 cell (or tile) one colour, or every "
               "photosite interpolated, bilinear (every pattern) or gradient-corrected "
               "(2x2 Bayer), or a Quad Bayer pattern's 2x2 blocks binned to a Bayer "
               "mosaic of half the size and gradient-corrected",
       .commands = kBmp,
       .set = [](RunOptions& o, V v) { o.demosaic = static_cast<Demosaic>(v.number); }},
      {.name = "keep-width",
       .kind = K::kFlag,
       .help = "write the input's own width (an odd one rounded up to whole 2x2 cells) "
               "instead of rows widened to a multiple of 32 samples",
       .commands = kImages | CommandBit(Command::kRaw),
       .set = [](RunOptions& o, V) { o.keepWidth = true; }},
      {.name = "black",
       .valueName = "N",
       .min = kBlack.min,
       .max = kBlack.max,
       .start = Number(kBlack.start),
       .unit = "in sample units",
       .help = "zero-light level, which a DNG records and stats subtracts,",
       .commands = kDng | kStats,
       .refusal = "is for the dng command and for stats, which subtracts it",
       .set = [](RunOptions& o, V v) { o.black = static_cast<std::uint32_t>(v.number); }},
      {.name = "white",
       .valueName = "N",
       .min = kWhite.min,
       .max = kWhite.max,
       .start = "2^depth - 1",
       .unit = "in sample units",
       .help = "saturation level, which a DNG records and from which stats counts a sample "
               "clipped,",
       .commands = kDng | kStats,
       .refusal = "is for the dng command and for stats, which counts the samples at or above "
                  "it as clipped",
       .set = [](RunOptions& o, V v) { o.white = static_cast<std::uint32_t>(v.number); }},
      {.name = "list",
       .kind = K::kPath,
       .valueName = "FILE",
       .help = "read further input paths from FILE, one per line (\"-\" for standard input)",
       .commands = kDecoding,
       .accepts = kReading,
       .keyword = false,
       .set = [](RunOptions& o, V v) { o.listFile = v.text; }},
      {.name = "jobs",
       .shortName = 'j',
       .valueName = "N",
       .min = 1,
       .max = 1024,
       .start = "the cores this process may use",
       .help = "convert up to N files at once; outputs and messages are the same whatever N",
       .commands = kConversions,
       .accepts = kDecoding,
       .keyword = false,
       .set = [](RunOptions& o, V v) { o.jobs = static_cast<int>(v.number); }},
      {.name = "out-dir",
       .kind = K::kPath,
       .valueName = "DIR",
       .help = "write outputs into DIR (created if missing), named from each input's file "
               "name, instead of beside the input; the va report too",
       .commands = kConversions,
       .accepts = kDecoding,
       .folder = true,
       .set = [](RunOptions& o, V v) { o.outDir = v.text; }},
      {.name = "quiet",
       .shortName = 'q',
       .kind = K::kFlag,
       .help = "no progress output",
       .commands = kDecoding,
       .accepts = kReading,
       .keyword = false,
       .set = [](RunOptions& o, V) { o.quiet = true; }},
      {.name = "help",
       .shortName = 'h',
       .kind = K::kFlag,
       .help = "this help; with a command, that command's",
       .commands = kEveryCommand,
       .keyword = false},
      {.name = "version",
       .kind = K::kFlag,
       .help = "the version",
       .commands = kEveryCommand,
       .keyword = false},
      {.name = "top",
       .valueName = "N",
       .min = 1,
       .max = 100,
       .start = "5",
       .help = "candidates per file",
       .commands = kGuess,
       .keyword = false,
       .set = [](RunOptions& o, V v) { o.top = static_cast<unsigned>(v.number); }},
      {.name = "same-layout",
       .kind = K::kFlag,
       .help = "the files are of one sensor mode: one ranking from the evidence of them all",
       .commands = kGuess,
       .keyword = false,
       .set = [](RunOptions& o, V) { o.sameLayout = true; }},
      {.name = "json",
       .kind = K::kFlag,
       .help = "one JSON object per file (guess), per line (stats) or of every channel (emva) "
               "instead of text",
       .commands = kStats | kGuess | kEmva,
       .accepts = kEveryCommand,
       .keyword = false,
       .set = [](RunOptions& o, V) { o.json = true; }},
      {.name = "grid",
       .kind = K::kChoice,
       .choices = kGridChoices,
       .start = Number(kStartGrid),
       .help = "windows per side",
       .commands = kVa,
       .accepts = kDecoding,
       .set = [](RunOptions& o, V v) { o.gridSize = static_cast<int>(v.number); }},
      {.name = "window",
       .kind = K::kText,
       .valueName = "GX,GY",
       .help = "select window GX (column, from the left) GY (row, from the top); repeatable",
       .commands = kVa,
       .accepts = kDecoding,
       .repeatable = true,
       .keywordName = "windows",
       .parse = ReadWindow,
       .set =
           [](RunOptions& o, V v) {
             // Appends, so every --window adds one more. A pair may still hold -1 or a number
             // beyond the grid at this point; CheckWindows refuses it before ApplyOptions reports
             // success.
             o.windows.emplace_back(static_cast<int>(v.numbers[0]), static_cast<int>(v.numbers[1]));
           }},
      {.name = "all-windows",
       .kind = K::kFlag,
       .help = "select every window of the grid (one of --window and --all-windows is required)",
       .commands = kVa,
       .accepts = kDecoding,
       .set = [](RunOptions& o, V) { o.allWindows = true; }},
      {.name = "threshold",
       .valueName = "N",
       .min = kThreshold.min,
       .max = kThreshold.max,
       .choices = kThresholdChoices,
       .start = Number(kThreshold.start),
       .help = kThreshold.help,
       .commands = kVa,
       .accepts = kDecoding,
       .set =
           [](RunOptions& o, V v) {
             // Set on every use and not only for "auto", so that a number given after "auto" turns
             // it off again.
             o.autoThreshold = v.number == kAutoThreshold;
             // The marker -1 must not reach the unsigned field, where it would become 4294967295.
             // With "auto" the threshold keeps whatever it held before.
             if (!o.autoThreshold) o.threshold = static_cast<std::uint32_t>(v.number);
           },
       .get =
           [](const RunOptions& o) {
             // The word has to be given here: while `autoThreshold` is set, `threshold` holds only
             // an older or starting number that isn't in use.
             return o.autoThreshold ? std::string(kThresholdChoices[0].spelling)
                                    : Number(o.threshold);
           },
       .label = "Focus threshold"},
      {.name = "report",
       .kind = K::kPath,
       .valueName = "PATH",
       .start = "va: va.out in the current directory; emva: none",
       .help = "report file: va's figures, or emva's self-contained HTML report of figures and "
               "plots, written only when the characterisation succeeds",
       .commands = kVa | kEmva,
       .accepts = kDecoding | kEmva,
       .set =
           [](RunOptions& o, V v) {
             o.reportFile = v.text;
             // Without --report, va writes a default file and emva writes none. The flag tells a
             // report that was asked for from the starting value of `reportFile`.
             o.reportGiven = true;
           }},
      {.name = "units",
       .kind = K::kChoice,
       .choices = kUnitsChoices,
       .start = "dn",
       .help = "values in DN at the input's depth, or as the processed 16-bit values",
       .commands = kStats,
       .accepts = kDecoding,
       .set = [](RunOptions& o, V v) { o.statsIn16Bits = v.number == 1; }},
      {.name = "positions",
       .kind = K::kFlag,
       .help = "also each position of the pattern's tile, row-major: the means that show an "
               "unknown pattern",
       .commands = kStats,
       .accepts = kDecoding,
       .keyword = false,
       .set = [](RunOptions& o, V) { o.statsPositions = true; }},
      {.name = "temporal",
       .kind = K::kFlag,
       .help = "statistics of the chosen frames of each file together, per channel: the mean, "
               "the temporal noise (root mean per-photosite variance), the spatial noise of "
               "the mean frame and its row and column parts",
       .commands = kStats,
       .accepts = kDecoding,
       .keyword = false,
       .set = [](RunOptions& o, V) { o.temporal = true; }},
      {.name = "region",
       .kind = K::kText,
       .valueName = "X,Y,W,H",
       .start = "the whole image",
       .help = "photosites from column X, row Y, W wide and H high",
       .commands = kStats,
       .accepts = kDecoding,
       .parse = ReadRegion,
       .set = [](RunOptions& o, V v) { o.region = v.text; }},
      {.name = "frames",
       .kind = K::kText,
       .valueName = "WHICH",
       .start = "0",
       .help = "frames of each file to read: K (from 0), A-B or all; but for frame 0 alone, "
               "the outputs of frame K of a file of several carry _fK in their names",
       .commands = kReading,
       .parse = ReadFrames,
       .set =
           [](RunOptions& o, V v) {
             // Takes the three numbers in the order in which ReadFrames stored them.
             o.frames = {.first = static_cast<std::uint64_t>(v.numbers[0]),
                         .last = static_cast<std::uint64_t>(v.numbers[1]),
                         .all = v.numbers[2] != 0};
           },
       .get = [](const RunOptions& o) { return FramesText(o.frames); },
       .label = "Frames"},
      {.name = "frame-gap",
       .valueName = "N",
       .min = 0,
       .max = kMaxFrameGap,
       .start = "0",
       .help = "bytes between one frame and the next",
       .commands = kReading,
       .set = [](RunOptions& o, V v) { o.layout.frameGap = static_cast<std::uint64_t>(v.number); },
       .get =
           [](const RunOptions& o) { return Number(static_cast<std::int64_t>(o.layout.frameGap)); },
       .label = "Frame gap"},
      {.name = "out",
       .kind = K::kPath,
       .valueName = "FILE.tif",
       .help = "the stack's per-photosite value, one 32-bit float sample per photosite in DN at "
               "the input's depth (required)",
       .commands = kStack,
       .keyword = false,
       .set = [](RunOptions& o, V v) { o.stackOut = v.text; }},
      {.name = "std",
       .kind = K::kPath,
       .valueName = "FILE.tif",
       .start = "none",
       .help = "also the per-photosite temporal standard deviation (over N-1), the same way",
       .commands = kStack,
       .keyword = false,
       .set = [](RunOptions& o, V v) { o.stackStd = v.text; }},
      {.name = "method",
       .kind = K::kChoice,
       .choices = kMethodChoices,
       .start = "mean",
       .help = "the stack's value: the mean; the median, which holds every chosen frame's "
               "samples of a band of rows at once; or the mean of the samples within 3 "
               "deviations of it",
       .commands = kStack,
       .set = [](RunOptions& o, V v) { o.stackMethod = static_cast<StackMethod>(v.number); }},
      // A characterisation without a descriptor; a master dark or flat would
      // take away what it measures, so emva's --dark is its dark images.
      {.name = "dark",
       .kind = K::kPath,
       .valueName = "FILE...",
       .help = "the dark images, without a descriptor: raw captures in the layout given, each "
               "of the chosen --frames, or grey PNG or TIFF files; images of one exposure time "
               "form a series (two: a pair, more: a stack)",
       .commands = kEmva,
       .repeatable = true,
       .several = true,
       .scoped = true,
       .set = [](RunOptions& o, V v) { o.darkImages.push_back(v.text); }},
      {.name = "bright",
       .kind = K::kPath,
       .valueName = "FILE...",
       .help = "the bright images, as --dark; a series is of one exposure time and photon count",
       .commands = kEmva,
       .repeatable = true,
       .several = true,
       .scoped = true,
       .set = [](RunOptions& o, V v) { o.brightImages.push_back(v.text); }},
      {.name = "exposure",
       .kind = K::kText,
       .valueName = "TIME...",
       .help = "exposure time of each --dark then each --bright file, or of each image (frame): "
               "a number with its unit, s, ms, us or ns (ns when none)",
       .commands = kEmva,
       .repeatable = true,
       .several = true,
       .scoped = true,
       .parse = ReadTime,
       .set = [](RunOptions& o, V v) { o.exposuresNs.push_back(ParseTimeNs(v.text).value()); }},
      {.name = "photons",
       .kind = K::kText,
       .valueName = "N...",
       .start = "none: the figures that need photons (QE, responsivity, u_p_*) are null",
       .help = "mean photons per photosite of each --bright file or image, when the irradiance "
               "was measured",
       .commands = kEmva,
       .repeatable = true,
       .several = true,
       .scoped = true,
       .parse = ReadPhotons,
       .set = [](RunOptions& o, V v) { o.photons.push_back(ParseAmount(v.text).value()); }},
  };
}

}  // namespace

// The span views an array that lasts as long as the program, so callers may keep it and the names
// in it.
std::span<const CommandName> CommandNames() {
  return kCommands;
}

// Compares whole names in exact case, so "BMP" and "st" find nothing.
std::optional<Command> FindCommand(std::string_view name) {
  for (const CommandName& c : kCommands)
    if (c.name == name) return c.command;
  return std::nullopt;
}

// The fault's option name is left empty, because the refused word stands for no option. The names
// in the message are literal text and don't follow kCommands by themselves.
OptionError UnknownCommand(std::string_view name) {
  return {"", std::string(name),
          "unknown command '" + std::string(name) +
              "' (expected bmp, split, raw, va, dng, stats, guess, stack or emva)"};
}

// The "?" comes back only for a value without a row in kCommands, so callers always get printable
// text.
std::string_view NameOf(Command command) {
  for (const CommandName& c : kCommands)
    if (c.command == command) return c.name;
  return "?";
}

// The rows are built at the first call and never change afterwards, so pointers to them, such as
// GivenOption's `row`, stay valid until the program ends. A local static is initialised once even
// when several threads call at the same time, and isn't tied to the order in which globals of
// different files are set up.
std::span<const OptionRow> OptionTable() {
  static const std::vector<OptionRow> rows = MakeOptions();
  return rows;
}

// Takes the first row of that name in the rows passed in. In the whole table "dark" is thus the
// master dark; a caller that wants emva's dark images has to pass rows that leave the first one
// out.
const OptionRow* FindOption(std::span<const OptionRow> rows, std::string_view name) {
  for (const OptionRow& row : rows)
    if (row.name == name) return &row;
  return nullptr;
}

const OptionRow* FindShortOption(std::span<const OptionRow> rows, char shortName) {
  // A row without a short name holds 0 there. Without the test for 0, a search for that character
  // would return the first such row instead of nothing.
  for (const OptionRow& row : rows)
    if (shortName != 0 && row.shortName == shortName) return &row;
  return nullptr;
}

// A name of its own wins, as "windows" does for --window. Otherwise the dashes become underscores:
// "out-depth" gives "out_depth".
std::string KeywordOf(const OptionRow& row) {
  if (!row.keywordName.empty()) return std::string(row.keywordName);
  std::string keyword(row.name);
  std::replace(keyword.begin(), keyword.end(), '-', '_');
  return keyword;
}

// Goes by the spelling alone, so a row marked `keyword = false`, such as jobs, is found as well.
// Callers that leave such rows out have to look at the mark themselves.
const OptionRow* FindKeyword(std::span<const OptionRow> rows, std::string_view keyword) {
  for (const OptionRow& row : rows)
    if (KeywordOf(row) == keyword) return &row;
  return nullptr;
}

// Prefers a row meant for the command, which matters where two rows share a keyword: "dark" for
// emva passes over the master dark, whose `commands` leave emva out, and finds the dark images.
const OptionRow* FindKeyword(std::span<const OptionRow> rows, std::string_view keyword,
                             Command command) {
  for (const OptionRow& row : rows)
    if (KeywordOf(row) == keyword && (row.commands & CommandBit(command))) return &row;
  // With no row for this command, the first of that keyword still comes back. The caller can then
  // say that the option belongs to other commands instead of calling it unknown.
  return FindKeyword(rows, keyword);
}

std::string LongName(const OptionRow& row) {
  return "--" + std::string(row.name);
}

// Joins the spellings marked as shown; those hidden are still accepted as values. With "|" the cfa
// row gives "rggb|grbg|gbrg|bggr" out of its twelve choices. A row without choices gives an empty
// text.
std::string ShownChoices(const OptionRow& row, std::string_view separator) {
  std::string text;
  for (const OptionChoice& choice : row.choices) {
    if (!choice.shown) continue;
    if (!text.empty()) text += separator;
    text += choice.spelling;
  }
  return text;
}

// Reads `text` by the row's kind into `value` and returns what is wrong with it, or an empty
// string when nothing is. After a refusal `value` may be partly filled, as when the second number
// of a list is bad, and must not go to a setter. The message leaves out the option's name, which
// ApplyOptions puts in front.
std::string ValueProblem(const OptionRow& row, std::string_view text, OptionValue& value) {
  // The readers append to `numbers`, so anything left from an earlier call would shift the
  // positions the setters read.
  value = {};
  // Flags have to be settled before the test for an empty text, since they take no value and would
  // fail it. Whatever text comes with a flag is ignored here.
  if (row.kind == OptionKind::kFlag) {
    value.number = 1;
    return {};
  }
  // Holds for every other kind, paths included, so a row's `parse` is never handed an empty text.
  if (text.empty()) return kEmpty;
  switch (row.kind) {
    case OptionKind::kWhole: {
      // Words come before numbers and skip the range, which lets a word stand for a value outside
      // it, as "auto" does for --threshold. For rows without choices the loop does nothing.
      for (const OptionChoice& choice : row.choices) {
        if (choice.spelling != text) continue;
        value.number = choice.value;
        return {};
      }
      const std::optional<std::int64_t> number = ParseWhole(text);
      // Both ends of the range are allowed. ParseWhole takes the whole text or nothing, so "12x"
      // and " 5" are refused and not read as 12 and 5.
      if (!number || *number < row.min || *number > row.max)
        return NotWholeNumber(text, row.min, row.max) +
               (row.choices.empty() ? "" : " or " + ShownChoices(row, ", "));
      value.number = *number;
      return {};
    }
    case OptionKind::kChoice:
      // Spellings have to match exactly, which is why a row that accepts two cases lists both.
      for (const OptionChoice& choice : row.choices) {
        if (choice.spelling != text) continue;
        value.number = choice.value;
        return {};
      }
      // A second chance for texts beyond the list, which the cfa row uses for named patterns and
      // typed rows. It comes after the choices, so `parse` can't change what a listed spelling
      // means.
      if (row.parse) return row.parse(text, value);
      return Quoted(text) + " is not one of " + ShownChoices(row, ", ");
    case OptionKind::kList: {
      std::vector<std::string_view> parts;
      // Cuts at every comma and keeps empty parts, so n commas give n + 1 parts. "1,2," becomes
      // "1", "2" and an empty third part: the count fits a list of three, and ParseWhole then
      // refuses the empty one.
      for (std::size_t at = 0;;) {
        const std::size_t comma = text.find(',', at);
        // At the last part `comma` is npos, and the huge length that results is cut by substr to
        // the end of the text.
        parts.push_back(text.substr(at, comma - at));
        if (comma == std::string_view::npos) break;
        at = comma + 1;
      }
      // The count is checked before any number is read, because the setter indexes the numbers by
      // position.
      if (parts.size() != row.count) return Quoted(text) + " is not " + std::string(row.valueName);
      for (std::string_view part : parts) {
        const std::optional<std::int64_t> number = ParseWhole(part);
        // The range applies to each number alone, and the message quotes only the part that
        // failed, not the whole list.
        if (!number || *number < row.min || *number > row.max)
          return NotWholeNumber(part, row.min, row.max);
        value.numbers.push_back(*number);
      }
      return {};
    }
    case OptionKind::kPath:
      // Any text that isn't empty is taken as a path. Whether the file exists is not looked at
      // here.
      value.text = text;
      return {};
    case OptionKind::kText:
      // Called without a test, so a row of kind kText must come with a `parse`, unlike a kChoice
      // row, where it may be left out.
      return row.parse(text, value);
    case OptionKind::kFlag:
      // Flags have returned before the switch; the case is here so that every kind is named.
      break;
  }
  return {};
}

std::string NotWholeNumber(std::string_view text, std::int64_t min, std::int64_t max) {
  // Both bounds are part of the range. CheckWindows passes the grid's size less one, so for a grid
  // of 8 the text reads "'8' is not a whole number in 0..7".
  return Quoted(text) + " is not a whole number in " + Number(min) + ".." + Number(max);
}

// Stores the options in the order given and stops at the first bad value. Where an option is
// repeated, a setter that assigns keeps the last value, while one that appends, as for --window or
// --bright, keeps them all. After a refusal `options` holds what was stored up to then, so a
// caller should not run with it.
std::optional<OptionError> ApplyOptions(RunOptions& options, std::span<const GivenOption> given) {
  for (const GivenOption& g : given) {
    OptionValue value;
    // The fault names the option without dashes in its first field and with them in the message:
    // --top 0 gives "top", "0" and "--top: '0' is not a whole number in 1..100".
    if (std::string problem = ValueProblem(*g.row, g.text, value); !problem.empty())
      return OptionError{std::string(g.row->name), g.text, LongName(*g.row) + ": " + problem};
    // The help and version rows have no setter. They leave no value behind, only their name in
    // `given`.
    if (g.row->set) g.row->set(options, value);
    // One entry per use, in order, so a repeated option appears here more than once.
    options.given.emplace_back(g.row->name);
  }
  // Has to follow the loop: a window can be judged only once the grid is known, and a stride only
  // once the width is, and either may come last. It gets `given` too, so that a refusal can quote
  // the text as typed.
  return CheckTogether(options, given);
}

}  // namespace mirelva
