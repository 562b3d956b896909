/*
 * Runs the command-line tool on small synthetic captures in temporary folders and checks its exit
 * status, its exact messages and the files it leaves. Most tests write inputs, pass arguments
 * through RunCli and then read the folder back; one calls the tool's entry point directly to see
 * its progress line. Capture, kGeometry and SameSettings describe the same 40 x 6 picture and must
 * change together, since expected sizes, names and messages are worked out from them. Exit status
 * 0 means the run went through, 1 that a row or the report failed, and 2 that the arguments were
 * refused. Many tests also count the entries of a folder, so a stray file fails them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "cli/run.h"
#include "core/batch.h"
#include "output/steps.h"
#include "tests/output/external_tools.h"
#include "tests/support/bayer_scene.h"
#include "tests/support/raw_encoder.h"
#include "tests/support/run_cli.h"

namespace mirelva {
namespace {

using testing::CliRun;
using testing::CliRunOptions;
using testing::FakeList;
using testing::FakeSettings;
using testing::ReadFile;
using testing::RunCli;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

// Options for a run whose writes fail once a file would grow past `fileSize` bytes. The limit
// belongs to the run's options, so files the test writes itself are not held to it.
CliRunOptions LimitedTo(const std::filesystem::path& cwd, rlim_t fileSize) {
  CliRunOptions options(cwd);
  options.fileSizeLimit = fileSize;
  return options;
}

// A 12-bit 40 x 6 capture: widened to 64, so outputs show the padding too.
std::vector<std::uint8_t> Capture(unsigned seed) {
  // The seed alone tells two captures apart, so tests that must not confuse two files give them
  // different seeds. The last argument has to agree with `--packed` in kGeometry.
  return testing::EncodeRaw(testing::RandomSamples(40 * 6, 12, seed), 40, 6, 12, true);
}

// Red and blue gains differ from each other and from 256, so swapped channels would show in the
// output. The offset is negative, which also makes the parser take a value that starts with a
// dash.
const std::vector<std::string> kGeometry = {"--width",    "40",       "--height", "6",    "--depth",
                                            "12",         "--packed", "--cfa",    "gbrg", "--gains",
                                            "300,256,64", "--ob",     "-16"};

// Puts the geometry between `head` and `tail`. `head` starts with the command and may already name
// files, so many tests also need the tool to accept options after file names.
std::vector<std::string> Args(std::initializer_list<std::string> head,
                              std::initializer_list<std::string> tail = {}) {
  std::vector<std::string> args(head);
  args.insert(args.end(), kGeometry.begin(), kGeometry.end());
  args.insert(args.end(), tail);
  return args;
}

// The same settings as kGeometry, as a typed value.
FakeSettings SameSettings() {
  // The green gain is not set here: kGeometry passes 256 for it, so the comparison with the batch
  // holds only while that is also the default of FakeSettings.
  FakeSettings source;
  source.SetGeometry(40, 6, InputDepth::k12, true, CfaPattern::kGbrg);
  source.values.gainR = 300;
  source.values.gainB = 64;
  source.values.obOffset = -16;
  return source;
}

// One command line paired with the batch step that should match it. `outputs` has to be the full
// list, because the test also counts the files in the folder. `step` takes the gamma table for the
// sake of the raw command; the others ignore it.
struct CommandCase {
  const char* name;
  std::vector<std::string> command;  // the command and its own options
  std::vector<std::string> outputs;  // names beside "in.raw"
  std::function<FileStep(const GammaTable&)> step;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case;
// without it the message would show the bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.name;
}

class EachCommand : public ::testing::TestWithParam<CommandCase> {};

// The command line writes byte for byte what the batch writes with the same
// settings, whichever front end drives it.
TEST_P(EachCommand, WritesWhatTheBatchWrites) {
  const CommandCase& c = GetParam();
  // Two folders let both sides use the same input name, and so the same output names, without one
  // overwriting the other.
  TempDir viaCli, viaBatch;
  WriteFile(viaCli / "in.raw", Capture(1));
  WriteFile(viaBatch / "in.raw", Capture(1));

  // The input goes between the command's own options and the geometry, so options on both sides of
  // a file name must count.
  std::vector<std::string> args = c.command;
  args.push_back("in.raw");
  args.insert(args.end(), kGeometry.begin(), kGeometry.end());
  const CliRun run = RunCli(args, CliRunOptions(viaCli.path()));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  // The step is built from a reference to the table that RunBatch also receives, so both have to
  // be given this one object and it has to outlive the batch.
  FakeSettings source = SameSettings();
  GammaTable table;
  const auto outcomes =
      RunBatch(FakeList({(viaBatch / "in.raw").string()}), source, table, c.step(table));
  ASSERT_EQ(outcomes[0].state, RowState::kDone);
  for (const std::string& name : c.outputs) {
    ASSERT_TRUE(fs::exists(viaCli / name)) << name;
    EXPECT_EQ(ReadFile(viaCli / name), ReadFile(viaBatch / name)) << name;
  }
  // The input plus the listed outputs: a leftover temporary file or an extra image fails here even
  // when all the expected files match.
  EXPECT_EQ(std::distance(fs::directory_iterator(viaCli.path()), {}), 1 + c.outputs.size());
}

// The raw name carries the widened size and each gain padded to three digits, so 40 x 6 with a
// blue gain of 64 gives `64x6` and `064`. The case names become part of the test names, so they
// hold letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Commands, EachCommand,
    ::testing::Values(
        CommandCase{
            "bmp", {"bmp"}, {"in.raw.bmp"}, [](const GammaTable&) { return ColourPreviewStep(); }},
        // Naming the default format changes nothing.
        CommandCase{"bmp_format_bmp",
                    {"bmp", "--format", "bmp", "--demosaic", "cells"},
                    {"in.raw.bmp"},
                    [](const GammaTable&) { return ColourPreviewStep(); }},
        CommandCase{
            "bmp_png_mhc",
            {"bmp", "--format", "png", "--demosaic", "mhc"},
            {"in.raw.png"},
            [](const GammaTable&) { return ColourImageStep(ImageFormat::kPng, Demosaic::kMhc); }},
        CommandCase{"bmp_tiff_bilinear",
                    {"bmp", "--demosaic", "bilinear", "--format", "tiff"},
                    {"in.raw.tiff"},
                    [](const GammaTable&) {
                      // Here `--demosaic` comes before `--format`, the reverse of the PNG case, so
                      // the pair must work in either order.
                      return ColourImageStep(ImageFormat::kTiff, Demosaic::kBilinear);
                    }},
        CommandCase{"split",
                    {"split"},
                    {"in.raw_R.bmp", "in.raw_Gr.bmp", "in.raw_Gb.bmp", "in.raw_B.bmp"},
                    [](const GammaTable&) { return ChannelSplitStep(); }},
        CommandCase{"split_png",
                    {"split", "--format", "png"},
                    {"in.raw_R.png", "in.raw_Gr.png", "in.raw_Gb.png", "in.raw_B.png"},
                    [](const GammaTable&) { return ChannelImagesStep(ImageFormat::kPng); }},
        CommandCase{"raw",
                    {"raw"},
                    {"in_(64x6)_RGB(300-256-064)_16Bits.raw"},
                    [](const GammaTable& t) { return ReencodeStep(t); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The 16-bit images read back by a reader that shares no code with libpng or
// libtiff: the input's own width, and the processed cell values in full
// (with unity gains and no offset, a 12-bit sample shifted up by 4).
TEST(Cli, SixteenBitImagesHoldTheCellValuesAtTheInputsWidth) {
  TempDir dir;
  // Both sizes are odd on purpose: the 33rd column leaves half a cell at the right edge, and the
  // 7th row has no partner below it. 33 samples of 12 bits are also 396 bits, which is not a whole
  // number of bytes.
  const std::vector<std::uint16_t> samples = testing::RandomSamples(33 * 7, 12, 7);
  WriteFile(dir / "in.raw", testing::EncodeRaw(samples, 33, 7, 12, true));
  const std::vector<std::string> geometry = {"--width", "33",       "--height", "7",    "--depth",
                                             "12",      "--packed", "--cfa",    "grbg", "in.raw"};
  for (const char* format : {"png", "tiff"}) {
    // Both commands run before anything is read, so the folder holds one colour image and four
    // planes for this format.
    for (const char* command : {"bmp", "split"}) {
      std::vector<std::string> args = {command, "--format", format};
      args.insert(args.end(), geometry.begin(), geometry.end());
      const CliRun run = RunCli(args, CliRunOptions(dir.path()));
      ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // The order matters below: `read[0]` is the colour image and `read[1]` to `read[4]` are R, Gr,
    // Gb and B.
    const std::string ext = std::string(".") + format;
    const std::vector<std::string> paths = {
        (dir / ("in.raw" + ext)).string(), (dir / ("in.raw_R" + ext)).string(),
        (dir / ("in.raw_Gr" + ext)).string(), (dir / ("in.raw_Gb" + ext)).string(),
        (dir / ("in.raw_B" + ext)).string()};
    int status = -1;
    const std::vector<testing::ReadImage> read = testing::ReadImages(
        std::string(MIRELVA_PYTHON3) + " " + testing::Quoted(MIRELVA_READ_IMAGE), paths, &status);
    ASSERT_EQ(status, 0) << format;
    // GRBG: Gr at (0, 0), R at (1, 0), B at (0, 1), Gb at (1, 1) of each cell.
    // Past the input's width, the half cell reads as the widening zero.
    auto at = [&](unsigned x, unsigned y) {
      // Twelve bits move to the top of sixteen, so 0xFFF becomes 0xFFF0. Only x = 33 takes the
      // zero branch: the last cell, 16, has its right-hand samples at 2 * 16 + 1.
      return static_cast<std::uint16_t>(x < 33 ? samples[y * 33 + x] << 4 : 0);
    };
    const unsigned offsets[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};  // R, Gr, Gb, B
    for (int c = 0; c < 4; ++c) {
      const testing::ReadImage& plane = read[1 + c];
      EXPECT_EQ(plane.channels, 1u);
      ASSERT_EQ(plane.width, 17u) << format << c;  // 33 samples: 17 cells, the last half cut
      ASSERT_EQ(plane.height, 3u) << format << c;  // the odd last row is not a cell row
      for (unsigned y = 0; y < 3; ++y)
        for (unsigned x = 0; x < 17; ++x)
          ASSERT_EQ(plane.samples[y * 17 + x], at(2 * x + offsets[c][0], 2 * y + offsets[c][1]))
              << format << " channel " << c << " at " << x << "," << y;
    }
    const testing::ReadImage& colour = read[0];
    EXPECT_EQ(colour.channels, 3u);
    ASSERT_EQ(colour.width, 33u) << format;
    // Three whole cell rows give six pixel rows, so the seventh input row is missing from the
    // colour image as well.
    ASSERT_EQ(colour.height, 6u) << format;
    for (unsigned y = 0; y < 6; ++y)
      for (unsigned x = 0; x < 33; ++x) {
        // Each cell's 2 x 2 pixels: R, (Gr + Gb) / 2 rounded down, B.
        const unsigned cell = y / 2 * 17 + x / 2;
        // Pixels are three interleaved samples, while the planes hold one sample a cell, 17 to a
        // row. Pixel (5, 3) lies in cell row 1, column 2, so it is compared with plane sample 19.
        const std::uint16_t* pixel = &colour.samples[(y * 33 + x) * 3];
        // The two greens are added as `int`, so a sum above 65535 does not wrap before it is
        // halved. In the last column Gb is the widening zero, which leaves half of Gr.
        const std::uint16_t green =
            static_cast<std::uint16_t>((read[2].samples[cell] + read[3].samples[cell]) / 2);
        ASSERT_EQ(pixel[0], read[1].samples[cell]) << format << x << "," << y;
        ASSERT_EQ(pixel[1], green) << format << x << "," << y;
        ASSERT_EQ(pixel[2], read[4].samples[cell]) << format << x << "," << y;
      }
  }
}

// The DNG keeps the capture's samples, odd last row included, as dcraw reads
// them, and the levels and white balance of the options as its tags.
TEST(Cli, DngHoldsTheCapturesSamplesAndTheOptionsLevels) {
  // Both programs read the file independently of this code; where one is missing the test is
  // reported as skipped, not as passed.
  if (!testing::HaveTool("dcraw") || !testing::HaveTool("exiftool"))
    GTEST_SKIP() << "dcraw or exiftool is not installed";
  struct Case {
    std::vector<std::string> options;
    const char* black;
    const char* white;
    const char* neutral;
  };
  // Without options black is 0 and white is the largest 10-bit sample, 1023. The neutral is 256 /
  // gain for each channel, so gains of 512, 256 and 1024 give 0.5, 1 and 0.25. The strings are in
  // the form exiftool prints.
  const Case cases[] = {
      {{}, "0", "1023", "1 1 1"},
      {{"--black", "64", "--white", "1000", "--gains", "512,256,1024"}, "64", "1000", "0.5 1 0.25"},
  };
  const std::vector<std::uint16_t> samples = testing::RandomSamples(34 * 23, 10, 11);
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.raw", testing::EncodeRaw(samples, 34, 23, 10, true));
    std::vector<std::string> args = {"dng", "--width",  "34",    "--height", "23",    "--depth",
                                     "10",  "--packed", "--cfa", "bggr",     "in.raw"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = RunCli(args, CliRunOptions(dir.path()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string dng = testing::Quoted((dir / "in.raw.dng").string());

    // `-D` asks dcraw for the sensor values without demosaicing or scaling, `-4` for linear 16-bit
    // output and `-c` for standard output, so the result can be compared with the samples
    // directly.
    const testing::CommandOutput document = testing::RunCommand("dcraw -D -4 -c " + dng);
    unsigned width = 0, height = 0;
    EXPECT_EQ(testing::ParsePgm16(document.out, width, height), samples) << c.white;
    EXPECT_EQ(width, 34u);
    EXPECT_EQ(height, 23u);

    // `-validate` makes exiftool check the file's structure, and `-a` keeps repeated warnings from
    // being merged, so one search for the word finds any of them.
    const testing::CommandOutput validate =
        testing::RunCommand("exiftool -validate -warning -a " + dng);
    EXPECT_EQ(validate.out.find("Warning"), std::string::npos) << validate.out;
    // Three `-s` print bare values, one to a line in the order the tags are asked for; the string
    // compared below relies on that order.
    const std::string tags =
        testing::RunCommand("exiftool -s -s -s -BlackLevel -WhiteLevel -AsShotNeutral " + dng).out;
    EXPECT_EQ(tags, std::string(c.black) + "\n" + c.white + "\n" + c.neutral + "\n");
  }
}

TEST(Cli, DngRowsFailAndWarnAsOtherOutputsDo) {
  TempDir dir;
  WriteFile(dir / "short.raw", {1, 2, 3});
  // A folder with the output's name stops the file from being put there, which makes the write
  // fail whatever the user's permissions are.
  fs::create_directory(dir / "taken.raw.dng");
  WriteFile(dir / "taken.raw", Capture(1));
  const CliRun run = RunCli({"dng", "--width", "40", "--height", "6", "--depth", "12", "--packed",
                             "short.raw", "gone.raw", "taken.raw"},
                            CliRunOptions(dir.path()));
  // The short file only earns a warning and still gets its DNG; the missing input and the taken
  // name are what set the status to 1.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("mirelva-cli: warning: short.raw: file is short"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("mirelva-cli: gone.raw: cannot open: No such file or directory\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("mirelva-cli: taken.raw: cannot write taken.raw.dng"), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(dir / "short.raw.dng"));
  EXPECT_TRUE(fs::is_directory(dir / "taken.raw.dng"));
}

TEST(Cli, AMissingInputFailsItsRowOnlyAndNamesIt) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  WriteFile(dir / "b.raw", Capture(2));
  // The missing file stands between two good ones, so b.raw shows that the run goes on after a
  // failure. The exact comparison of the messages also shows that neither good file reported
  // anything.
  const CliRun run = RunCli(Args({"bmp", "a.raw", "gone.raw", "b.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "mirelva-cli: gone.raw: cannot open: No such file or directory\n");
  EXPECT_TRUE(fs::exists(dir / "a.raw.bmp"));
  EXPECT_TRUE(fs::exists(dir / "b.raw.bmp"));
  EXPECT_FALSE(fs::exists(dir / "gone.raw.bmp"));
}

// Every file under `dir`, by name, with its bytes; folders by name alone.
std::map<std::string, std::vector<std::uint8_t>> Tree(const fs::path& dir) {
  // Names are relative to `dir`, so the trees of two different temporary folders can be compared.
  // A folder is stored with no bytes.
  std::map<std::string, std::vector<std::uint8_t>> tree;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir))
    tree[fs::relative(entry.path(), dir).string()] =
        entry.is_directory() ? std::vector<std::uint8_t>{} : ReadFile(entry.path());
  return tree;
}

// Files converted at once write and report exactly what one at a time does:
// the same bytes, the same lines in list order, the same exit status.
TEST(Cli, JobsChangeNeitherOutputsNorMessages) {
  // The mix is meant to finish out of order when run in parallel: three rows of the same input
  // share their output names, two are missing, one is short and one has a folder in its way.
  const std::vector<std::string> rows = {"a.raw", "gone.raw",  "b.raw",
                                         "a.raw", "short.raw", "blocked.raw",
                                         "c.raw", "gone2.raw", "a.raw"};
  for (const char* command : {"bmp", "split", "raw"}) {
    SCOPED_TRACE(command);
    // Filled by the run with one job, which comes first in the list; the runs with two and four
    // jobs are compared with it. It starts empty again for every command.
    std::optional<CliRun> first;
    std::map<std::string, std::vector<std::uint8_t>> firstTree;
    for (const char* jobs : {"1", "2", "4"}) {
      SCOPED_TRACE(jobs);
      TempDir dir;
      WriteFile(dir / "a.raw", Capture(1));
      WriteFile(dir / "b.raw", Capture(2));
      WriteFile(dir / "c.raw", Capture(3));
      WriteFile(dir / "blocked.raw", Capture(4));
      WriteFile(dir / "short.raw", {1, 2, 3});
      // A folder where each command's output of "blocked.raw" goes.
      for (const char* name : {"blocked.raw.bmp", "blocked.raw_R.bmp", "blocked.raw_Gr.bmp",
                               "blocked.raw_Gb.bmp", "blocked.raw_B.bmp"})
        fs::create_directory(dir / name);
      // All three commands get `--out-depth`, and the status of 1 expected below, not 2, shows
      // that bmp and split accept it too.
      std::vector<std::string> args = Args({command, "--jobs", jobs}, {"--out-depth", "12"});
      args.insert(args.end(), rows.begin(), rows.end());
      const CliRun run = RunCli(args, CliRunOptions(dir.path()));
      if (!first) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("gone.raw: cannot open"), std::string::npos) << run.err;
        // Messages must follow the list and not the order in which rows finish: gone.raw, then
        // short.raw, then gone2.raw. The searches include the colon so that each finds the start
        // of its message.
        EXPECT_LT(run.err.find("gone.raw:"), run.err.find("short.raw:"));
        EXPECT_LT(run.err.find("short.raw:"), run.err.find("gone2.raw:"));
        first = run;
        firstTree = Tree(dir.path());
        continue;
      }
      EXPECT_EQ(run.exitCode, first->exitCode);
      EXPECT_EQ(run.err, first->err);
      // Compared inside EXPECT_TRUE, so a mismatch fails without printing the bytes of every file
      // in both trees.
      EXPECT_TRUE(Tree(dir.path()) == firstTree);
    }
  }
}

TEST(Cli, AShortInputIsConvertedWithAWarning) {
  TempDir dir;
  WriteFile(dir / "short.raw", {1, 2, 3});
  const CliRun run = RunCli(Args({"bmp", "short.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 0);
  // 40 samples of 12 bits pack into 60 bytes, and 6 rows make the 360 expected. A warning does not
  // raise the exit status.
  EXPECT_EQ(run.err,
            "mirelva-cli: warning: short.raw: file is short: expected 360 bytes, found 3; the "
            "missing bytes read as 0 (try: mirelva-cli guess short.raw)\n");
  EXPECT_TRUE(fs::exists(dir / "short.raw.bmp"));
}

TEST(Cli, OutDirTakesTheOutputsAndNoNameIsWrittenTwice) {
  TempDir dir;
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  WriteFile(dir / "one/a.raw", Capture(1));
  WriteFile(dir / "two/a.raw", Capture(2));
  WriteFile(dir / "two/b.raw", Capture(3));
  for (const char* command : {"bmp", "split", "raw"}) {
    SCOPED_TRACE(command);
    // Clears the outputs of the previous command, since the names found in the folder are counted
    // below. It also means the tool has to create both levels of `out/new`.
    fs::remove_all(dir / "out");
    const CliRun run = RunCli(
        Args({command, "--out-dir", "out/new", "one/a.raw", "two/a.raw", "two/b.raw", "one/a.raw"}),
        CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 1);
    // Only two/a.raw is refused, because a different input already claimed the name. one/a.raw is
    // listed twice without a message: writing the same input's outputs again replaces nothing of
    // another's.
    EXPECT_EQ(run.err,
              "mirelva-cli: two/a.raw: its outputs in out/new would replace those of "
              "one/a.raw\n");
    const std::set<std::string> names = testing::Listing(dir / "out/new");
    // Two inputs remain, a and b. split writes four planes for each, giving 8 files; the other
    // commands write one each, giving 2.
    EXPECT_EQ(names.size(), std::string(command) == "split" ? 8u : 2u);
    for (const std::string& name : names)
      EXPECT_TRUE(name.rfind("a", 0) == 0 || name.rfind("b", 0) == 0) << name;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "one"), {}), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "two"), {}), 2);
  }
  // The outputs are those written beside the input.
  ASSERT_EQ(
      RunCli(Args({"bmp", "--out-dir", "ref", "one/a.raw"}), CliRunOptions(dir.path())).exitCode,
      0);
  // Writes beside the input, so it has to stay after the loop, which expects folder `one` to hold
  // nothing but its input.
  ASSERT_EQ(RunCli(Args({"bmp", "one/a.raw"}), CliRunOptions(dir.path())).exitCode, 0);
  EXPECT_EQ(ReadFile(dir / "ref/a.raw.bmp"), ReadFile(dir / "one/a.raw.bmp"));

  // va names its report va.out and not after an input, and that default name follows `--out-dir`
  // as well.
  const CliRun report = RunCli(Args({"va", "--all-windows", "--out-dir", "rep", "two/b.raw"}),
                               CliRunOptions(dir.path()));
  EXPECT_EQ(report.exitCode, 0) << report.err;
  EXPECT_TRUE(fs::exists(dir / "rep/va.out"));
}

// Every command's outputs land in --out-dir and nothing beside the input;
// stats writes no file at all.
TEST(Cli, EveryCommandWritesIntoOutDir) {
  // The expected raw name shows the default gains, 256 for each channel, since this test passes
  // none.
  const struct {
    std::vector<std::string> command;
    std::set<std::string> outputs;
  } cases[] = {
      {{"bmp"}, {"a.raw.bmp"}},
      {{"bmp", "--format", "png"}, {"a.raw.png"}},
      {{"split"}, {"a.raw_R.bmp", "a.raw_Gr.bmp", "a.raw_Gb.bmp", "a.raw_B.bmp"}},
      {{"raw"}, {"a_(64x6)_RGB(256-256-256)_16Bits.raw"}},
      {{"va", "--all-windows"}, {"va.out"}},
      {{"dng"}, {"a.raw.dng"}},
      {{"stats"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command[0]);
    TempDir dir;
    fs::create_directories(dir / "in");
    WriteFile(dir / "in/a.raw", Capture(1));
    std::vector<std::string> args = c.command;
    args.insert(args.end(), {"--out-dir", "out", "in/a.raw", "--width", "40", "--height", "6",
                             "--depth", "12", "--packed", "--cfa", "gbrg"});
    const CliRun run = RunCli(args, CliRunOptions(dir.path()));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(testing::Listing(dir / "in"), std::set<std::string>{"a.raw"});
    // stats has nothing to list, and whether `out` exists at all is left open for it, so the
    // folder is read only for commands with outputs.
    if (!c.outputs.empty()) {
      EXPECT_EQ(testing::Listing(dir / "out"), c.outputs);
    }
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_TRUE(entry.path().filename() == "in" || entry.path().filename() == "out")
          << entry.path();
  }
}

// Reads four bytes, lowest first; `at + 3` must be inside the vector. The top byte is widened to
// unsigned before the shift, because a value of 0x80 or more shifted by 24 would not fit a signed
// `int`.
std::uint32_t Le32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// The pixel rows of a BMP, each without its padding, and its width.
std::pair<std::uint32_t, std::vector<std::vector<std::uint8_t>>> BmpRows(
    const std::vector<std::uint8_t>& bmp) {
  // In a BMP header the width is at byte 18, the height at 22, the bits per pixel at 28 and the
  // offset of the pixels at 10. Reading the height as unsigned takes it to be positive.
  const std::uint32_t width = Le32(bmp, 18), height = Le32(bmp, 22);
  const std::size_t pixelBytes = (bmp[28] | bmp[29] << 8) / 8;
  // BMP rows are padded to a multiple of four bytes, so a 5-byte row takes up 8.
  const std::size_t stride = (width * pixelBytes + 3) / 4 * 4;
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::size_t y = 0; y < height; ++y) {
    // Starts from the stored pixel offset, so a palette between header and pixels is skipped. Rows
    // stay in file order, which is enough for comparing two files stored the same way.
    const auto start = bmp.begin() + Le32(bmp, 10) + y * stride;
    rows.emplace_back(start, start + width * pixelBytes);
  }
  return {width, rows};
}

// The rows of `wide` cut to the length of those of `kept`.
void ExpectCropped(const std::vector<std::vector<std::uint8_t>>& kept,
                   const std::vector<std::vector<std::uint8_t>>& wide) {
  // A failed ASSERT returns from this helper only, and the calling test carries on.
  ASSERT_EQ(kept.size(), wide.size());
  for (std::size_t y = 0; y < kept.size(); ++y) {
    // Strictly shorter: an output that ignored `--keep-width` would be equally long and would
    // otherwise pass as its own prefix.
    ASSERT_LT(kept[y].size(), wide[y].size());
    EXPECT_TRUE(std::equal(kept[y].begin(), kept[y].end(), wide[y].begin())) << "row " << y;
  }
}

// The 40-sample rows are widened to 64; --keep-width writes 40, the same
// samples as the widened output cut short.
TEST(Cli, KeepWidthWritesTheInputsWidth) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  const struct {
    std::vector<std::string> command;
    std::vector<std::string> bmps;
  } cases[] = {
      {{"bmp"}, {"a.raw.bmp"}},
      {{"bmp", "--demosaic", "mhc"}, {"a.raw.bmp"}},
      {{"split"}, {"a.raw_R.bmp", "a.raw_Gr.bmp", "a.raw_Gb.bmp", "a.raw_B.bmp"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command.back());
    std::vector<std::string> args = c.command;
    args.insert(args.end(), kGeometry.begin(), kGeometry.end());
    args.push_back("a.raw");
    // The two runs differ in the output folder and `--keep-width` alone, so any other difference
    // between the files comes from that option.
    std::vector<std::string> wideArgs = args, keptArgs = args;
    wideArgs.insert(wideArgs.end(), {"--out-dir", "wide"});
    keptArgs.insert(keptArgs.end(), {"--out-dir", "kept", "--keep-width"});
    ASSERT_EQ(RunCli(wideArgs, CliRunOptions(dir.path())).exitCode, 0);
    ASSERT_EQ(RunCli(keptArgs, CliRunOptions(dir.path())).exitCode, 0);
    for (const std::string& name : c.bmps) {
      const auto [keptWidth, kept] = BmpRows(ReadFile(dir / "kept" / name));
      const auto [wideWidth, wide] = BmpRows(ReadFile(dir / "wide" / name));
      // A split plane has one sample for each two-sample cell, so 64 and 40 halve to 32 and 20.
      EXPECT_EQ(wideWidth, name == "a.raw.bmp" ? 64u : 32u);
      EXPECT_EQ(keptWidth, name == "a.raw.bmp" ? 40u : 20u);
      ExpectCropped(kept, wide);
    }
    // The next case writes files of the same name, so old ones must not be left for it to read.
    fs::remove_all(dir / "wide");
    fs::remove_all(dir / "kept");
  }

  // Raw, its rows whole samples (16) or packed (12).
  for (const char* depth : {"16", "12"}) {
    SCOPED_TRACE(depth);
    // Both raw files land beside the input without clashing, because the name carries the width:
    // 64x6 here and 40x6 with `--keep-width`.
    ASSERT_EQ(
        RunCli(Args({"raw", "--out-depth", depth, "a.raw"}), CliRunOptions(dir.path())).exitCode,
        0);
    ASSERT_EQ(RunCli(Args({"raw", "--out-depth", depth, "--keep-width", "a.raw"}),
                     CliRunOptions(dir.path()))
                  .exitCode,
              0);
    const std::string tag = std::string("_RGB(300-256-064)_") + depth + "Bits.raw";
    const std::vector<std::uint8_t> keptBytes = ReadFile(dir / ("a_(40x6)" + tag));
    const std::vector<std::uint8_t> wideBytes = ReadFile(dir / ("a_(64x6)" + tag));
    // Sizes must be in the ratio 40 to 64, which rules out row padding. At 12 bits the rows are 60
    // and 96 bytes, and 360 * 64 equals 576 * 40. Both are whole bytes, so the wide row can be cut
    // at a byte boundary.
    EXPECT_EQ(keptBytes.size() * 64, wideBytes.size() * 40);
    std::vector<std::vector<std::uint8_t>> kept, wide;
    for (std::size_t y = 0; y < 6; ++y) {
      const std::size_t keptRow = keptBytes.size() / 6, wideRow = wideBytes.size() / 6;
      kept.emplace_back(keptBytes.begin() + y * keptRow, keptBytes.begin() + (y + 1) * keptRow);
      wide.emplace_back(wideBytes.begin() + y * wideRow, wideBytes.begin() + (y + 1) * wideRow);
    }
    ExpectCropped(kept, wide);
    fs::remove(dir / ("a_(40x6)" + tag));
    fs::remove(dir / ("a_(64x6)" + tag));
  }
  EXPECT_NE(RunCli({"dng", "--keep-width", "--width", "40", "--height", "6", "a.raw"},
                   CliRunOptions(dir.path()))
                .err.find("--keep-width is for the bmp, split and raw commands"),
            std::string::npos);
}

TEST(Cli, AShortCurveIsUsedWithAWarning) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  // Ten bytes are ten curve points. The exact message below shows that the warning names the curve
  // file and is given once.
  WriteFile(dir / "c.amp", std::vector<std::uint8_t>(10, 200));
  const CliRun run = RunCli(Args({"bmp", "--curve", "c.amp", "a.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "mirelva-cli: warning: curve c.amp has 10 of 256 points; the rest read as 0\n");
  EXPECT_TRUE(fs::exists(dir / "a.raw.bmp"));
}

TEST(Cli, AnOutputNameTakenByAFolderFailsTheRow) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  fs::create_directory(dir / "a.raw.bmp");
  // A file inside the folder would be lost if the tool cleared the way for its output, so its
  // survival is checked, and the count of two shows that no temporary file stays behind.
  WriteFile(dir / "a.raw.bmp" / "keep", {7});
  const CliRun run = RunCli(Args({"bmp", "a.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("mirelva-cli: a.raw: cannot write a.raw.bmp"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFile(dir / "a.raw.bmp" / "keep"), std::vector<std::uint8_t>{7});
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

TEST(Cli, AFailedWriteLeavesTheEarlierOutputIntact) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  // The old output is shorter than the limit and unlike any real BMP, so a file cut off at 200
  // bytes or partly overwritten cannot be mistaken for it.
  const std::vector<std::uint8_t> earlier(100, 0x5A);
  WriteFile(dir / "a.raw.bmp", earlier);
  // The preview is 54 + 3 * 64 * 6 bytes; writes past 200 bytes fail.
  const CliRun run = RunCli(Args({"bmp", "a.raw"}), LimitedTo(dir.path(), 200));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot write a.raw.bmp"), std::string::npos) << run.err;
  // The new image needs 1206 bytes and fails partway, yet the old one is whole, so the output name
  // must not be touched before the new data is complete. The count below shows that the partial
  // data is gone too.
  EXPECT_EQ(ReadFile(dir / "a.raw.bmp"), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

TEST(Cli, UsageErrorsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Messages are fragments searched for in the error text. Some limits follow from other options:
  // a grid of 8 has windows 0 to 7, the largest 12-bit sample is 4095, and an 8-bit white level
  // defaults to 255, so a black of 255 is not below it. MIPI packs four 10-bit samples in 5 bytes,
  // so 5 samples need two groups, 10 bytes, and a stride of 9 is too small. Limits are tested one
  // step outside the range where possible.
  const Case cases[] = {
      {{"bmp", "--width", "65505", "a.raw"}, "--width: '65505' is not a whole number in 2..65504"},
      {{"bmp", "--height", "-1", "a.raw"}, "--height: '-1' is not a whole number in 2..65535"},
      {{"bmp", "--width", "0", "a.raw"}, "--width: '0' is not a whole number in 2..65504"},
      {{"raw", "--width", "1", "a.raw"}, "--width: '1' is not a whole number in 2..65504"},
      {{"split", "--height", "1", "a.raw"}, "--height: '1' is not a whole number in 2..65535"},
      {{"va", "--height", "0", "--all-windows", "a.raw"},
       "--height: '0' is not a whole number in 2..65535"},
      {{"bmp", "--gains", "256,70000,256", "a.raw"}, "--gains: '70000' is not a whole number"},
      {{"bmp", "--gains", "256,256", "a.raw"}, "--gains: '256,256' is not R,G,B"},
      {{"bmp", "--ob", "65536", "a.raw"}, "--ob: '65536' is not a whole number in -65535..65535"},
      {{"bmp", "--depth", "11", "a.raw"}, "--depth: '11' is not one of 8, 10, 12, 14, 16"},
      {{"bmp", "--packing", "foo", "a.raw"},
       "--packing: 'foo' is not one of aligned, packed, mipi, word"},
      {{"split", "--depth", "10", "--endian", "big", "a.raw"},
       "--endian big needs --packing word or --depth 16"},
      {{"raw", "--msb", "a.raw"}, "--msb is for --packing word only"},
      {{"va", "--width", "5", "--depth", "10", "--packing", "mipi", "--stride", "9", "a.raw"},
       "--stride 9 is smaller than the 10 bytes"},
      {{"bmp", "--header", "x1", "a.raw"}, "--header: 'x1' is not a whole number"},
      {{"raw", "--out-depth", "10", "a.raw"}, "--out-depth: '10' is not one of 8, 12, 16"},
      {{"bmp", "--cfa", "rgbg", "a.raw"}, "--cfa: 'rgbg' is not one of"},
      {{"bmp", "--width", "12abc", "a.raw"}, "--width: '12abc'"},
      {{"bmp", "--width"}, "--width"},
      {{"bmp", "--colour", "a.raw"}, "--colour"},
      {{"convert", "a.raw"}, "unknown command 'convert'"},
      {{"bmp"}, "no input files"},
      {{"va", "--grid", "8", "--window", "8,0", "a.raw"},
       "--window: '8' is not a whole number in 0..7"},
      {{"bmp", "--curve", "missing.amp", "a.raw"}, "--curve: cannot read curve file missing.amp"},
      {{"bmp", "--list", "missing.txt"}, "--list: cannot read missing.txt"},
      {{"bmp", "--format", "jpeg", "a.raw"}, "--format: 'jpeg' is not one of bmp, png, tiff"},
      {{"bmp", "--demosaic", "vng", "a.raw"},
       "--demosaic: 'vng' is not one of cells, bilinear, mhc, binned"},
      {{"raw", "--format", "png", "a.raw"}, "--format is for the bmp and split commands"},
      {{"dng", "--format", "tiff", "a.raw"}, "--format is for the bmp and split commands"},
      {{"split", "--demosaic", "mhc", "a.raw"}, "--demosaic is for the bmp command"},
      {{"bmp", "--black", "64", "a.raw"}, "--black is for the dng command"},
      {{"dng", "--ob", "-64", "a.raw"}, "--ob does not apply to dng"},
      {{"dng", "--curve", "film.amp", "a.raw"}, "--curve does not apply to dng"},
      {{"dng", "--depth", "10", "--black", "1024", "a.raw"},
       "--black: 1024 is above the largest 10-bit sample, 1023"},
      {{"dng", "--depth", "12", "--white", "4096", "a.raw"},
       "--white: 4096 is above the largest 12-bit sample, 4095"},
      {{"dng", "--black", "100", "--white", "100", "a.raw"},
       "--black 100 is not below the white level 100"},
      {{"dng", "--depth", "8", "--black", "255", "a.raw"},
       "--black 255 is not below the white level 255"},
      {{"dng", "--gains", "0,256,256", "a.raw"}, "every gain above 0"},
      {{"va", "a.raw"}, "va needs windows: --window GX,GY (repeatable) or --all-windows"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "a.raw", Capture(1));
    const CliRun run = RunCli(c.args, CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
    // The input is still the only entry: bad arguments are refused before any output, report or
    // folder is created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << c.message;
  }
}

TEST(Cli, ListedPathsFollowTheArgumentsInOrder) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  WriteFile(dir / "b.raw", Capture(2));
  // The list mixes a Windows line ending, a blank line and a missing file. The carriage return
  // must not become part of the name, and the blank line must not become a row. The unnamed stream
  // closes at the end of this statement, so the list is on disk before the run.
  std::ofstream(dir / "list.txt") << "b.raw\r\n\nmissing.raw\n";
  const CliRun fromFile = RunCli(Args({"va", "--all-windows", "a.raw", "--list", "list.txt"}),
                                 CliRunOptions(dir.path()));
  EXPECT_EQ(fromFile.exitCode, 1);
  EXPECT_EQ(fromFile.err, "mirelva-cli: missing.raw: cannot open: No such file or directory\n");
  const auto report = ReadFile(dir / "va.out");
  const std::string text(report.begin(), report.end());
  // A search with `rfind` at position 0 tests how the text starts: the file given as an argument
  // comes first in the report and the listed one after it.
  EXPECT_EQ(text.rfind("a.raw ", 0), 0u) << text;
  EXPECT_NE(text.find("\nb.raw "), std::string::npos) << text;

  // A list named `-` is read from standard input, which the second argument of CliRunOptions
  // supplies.
  const CliRun fromInput =
      RunCli(Args({"bmp", "--list", "-"}), CliRunOptions(dir.path(), "a.raw\nb.raw\n"));
  EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
  EXPECT_TRUE(fs::exists(dir / "b.raw.bmp"));
}

// With --threshold auto each line names the threshold its capture set, and
// that number given back measures the same figure.
TEST(Cli, AnAutoThresholdIsNamedOnItsLineAndReproducesTheFigure) {
  TempDir dir;
  for (unsigned seed : {1u, 2u})
    WriteFile(dir / ("s" + std::to_string(seed) + ".raw"),
              testing::EncodeRaw(testing::BayerScene(256, 256, 12, CfaPattern::kRggb, seed), 256,
                                 256, 12, false));
  const std::vector<std::string> scene = {"--width", "256", "--height",     "256",
                                          "--depth", "12",  "--all-windows"};
  // Runs va on the scene and returns the whole report. Each call writes va.out again, so the text
  // has to be read before the next call; `args` is a copy and may be extended freely.
  const auto report = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "va");
    args.insert(args.begin() + 1, scene.begin(), scene.end());
    const CliRun run = RunCli(args, CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto bytes = ReadFile(dir / "va.out");
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string automatic = report({"--threshold", "auto", "s1.raw", "s2.raw"});
  std::istringstream lines(automatic);
  std::string path, threshold;
  long long figure = 0;
  int read = 0;
  // A line is path, figure and `threshold=N`, split at white space, which works because these
  // paths contain no spaces.
  while (lines >> path >> figure >> threshold) {
    ++read;
    ASSERT_EQ(threshold.rfind("threshold=", 0), 0u) << automatic;
    // `threshold=` is 10 characters long, so the number starts at index 10.
    const std::string number = threshold.substr(10);
    EXPECT_GT(std::stoi(number), 1) << automatic;
    // With a number given, the line ends after the figure, and the report holds this one line, so
    // each run replaces the report and does not add to it.
    EXPECT_EQ(report({"--threshold", number, path}), path + " " + std::to_string(figure) + "\n");
  }
  // Without this count an empty report would skip the loop and pass.
  EXPECT_EQ(read, 2) << automatic;
}

TEST(Cli, AnEmptyListConvertsNothingAndSaysSo) {
  for (const char* command : {"bmp", "va"}) {
    SCOPED_TRACE(command);
    TempDir dir;
    // Two blank lines, one with a carriage return, count as no files at all. That is a success
    // with a message, not the usage error given when no list or file is named.
    std::ofstream(dir / "list.txt") << "\n\r\n";
    const CliRun run =
        RunCli(Args({command, "--all-windows", "--list", "list.txt"}), CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "mirelva-cli: no files to convert\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << "no report either";
  }
}

TEST(Cli, AReportThatCannotBeCreatedStopsBeforeDecoding) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  // The folder `no/such` does not exist and is not created for a report. The status is 1, as for a
  // failed run, and not 2 for bad arguments; the single message shows that a.raw produced none.
  const CliRun run = RunCli(Args({"va", "--all-windows", "--report", "no/such/va.out", "a.raw"}),
                            CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "mirelva-cli: cannot create report no/such/va.out: No such file or directory\n");
}

// `name` is the file's name on disk, so it may hold any byte except a slash or a zero. `label`
// ends up in the test's name and has to be plain letters and digits.
struct NameCase {
  const char* label;
  std::string name;
  std::string shown;  // as every message and the report show it
};

// Prints the label and not the name, so raw control characters do not reach the test log.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.label;
}

class OddNames : public ::testing::TestWithParam<NameCase> {};

// A short input gives a warning and a report line, a missing one a failed
// row: each is exactly one line, with the name's control characters escaped.
TEST_P(OddNames, EveryMessageAndReportLineStaysOneLine) {
  const NameCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / c.name, {1, 2, 3});
  const CliRun run =
      RunCli(Args({"va", "--all-windows", c.name, c.name + ".gone"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  // The whole error text is compared: one warning line, which shows the name twice, and one
  // failure line. An unescaped newline in the name would break either into two.
  EXPECT_EQ(run.err, "mirelva-cli: warning: " + c.shown +
                         ": file is short: expected 360 bytes, found 3; the missing bytes read as "
                         "0 (try: mirelva-cli guess " +
                         c.shown + ")\nmirelva-cli: " + c.shown +
                         ".gone: cannot open: No such file or directory\n");
  const auto report = ReadFile(dir / "va.out");
  // The short input still gets its report line, with a figure of 0; the missing one gets none.
  EXPECT_EQ(std::string(report.begin(), report.end()), c.shown + " 0\n");
}

// The progress line is drawn with the tool's own "\r\033[K"; once those are
// taken out, no control character is left but the warning's newline.
TEST_P(OddNames, TheProgressLineShowsTheEscapedName) {
  const NameCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / c.name, {1, 2, 3});
  // Calls the entry point directly, since the progress line is switched on by the last argument of
  // Run. The file is given by its full path, but the line is expected to show the name alone.
  cli::Options options;
  options.files = {(dir / c.name).string()};
  options.width = 40;
  options.height = 6;
  char* text = nullptr;
  std::size_t size = 0;
  // The buffer and its size are reliable only after a flush or close, so `text` is read after
  // `fclose`. The stream allocates the buffer and the test must free it.
  std::FILE* err = open_memstream(&text, &size);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(cli::Run(options, err, true), cli::kAllDone);
  std::fclose(err);
  std::string shown(text, size);
  std::free(text);

  EXPECT_NE(shown.find("[1/1] " + c.shown + "  "), std::string::npos) << shown;
  // The sequence is four characters long: carriage return, escape, `[` and `K`. `at` is set by the
  // condition before the body uses it.
  for (std::size_t at; (at = shown.find("\r\033[K")) != std::string::npos;)
    shown.erase(at, 4);
  // Bytes are taken as `unsigned char`; with a signed `char` the UTF-8 bytes from 0x80 up would be
  // negative and count as control characters.
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](unsigned char b) { return b < 0x20 || b == 0x7F; }),
            1)
      << shown;
  EXPECT_EQ(shown.back(), '\n');
}

// A newline is shown as `\n` and other control characters as `\x` with two hex digits. Valid UTF-8
// stays as it is, while a lone 0xE9, which begins a sequence that never continues, is escaped. In
// the Escape case only the escape byte changes and `[31m` remains as harmless text.
INSTANTIATE_TEST_SUITE_P(Cli, OddNames,
                         ::testing::Values(NameCase{"Newline", "bad\nname.raw", "bad\\nname.raw"},
                                           NameCase{"Tab", "tab\tbed.raw", "tab\\x09bed.raw"},
                                           NameCase{"Escape", "esc\x1B[31mred.raw",
                                                    "esc\\x1B[31mred.raw"},
                                           NameCase{"Delete", "del\x7F.raw", "del\\x7F.raw"},
                                           NameCase{"Utf8", "caf\xC3\xA9 \xE6\x9D\xB1.raw",
                                                    "caf\xC3\xA9 \xE6\x9D\xB1.raw"},
                                           NameCase{"InvalidByte", "caf\xE9.raw", "caf\\xE9.raw"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Cli, HelpShowsAnExampleOfEveryCommand) {
  const CliRun run = RunCli({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // Help goes to standard output with status 0. The space after each command keeps a longer word
  // from matching in its place.
  for (const char* example :
       {"mirelva-cli bmp ", "mirelva-cli split ", "mirelva-cli raw ", "mirelva-cli va "})
    EXPECT_NE(run.out.find(example), std::string::npos) << example;
  // The version is compared in full, so this line has to change whenever the version does.
  EXPECT_EQ(RunCli({"--version"}).out, "mirelva-cli 1.0.0.1\n");
}

}  // namespace
}  // namespace mirelva
