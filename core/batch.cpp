#include "core/batch.h"

#include "core/decode.h"

namespace mirelva {

std::string Describe(const RowOutcome& outcome) {
  if (outcome.reason.empty()) return outcome.path;
  return outcome.path + ": " + outcome.reason;
}

std::vector<RowOutcome> RunBatch(const FileList& list, SettingsProvider& provider,
                                 const GammaTable& table, const FileStep& step,
                                 BatchObserver* observer) {
  std::vector<RowOutcome> outcomes;
  // The row count is read afresh before every row.
  for (std::size_t row = 0; row < list.RowCount(); ++row) {
    RowOutcome outcome;
    outcome.row = row;
    outcome.path = list.RowPath(row);
    if (observer) observer->RowStarted(row, list.RowCount(), outcome.path);

    const RawSettings settings = provider.ForRow(outcome.path);
    std::string warning;
    Result<CellImage> cells = DecodeRawFile(settings, table, &warning);
    if (!cells) {
      outcome.state = RowState::kFailed;
      outcome.reason = cells.error().message;
    } else {
      Status written = step(outcome.path, std::move(cells.value()), settings);
      if (!written) {
        outcome.state = RowState::kFailed;
        outcome.reason = written.error().message;
      } else if (!warning.empty()) {
        outcome.state = RowState::kWarning;
        outcome.reason = warning;
      }
    }
    if (observer) observer->RowFinished(outcome);
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

}  // namespace mirelva
