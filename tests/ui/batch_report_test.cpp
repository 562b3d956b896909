/*
 * Checks the text that sums up a finished batch, by comparing whole strings for lists of row
 * outcomes built by hand. Failed rows come first and warned rows after a blank line, each part
 * with its own count out of all rows. A list with neither gives an empty text.
 */
#include "ui/batch_report.h"

#include <gtest/gtest.h>

#include <ostream>

namespace mirelva {
namespace {

RowOutcome Row(std::size_t row, const char* path, RowState state, const char* reason) {
  return {row, path, state, reason};
}

struct ReportCase {
  const char* name;
  std::vector<RowOutcome> outcomes;
  const char* report;
};

void PrintTo(const ReportCase& c, std::ostream* os) {
  *os << c.name;
}

class FailureReportText : public ::testing::TestWithParam<ReportCase> {};

TEST_P(FailureReportText, ListsFailedThenWarnedRows) {
  EXPECT_EQ(FailureReport(GetParam().outcomes), GetParam().report);
}

// The total picks the noun: "1 of 1 file" but "1 of 2 files". In SomeOfSeveral rows 0 and 3 fail
// and row 1 is warned, so the counts are 2 and 1 of 4; row 2 is done and adds to the total alone.
INSTANTIATE_TEST_SUITE_P(
    Runs, FailureReportText,
    ::testing::Values(
        ReportCase{"EmptyList", {}, ""},
        ReportCase{"AllDone",
                   {Row(0, "/a.raw", RowState::kDone, ""), Row(1, "/b.raw", RowState::kDone, "")},
                   ""},
        ReportCase{"WarningsOnly",
                   {Row(0, "/a.raw", RowState::kWarning, "file is short"),
                    Row(1, "/b.raw", RowState::kDone, "")},
                   "1 of 2 files converted with a warning:\n/a.raw: file is short"},
        ReportCase{"OneOfOne",
                   {Row(0, "/a.raw", RowState::kFailed, "cannot open: No such file")},
                   "1 of 1 file could not be converted:\n/a.raw: cannot open: No such file"},
        ReportCase{
            "SomeOfSeveral",
            {Row(0, "/a.raw", RowState::kFailed, "gone"),
             Row(1, "/b.raw", RowState::kWarning, "short"), Row(2, "/c.raw", RowState::kDone, ""),
             Row(3, "/d.raw", RowState::kFailed, "cannot write /d.raw.bmp")},
            "2 of 4 files could not be converted:\n/a.raw: gone\n/d.raw: cannot write "
            "/d.raw.bmp\n\n1 of 4 files converted with a warning:\n/b.raw: short"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirelva
