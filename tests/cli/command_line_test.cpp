/*
 * Checks how an argument list becomes a Parsed: its kind, its options and, when refused, its error
 * text. The tests pass plain arguments to one helper, which calls ParseCommandLine, and then look
 * at the options directly or through SettingsOf, which turns them into RawSettings. Tests of
 * accepted input assert the kind before they read the options, so a refusal stops the test and
 * prints its message. No image is opened here, so the file names need not exist.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include "core/run_options.h"

namespace mirelva::cli {
namespace {

// The vector is taken by value, so putting a program name at its front leaves the caller's list
// alone. ParseCommandLine gets the usual argc and argv shape, with the first real argument at
// index 1.
Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "mirelva-cli");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(ParseCommandLine, DefaultsAreTheDialogsStartUpValues) {
  const Parsed parsed = Parse({"bmp", "a.raw"});
  ASSERT_EQ(parsed.kind, Parsed::Kind::kRun) << parsed.error;
  const RawSettings s = SettingsOf(parsed.options);
  EXPECT_EQ(s.width, 2528);
  EXPECT_EQ(s.height, 1896);
  EXPECT_EQ(s.layout.depth, 16u);
  EXPECT_EQ(s.layout.packing, Packing::kAligned);
  EXPECT_EQ(s.cfa, CfaPattern::kRggb);
  EXPECT_EQ(s.gainR, 256);
  EXPECT_EQ(s.gainG, 256);
  EXPECT_EQ(s.gainB, 256);
  EXPECT_EQ(s.obOffset, 0);
  EXPECT_EQ(s.outputDepth, 16u);
}

// Options may stand anywhere among the files; a negative offset lowers
// samples, as given.
TEST(ParseCommandLine, OptionsReachTheSettingsAsTheDialogHoldsThem) {
  // Both spellings of a value are covered, '--width 4000' and '--height=3000'. The '-64' after
  // --ob has to be taken as its value although it begins with a dash.
  const Parsed parsed = Parse({"raw", "b.raw", "--width", "4000", "--height=3000", "--depth", "10",
                               "--packed", "--cfa", "BGGR", "a.raw", "--gains", "420,256,0", "--ob",
                               "-64", "--out-depth", "12", "b.raw"});
  ASSERT_EQ(parsed.kind, Parsed::Kind::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.command, Command::kRaw);
  // Files keep the order given, and a name given twice stays twice.
  EXPECT_EQ(parsed.options.files, (std::vector<std::string>{"b.raw", "a.raw", "b.raw"}));
  const RawSettings s = SettingsOf(parsed.options);
  EXPECT_EQ(s.width, 4000);
  EXPECT_EQ(s.height, 3000);
  EXPECT_EQ(s.layout.depth, 10u);
  EXPECT_EQ(s.layout.packing, Packing::kPacked);
  EXPECT_EQ(s.cfa, CfaPattern::kBggr);
  EXPECT_EQ(s.gainR, 420);
  EXPECT_EQ(s.gainB, 0);
  EXPECT_EQ(s.obOffset, -64);
  EXPECT_EQ(s.outputDepth, 12u);
  // A pattern can also be given by number: 2 selects kGrbg.
  EXPECT_EQ(Parse({"bmp", "--cfa", "2", "a"}).options.cfa, CfaPattern::kGrbg);
}

TEST(ParseCommandLine, WindowOptions) {
  // A repeated --window adds to the list rather than replacing the earlier one. The threshold is
  // 2^32 - 1, the largest value 32 unsigned bits hold.
  Parsed parsed = Parse({"va", "--grid", "16", "--window", "15,0", "--window", "3,4", "--threshold",
                         "4294967295", "--report", "r.txt", "a.raw"});
  ASSERT_EQ(parsed.kind, Parsed::Kind::kRun) << parsed.error;
  EXPECT_EQ(parsed.options.gridSize, 16);
  EXPECT_EQ(parsed.options.windows, (std::vector<std::pair<int, int>>{{15, 0}, {3, 4}}));
  EXPECT_EQ(parsed.options.threshold, 4294967295u);
  EXPECT_EQ(parsed.options.reportFile, "r.txt");
  // The same 15,0 that passes with --grid 16 is refused here, so windows are checked against the
  // grid in force.
  EXPECT_EQ(Parse({"va", "--window", "15,0", "a"}).kind, Parsed::Kind::kUsageError);
  // One above the largest threshold is an error; it must not wrap round to 0.
  EXPECT_EQ(Parse({"va", "--threshold", "4294967296", "a"}).kind, Parsed::Kind::kUsageError);
  EXPECT_EQ(Parse({"va", "--grid", "12", "a"}).kind, Parsed::Kind::kUsageError);
}

// emva's --dark, --bright, --exposure and --photons are its own, given after
// the command, each taking every value up to the next option; the other
// commands' --dark is still a master dark, and given before emva it is
// refused rather than read as images.
TEST(ParseCommandLine, EmvasImagesAreItsOwnOptions) {
  // Times are stored in nanoseconds: '2ms' and '2 ms' both give 2e6, the bare 1.5e6 is already in
  // nanoseconds, and 500us gives 5e5.
  const Parsed emva = Parse({"emva", "--depth", "12", "--dark", "d0.raw", "d1.raw", "--bright",
                             "b0.raw", "b1.raw", "--exposure", "2ms", "2 ms", "1.5e6", "500us",
                             "--photons", "100", "100.5", "--cfa", "bggr"});
  ASSERT_EQ(emva.kind, Parsed::Kind::kRun) << emva.error;
  EXPECT_TRUE(emva.options.files.empty());
  EXPECT_TRUE(emva.options.darkFile.empty());
  EXPECT_EQ(emva.options.darkImages, (std::vector<std::string>{"d0.raw", "d1.raw"}));
  EXPECT_EQ(emva.options.brightImages, (std::vector<std::string>{"b0.raw", "b1.raw"}));
  EXPECT_EQ(emva.options.exposuresNs, (std::vector<double>{2e6, 2e6, 1.5e6, 5e5}));
  EXPECT_EQ(emva.options.photons, (std::vector<double>{100, 100.5}));
  EXPECT_EQ(emva.options.cfa, CfaPattern::kBggr);

  // Here --dark takes one value, so a.raw and b.raw remain input files.
  const Parsed stack = Parse({"stack", "--dark", "master.tif", "--out", "m.tif", "a.raw", "b.raw"});
  ASSERT_EQ(stack.kind, Parsed::Kind::kRun) << stack.error;
  EXPECT_EQ(stack.options.darkFile, "master.tif");
  EXPECT_EQ(stack.options.files, (std::vector<std::string>{"a.raw", "b.raw"}));
  EXPECT_TRUE(stack.options.darkImages.empty());

  const struct {
    std::vector<const char*> args;
    std::string error;
  } refused[] = {
      {{"--dark", "d.raw", "emva", "set.txt"}, "--dark is for the"},
      {{"emva", "--exposure", "5 parsecs", "--dark", "d.raw"}, "is not a time"},
      {{"emva", "--photons", "-3", "--dark", "d.raw"}, "'-3' is not a number of 0 or more"},
      {{"stack", "--exposure", "1ms", "a.raw"}, "--exposure"},
  };
  for (const auto& r : refused) {
    const Parsed parsed = Parse(r.args);
    EXPECT_EQ(parsed.kind, Parsed::Kind::kUsageError) << r.error;
    // A fragment of the message is enough, which leaves the rest of the wording free to change.
    EXPECT_NE(parsed.error.find(r.error), std::string::npos) << parsed.error;
  }
}

TEST(ParseCommandLine, HelpAndVersionNeedNothingElse) {
  EXPECT_EQ(Parse({"--help"}).kind, Parsed::Kind::kHelp);
  EXPECT_EQ(Parse({"-h"}).kind, Parsed::Kind::kHelp);
  // Help wins even though the 'x' before it is no width.
  EXPECT_EQ(Parse({"bmp", "--width", "x", "-h"}).kind, Parsed::Kind::kHelp);
  EXPECT_EQ(Parse({"--version"}).kind, Parsed::Kind::kVersion);
}

}  // namespace
}  // namespace mirelva::cli
