// A batch command run over its files, every front end's: the command line
// prints what it came to, the Python module hands it back as rows, and
// nothing here prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/batch.h"
#include "core/gamma_table.h"
#include "core/options.h"
#include "core/run_options.h"

namespace mirelva::commands {

// What one row of a run came to.
struct RowReport {
  std::string path;                  // as listed
  std::vector<std::string> outputs;  // the files put in place, in the order written
  std::string warning;               // e.g. a file shorter than its settings need; empty: none
  std::string error;                 // why the row failed; empty: it did not
};

struct RunReport {
  // An option's file could not be used (--list, --curve, --out-dir): no
  // input was read and nothing was written.
  std::optional<OptionError> refused;
  std::vector<std::string> notes;  // warnings about the run as a whole, as a short curve
  std::vector<RowReport> rows;     // in list order; none when no file was listed
  std::string failure;  // the run as a whole failed: its sharpness report could not be written
  std::size_t done = 0, warned = 0, failed = 0;  // rows by what they came to
};

// Told about the run as it goes, for a progress line; called on the caller's
// thread.
class RunObserver : public BatchObserver {
 public:
  // A warning about the run as a whole, before its first row starts.
  virtual void Noted(const std::string& /*note*/) {}
};

// The inputs of a run: the files and the listed paths, the curve, and the
// decoding settings with their master frames read.
struct RunInputs {
  std::vector<std::string> paths;
  GammaTable table;
  std::vector<std::string> notes;
  RawSettings settings;
};

// Reads the --list file, the --curve file and the masters (--dark, --flat)
// of `options`; an error names the option.
std::optional<OptionError> ReadInputs(const RunOptions& options, RunInputs& inputs);

// Runs a checked conversion command (bmp, split, raw, va or dng).
RunReport Run(const RunOptions& options, RunObserver* observer = nullptr);

// The lines the command line prints for `report`, without its name: the
// notes as "warning: ...", each row that warned or failed as "[warning: ]PATH:
// reason", and what stopped the run.
std::vector<std::string> ReportLines(const RunReport& report);

}  // namespace mirelva::commands
