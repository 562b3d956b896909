// The command line as the settings source and file list of a batch: the same
// control identifiers the dialog answers to, holding the values of the
// options.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "core/settings.h"

namespace mirelva::cli {

class OptionSource : public SettingsSource {
 public:
  explicit OptionSource(const Options& options);
  std::string ControlText(ControlId id) const override;
  void SetControlText(ControlId id, std::string_view text) override;
  bool IsChecked(ControlId id) const override;

 private:
  std::map<ControlId, std::string> text_;
  std::set<ControlId> checked_;
};

class PathList : public FileList {
 public:
  explicit PathList(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  std::size_t RowCount() const override { return paths_.size(); }
  std::string RowPath(std::size_t row) const override { return paths_[row]; }

 private:
  std::vector<std::string> paths_;
};

}  // namespace mirelva::cli
