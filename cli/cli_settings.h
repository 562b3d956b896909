// The command line as the settings and file list of a batch.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/batch.h"
#include "core/settings.h"

namespace mirelva::cli {

// The decoding settings the options ask for, the path left empty.
RawSettings SettingsOf(const Options& options);

class PathList : public FileList {
 public:
  explicit PathList(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  std::size_t RowCount() const override { return paths_.size(); }
  std::string RowPath(std::size_t row) const override { return paths_[row]; }

 private:
  std::vector<std::string> paths_;
};

}  // namespace mirelva::cli
