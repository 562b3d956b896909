/*
 * Exercises the option table that turns option names and texts into RunOptions, and the messages
 * given when a value is refused. ApplyOptions takes rows paired with texts, for the command
 * already set in the options, and returns an error naming one row, or nothing on success. The
 * single-row steps are tested by themselves: ValueProblem parses a text into an OptionValue or
 * says what is wrong with it, a row's set stores that value and its get shows it as text again.
 */
#include "core/options.h"

#include <gtest/gtest.h>

namespace mirelva {
namespace {

struct RefusalCase {
  const char* name;
  Command command;
  // May hold more options than the one at fault: stride 2 is refused because width 5, depth 10 and
  // mipi make a row of 10 bytes.
  std::vector<std::pair<const char*, const char*>> given;  // option name, text
  const char* option;                                      // the row the error names
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// A refusal names the option at fault by its row, so a front end marks the
// right field without reading the message.
TEST_P(Refusals, NameTheOptionAtFault) {
  const RefusalCase& c = GetParam();
  std::vector<GivenOption> given;
  for (const auto& [name, text] : c.given)
    given.push_back({FindOption(OptionTable(), name), text});
  RunOptions options;
  // Set before ApplyOptions because the verdict depends on it: demosaic is refused here for split,
  // and black for guess.
  options.command = c.command;
  const std::optional<OptionError> error = ApplyOptions(options, given);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->option, c.option);
  EXPECT_EQ(error->message, c.message);
}

// Covers faults within one text, such as width 1 below its minimum of 2, and faults seen only
// against other settings: black 300 is above 2^8 - 1 = 255 at depth 8. In a list the message
// quotes just the bad part, 8 out of 3,8.
INSTANTIATE_TEST_SUITE_P(
    Options, Refusals,
    ::testing::Values(
        RefusalCase{"Range",
                    Command::kBmp,
                    {{"width", "1"}},
                    "width",
                    "--width: '1' is not a whole number in 2..65504"},
        RefusalCase{
            "Empty", Command::kBmp, {{"curve", ""}}, "curve", "--curve: the value is empty"},
        RefusalCase{
            "ListShape", Command::kBmp, {{"gains", "1,2"}}, "gains", "--gains: '1,2' is not R,G,B"},
        RefusalCase{"StrideOfTheRow",
                    Command::kBmp,
                    {{"width", "5"}, {"depth", "10"}, {"packing", "mipi"}, {"stride", "2"}},
                    "stride",
                    "--stride 2 is smaller than the 10 bytes a row of 5 samples occupies"},
        RefusalCase{"EndianOfBytes",
                    Command::kRaw,
                    {{"depth", "12"}, {"endian", "big"}},
                    "endian",
                    "--endian big needs --packing word or --depth 16, not --packing aligned at "
                    "depth 12"},
        RefusalCase{"PackedAgainstPacking",
                    Command::kBmp,
                    {{"packing", "word"}, {"packed", ""}},
                    "packed",
                    "--packed means --packing packed, not --packing word"},
        RefusalCase{"WindowBeyondTheGrid",
                    Command::kVa,
                    {{"window", "3,8"}},
                    "window",
                    "--window: '8' is not a whole number in 0..7"},
        RefusalCase{"BlackAboveTheDepth",
                    Command::kDng,
                    {{"depth", "8"}, {"black", "300"}},
                    "black",
                    "--black: 300 is above the largest 8-bit sample, 255"},
        RefusalCase{"ForAnotherCommand",
                    Command::kSplit,
                    {{"demosaic", "mhc"}},
                    "demosaic",
                    "--demosaic is for the bmp command"},
        RefusalCase{"ThresholdNeitherNumberNorAuto",
                    Command::kVa,
                    {{"threshold", "Auto"}},
                    "threshold",
                    "--threshold: 'Auto' is not a whole number in 0..4294967295 or auto"},
        RefusalCase{"GuessTakesNoLevels",
                    Command::kGuess,
                    {{"black", "64"}},
                    "black",
                    "--black is for the dng and stats commands"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every spelling a choice accepts, aliases included, and only those.
TEST(Options, ChoicesTakeTheirSpellingsAndAliases) {
  const OptionRow& cfa = *FindOption(OptionTable(), "cfa");
  OptionValue value;
  // Capitals and digits are taken beside the lower-case name, but the mix Gbrg is refused below,
  // so matching does not simply ignore case.
  for (const auto& [text, code] : std::vector<std::pair<const char*, int>>{
           {"gbrg", 3}, {"GBRG", 3}, {"3", 3}, {"bggr", 4}, {"1", 1}}) {
    EXPECT_EQ(ValueProblem(cfa, text, value), "") << text;
    EXPECT_EQ(value.number, code) << text;
  }
  EXPECT_EQ(ValueProblem(cfa, "Gbrg", value), "'Gbrg' is not one of rggb, grbg, gbrg, bggr");
  EXPECT_EQ(ValueProblem(cfa, "5", value), "'5' is not one of rggb, grbg, gbrg, bggr");
  EXPECT_EQ(ShownChoices(cfa, "|"), "rggb|grbg|gbrg|bggr");
}

// What a row reads back is what its setter put in: a panel shows the
// settings it was given.
TEST(Options, EveryShownRowReadsBackWhatItSets) {
  for (const OptionRow& row : OptionTable()) {
    if (row.label.empty()) continue;
    // Has to come before the first call of get, as either member may be unset.
    ASSERT_TRUE(row.get && row.set) << row.name;
    const std::string text = row.get(RunOptions{});
    RunOptions options;
    // Flags, and rows whose default shows as empty text, end here; the others must accept their
    // own default text and show it again after set.
    if (row.kind == OptionKind::kFlag || text.empty()) continue;
    OptionValue value;
    ASSERT_EQ(ValueProblem(row, text, value), "") << row.name << " " << text;
    row.set(options, value);
    EXPECT_EQ(row.get(options), text) << row.name;
  }
}

// "auto" stands beside the numbers; the one given last holds, as a panel
// that sets every field in turn needs.
TEST(Options, TheThresholdIsANumberOrAuto) {
  const OptionRow* threshold = FindOption(OptionTable(), "threshold");
  RunOptions options;
  options.command = Command::kVa;
  // Works on one options object by reference, so what an earlier call left behind is still there
  // in the next.
  const auto apply = [&](const char* text) {
    const GivenOption given[] = {{threshold, text}, {FindOption(OptionTable(), "all-windows"), ""}};
    EXPECT_FALSE(ApplyOptions(options, given)) << text;
    return threshold->get(options);
  };
  EXPECT_EQ(threshold->get(options), "0");
  EXPECT_EQ(apply("auto"), "auto");
  EXPECT_TRUE(options.autoThreshold);
  EXPECT_EQ(apply("7"), "7");
  // A number has to clear the flag that auto set, or the earlier choice would outlive the later
  // one.
  EXPECT_FALSE(options.autoThreshold);
  EXPECT_EQ(options.threshold, 7u);
}

TEST(Options, KeywordsAreTheNamesInPythonSpelling) {
  EXPECT_EQ(FindKeyword(OptionTable(), "out_depth"), FindOption(OptionTable(), "out-depth"));
  // A keyword need not be the option name with its dashes changed: window answers to windows.
  EXPECT_EQ(FindKeyword(OptionTable(), "windows"), FindOption(OptionTable(), "window"));
  EXPECT_EQ(FindKeyword(OptionTable(), "colour"), nullptr);
  EXPECT_FALSE(FindOption(OptionTable(), "quiet")->keyword);
}

}  // namespace
}  // namespace mirelva
