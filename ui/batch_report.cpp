#include "ui/batch_report.h"

namespace mirelva {

std::string FailureReport(const std::vector<RowOutcome>& outcomes) {
  std::string lines;
  std::size_t failed = 0;
  for (const RowOutcome& outcome : outcomes) {
    if (outcome.state != RowState::kFailed) continue;
    ++failed;
    lines += '\n';
    lines += Describe(outcome);
  }
  if (failed == 0) return {};
  return std::to_string(failed) + " of " + std::to_string(outcomes.size()) +
         (outcomes.size() == 1 ? " file" : " files") + " could not be converted:" + lines;
}

}  // namespace mirelva
