// The per-file loop that every batch command shares.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/cells.h"
#include "core/gamma_table.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// The ordered rows of a batch; a row is named by its "Path" column.
class FileList {
 public:
  virtual ~FileList() = default;
  virtual std::size_t RowCount() const = 0;
  virtual std::string RowPath(std::size_t row) const = 0;
};

enum class RowState { kDone, kWarning, kFailed };

struct RowOutcome {
  std::size_t row = 0;
  std::string path;  // the row's "Path" text
  RowState state = RowState::kDone;
  std::string reason;  // the warning or the failure; empty when done
};

// "PATH: reason", the line every front end shows for a row.
std::string Describe(const RowOutcome& outcome);

// Told about each row as the batch goes, for progress and reports.
class BatchObserver {
 public:
  virtual ~BatchObserver() = default;
  virtual void RowStarted(std::size_t /*row*/, std::size_t /*rowCount*/,
                          const std::string& /*path*/) {}
  virtual void RowFinished(const RowOutcome& /*outcome*/) {}
};

// The command's work on one decoded file. It owns the cells; the settings
// are those the file was decoded with.
using FileStep =
    std::function<Status(const std::string& path, CellImage cells, const RawSettings& settings)>;

// Decodes every row of `list`, in order, with settings asked of `settings`
// afresh for each, and hands the cells to `step`. A row that fails is reported and the run
// goes on with the next one; the loop never stops early. Returns one outcome
// per row processed.
std::vector<RowOutcome> RunBatch(const FileList& list, SettingsProvider& settings,
                                 const GammaTable& table, const FileStep& step,
                                 BatchObserver* observer = nullptr);

}  // namespace mirelva
