#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include "cli/run.h"
#include "core/batch.h"
#include "output/steps.h"
#include "tests/cli/run_cli.h"
#include "tests/support/raw_encoder.h"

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

CliRunOptions LimitedTo(const std::filesystem::path& cwd, rlim_t fileSize) {
  CliRunOptions options(cwd);
  options.fileSizeLimit = fileSize;
  return options;
}

// A 12-bit 40 x 6 capture: widened to 64, so outputs show the padding too.
std::vector<std::uint8_t> Capture(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> samples(40 * 6);
  for (auto& v : samples)
    v = static_cast<std::uint16_t>(random() & 0xFFF);
  return testing::EncodeRaw(samples, 40, 6, 12, true);
}

const std::vector<std::string> kGeometry = {"--width",    "40",       "--height", "6",    "--depth",
                                            "12",         "--packed", "--cfa",    "gbrg", "--gains",
                                            "300,256,64", "--ob",     "-16"};

std::vector<std::string> Args(std::initializer_list<std::string> head,
                              std::initializer_list<std::string> tail = {}) {
  std::vector<std::string> args(head);
  args.insert(args.end(), kGeometry.begin(), kGeometry.end());
  args.insert(args.end(), tail);
  return args;
}

// The same settings as kGeometry, as a typed value.
FakeSettings SameSettings() {
  FakeSettings source;
  source.SetGeometry(40, 6, InputDepth::k12, true, CfaPattern::kGbrg);
  source.values.gainR = 300;
  source.values.gainB = 64;
  source.values.obOffset = static_cast<std::uint16_t>(-16);
  return source;
}

struct CommandCase {
  const char* command;
  std::vector<std::string> outputs;  // names beside "in.raw"
  std::function<FileStep(const GammaTable&)> step;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
  *os << c.command;
}

class EachCommand : public ::testing::TestWithParam<CommandCase> {};

// The command line writes byte for byte what the batch writes with the same
// settings, whichever front end drives it.
TEST_P(EachCommand, WritesWhatTheBatchWrites) {
  const CommandCase& c = GetParam();
  TempDir viaCli, viaBatch;
  WriteFile(viaCli / "in.raw", Capture(1));
  WriteFile(viaBatch / "in.raw", Capture(1));

  const CliRun run = RunCli(Args({c.command, "in.raw"}), CliRunOptions(viaCli.path()));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");

  FakeSettings source = SameSettings();
  GammaTable table;
  const auto outcomes =
      RunBatch(FakeList({(viaBatch / "in.raw").string()}), source, table, c.step(table));
  ASSERT_EQ(outcomes[0].state, RowState::kDone);
  for (const std::string& name : c.outputs) {
    ASSERT_TRUE(fs::exists(viaCli / name)) << name;
    EXPECT_EQ(ReadFile(viaCli / name), ReadFile(viaBatch / name)) << name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(viaCli.path()), {}), 1 + c.outputs.size());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, EachCommand,
    ::testing::Values(
        CommandCase{"bmp", {"in.raw.bmp"}, [](const GammaTable&) { return ColourPreviewStep(); }},
        CommandCase{"split",
                    {"in.raw_R.bmp", "in.raw_Gr.bmp", "in.raw_Gb.bmp", "in.raw_B.bmp"},
                    [](const GammaTable&) { return ChannelSplitStep(); }},
        CommandCase{"raw",
                    {"in_(64x6)_RGB(300-256-064)_16Bits.raw"},
                    [](const GammaTable& t) { return ReencodeStep(t); }}),
    [](const auto& info) { return std::string(info.param.command); });

TEST(Cli, AMissingInputFailsItsRowOnlyAndNamesIt) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  WriteFile(dir / "b.raw", Capture(2));
  const CliRun run = RunCli(Args({"bmp", "a.raw", "gone.raw", "b.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "mirelva-cli: gone.raw: cannot open: No such file or directory\n");
  EXPECT_TRUE(fs::exists(dir / "a.raw.bmp"));
  EXPECT_TRUE(fs::exists(dir / "b.raw.bmp"));
  EXPECT_FALSE(fs::exists(dir / "gone.raw.bmp"));
}

TEST(Cli, AShortInputIsConvertedWithAWarning) {
  TempDir dir;
  WriteFile(dir / "short.raw", {1, 2, 3});
  const CliRun run = RunCli(Args({"bmp", "short.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err,
            "mirelva-cli: warning: short.raw: file is short: expected 360 bytes, found 3; the "
            "missing bytes read as 0\n");
  EXPECT_TRUE(fs::exists(dir / "short.raw.bmp"));
}

TEST(Cli, AnOutputNameTakenByAFolderFailsTheRow) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  fs::create_directory(dir / "a.raw.bmp");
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
  const std::vector<std::uint8_t> earlier(100, 0x5A);
  WriteFile(dir / "a.raw.bmp", earlier);
  // The preview is 54 + 3 * 64 * 6 bytes; writes past 200 bytes fail.
  const CliRun run = RunCli(Args({"bmp", "a.raw"}), LimitedTo(dir.path(), 200));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("cannot write a.raw.bmp"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFile(dir / "a.raw.bmp"), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);
}

TEST(Cli, UsageErrorsTouchNothing) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"bmp", "--width", "65505", "a.raw"}, "--width: '65505' is not a whole number in 0..65504"},
      {{"bmp", "--height", "-1", "a.raw"}, "--height: '-1' is not a whole number in 0..65535"},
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
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "a.raw", Capture(1));
    const CliRun run = RunCli(c.args, CliRunOptions(dir.path()));
    EXPECT_EQ(run.exitCode, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.message << "\n" << run.err;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1) << c.message;
  }
}

TEST(Cli, ListedPathsFollowTheArgumentsInOrder) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  WriteFile(dir / "b.raw", Capture(2));
  std::ofstream(dir / "list.txt") << "b.raw\r\n\nmissing.raw\n";
  const CliRun fromFile = RunCli(Args({"va", "--all-windows", "a.raw", "--list", "list.txt"}),
                                 CliRunOptions(dir.path()));
  EXPECT_EQ(fromFile.exitCode, 1);
  EXPECT_EQ(fromFile.err, "mirelva-cli: missing.raw: cannot open: No such file or directory\n");
  const auto report = ReadFile(dir / "va.out");
  const std::string text(report.begin(), report.end());
  EXPECT_EQ(text.rfind("a.raw ", 0), 0u) << text;
  EXPECT_NE(text.find("\nb.raw "), std::string::npos) << text;

  const CliRun fromInput =
      RunCli(Args({"bmp", "--list", "-"}), CliRunOptions(dir.path(), "a.raw\nb.raw\n"));
  EXPECT_EQ(fromInput.exitCode, 0) << fromInput.err;
  EXPECT_TRUE(fs::exists(dir / "b.raw.bmp"));
}

TEST(Cli, AReportThatCannotBeCreatedStopsBeforeDecoding) {
  TempDir dir;
  WriteFile(dir / "a.raw", Capture(1));
  const CliRun run =
      RunCli(Args({"va", "--report", "no/such/va.out", "a.raw"}), CliRunOptions(dir.path()));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err,
            "mirelva-cli: cannot create report no/such/va.out: No such file or directory\n");
}

struct NameCase {
  const char* label;
  std::string name;
  std::string shown;  // as every message and the report show it
};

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
  EXPECT_EQ(run.err, "mirelva-cli: warning: " + c.shown +
                         ": file is short: expected 360 bytes, found 3; the missing bytes read as "
                         "0\nmirelva-cli: " +
                         c.shown + ".gone: cannot open: No such file or directory\n");
  const auto report = ReadFile(dir / "va.out");
  EXPECT_EQ(std::string(report.begin(), report.end()), c.shown + " 0\n");
}

// The progress line is drawn with the tool's own "\r\033[K"; once those are
// taken out, no control character is left but the warning's newline.
TEST_P(OddNames, TheProgressLineShowsTheEscapedName) {
  const NameCase& c = GetParam();
  TempDir dir;
  WriteFile(dir / c.name, {1, 2, 3});
  cli::Options options;
  options.files = {(dir / c.name).string()};
  options.width = 40;
  options.height = 6;
  char* text = nullptr;
  std::size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(cli::Run(options, err, true), cli::kAllDone);
  std::fclose(err);
  std::string shown(text, size);
  std::free(text);

  EXPECT_NE(shown.find("[1/1] " + c.shown + "  "), std::string::npos) << shown;
  for (std::size_t at; (at = shown.find("\r\033[K")) != std::string::npos;)
    shown.erase(at, 4);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](unsigned char b) { return b < 0x20 || b == 0x7F; }),
            1)
      << shown;
  EXPECT_EQ(shown.back(), '\n');
}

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
  for (const char* example :
       {"mirelva-cli bmp ", "mirelva-cli split ", "mirelva-cli raw ", "mirelva-cli va "})
    EXPECT_NE(run.out.find(example), std::string::npos) << example;
  EXPECT_EQ(RunCli({"--version"}).out, "mirelva-cli 1.0.0.1\n");
}

}  // namespace
}  // namespace mirelva
