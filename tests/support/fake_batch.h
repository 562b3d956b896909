// A batch's front end for tests: fixed settings that record the rows they
// were asked for, and a fixed list of rows.
#pragma once

#include <string>
#include <vector>

#include "core/batch.h"
#include "core/settings.h"

namespace mirelva::testing {

// The dialog's start-up values: 2528 x 1896, 16 bits, row-aligned, RGGB,
// unity gains, no offset, 16-bit re-encoding.
RawSettings StartUpSettings();

// `base` with the width, height, depth, layout and order of a test capture.
RawSettings WithGeometry(RawSettings base, unsigned width, unsigned height, InputDepth depth,
                         bool packed, CfaPattern cfa);

class FakeSettings : public SettingsProvider {
 public:
  RawSettings ForRow(const std::string& path) override;

  // Sets width, height, depth, layout and order in one call.
  void SetGeometry(unsigned width, unsigned height, InputDepth depth, bool packed, CfaPattern cfa);

  RawSettings values = StartUpSettings();  // handed out for every row
  std::vector<std::string> rows;           // every path asked for, in order
};

class FakeList : public FileList {
 public:
  FakeList() = default;
  explicit FakeList(std::vector<std::string> paths) : paths(std::move(paths)) {}
  std::size_t RowCount() const override { return paths.size(); }
  std::string RowPath(std::size_t row) const override { return paths.at(row); }
  std::vector<std::string> paths;
};

}  // namespace mirelva::testing
