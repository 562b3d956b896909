/*
 * Turns the outcomes of a batch into one message: a single pass sorts failed and warned rows into
 * two counted texts, which are then joined, failures first.
 */
#include "ui/batch_report.h"

namespace mirelva {

std::string FailureReport(const std::vector<RowOutcome>& outcomes) {
  std::string failedLines, warnedLines;
  std::size_t failed = 0, warned = 0;
  for (const RowOutcome& outcome : outcomes) {
    if (outcome.state == RowState::kFailed) {
      ++failed;
      failedLines += '\n' + Describe(outcome);
    } else if (outcome.state == RowState::kWarning) {
      ++warned;
      warnedLines += '\n' + Describe(outcome);
    }
  }
  // The noun follows the total, not the count: "1 of 3 files", but "1 of 1 file".
  const auto files = [&](std::size_t count) {
    return std::to_string(count) + " of " + std::to_string(outcomes.size()) +
           (outcomes.size() == 1 ? " file" : " files");
  };
  std::string report;
  if (failed != 0) report = files(failed) + " could not be converted:" + failedLines;
  if (warned != 0) {
    if (!report.empty()) report += "\n\n";
    report += files(warned) + " converted with a warning:" + warnedLines;
  }
  return report;
}

}  // namespace mirelva
