// Test-side writers of raw files, written bit by bit and independent of the
// reader's fast paths, so that a round trip checks the reader for real.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/settings.h"

namespace mirelva::testing {

// Encodes `samples` (width x height, raw values of `bits` bits, not
// left-justified) in the row-aligned or packed layout.
std::vector<std::uint8_t> EncodeRaw(const std::vector<std::uint16_t>& samples, unsigned width,
                                    unsigned height, unsigned bits, bool packed);

void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);

// A fresh empty folder under the system's temporary folder, removed with the
// object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A settings source of fixed values, as the command line keeps them.
class FakeSource : public SettingsSource {
 public:
  FakeSource();  // the dialog's start-up values
  std::string ControlText(ControlId id) const override;
  void SetControlText(ControlId id, std::string_view text) override;
  bool IsChecked(ControlId id) const override;

  void Check(ControlId id, bool on = true);
  // Checks `id` and clears the other radios of its group.
  void CheckRadio(ControlId id);
  // Sets width, height, depth, layout and order in one call.
  void SetGeometry(unsigned width, unsigned height, InputDepth depth, bool packed, CfaPattern cfa);

  std::vector<std::string> currentPathHistory;  // every path written, in order

 private:
  std::map<ControlId, std::string> text_;
  std::set<ControlId> checked_;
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
