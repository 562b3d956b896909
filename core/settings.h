// How one raw file is decoded, and where those values come from.
//
// Settings are never cached: a batch reads them afresh from their source at
// the start of every file, through the control identifiers of the main
// dialog, so the dialog and the command line drive the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/control_ids.h"
#include "core/formats.h"

namespace mirelva {

struct RawSettings {
  std::uint16_t width = 0;   // samples per row as stored in the file
  std::uint16_t height = 0;  // rows
  InputDepth inputDepth = InputDepth::kNone;
  std::uint16_t packed = 0;  // 1: rows follow each other without padding
  CfaPattern cfa = CfaPattern::kNone;
  std::uint16_t gainR = 0;  // 256 = 1.0
  std::uint16_t gainG = 0;
  std::uint16_t gainB = 0;
  std::uint16_t obOffset = 0;  // added to every sample modulo 65536
  std::string path;
};

// The controls a batch reads its settings from.
class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  virtual std::string ControlText(ControlId id) const = 0;
  virtual void SetControlText(ControlId id, std::string_view text) = 0;
  virtual bool IsChecked(ControlId id) const = 0;
};

// The ordered rows of a batch; a row is named by its "Path" column.
class FileList {
 public:
  virtual ~FileList() = default;
  virtual std::size_t RowCount() const = 0;
  virtual std::string RowPath(std::size_t row) const = 0;
};

// The number rule: leading blanks, an optional sign and decimal digits; the
// first character that is not a digit ends the number. Text without a number
// and numbers beyond the signed 32-bit range read as 0.
std::int32_t ParseNumber(std::string_view text);

// The number rule kept to its low 16 bits: -1 reads as 65535, 65536 as 0.
std::uint16_t ParseNumber16(std::string_view text);

// The radio rule: the first checked radio of `table`, in table order, gives
// the code; `none` when no radio is checked.
template <typename Table, typename IsChecked, typename Code>
Code RadioCode(const Table& table, IsChecked&& isChecked, Code none) {
  for (const auto& entry : table)
    if (isChecked(entry.radio)) return entry.code;
  return none;
}

void SetCurrentPath(SettingsSource& source, std::string_view path);
std::string CurrentPath(const SettingsSource& source);

// Reads width, height, cfa, gainR, gainG, gainB, inputDepth, obOffset,
// packed and path, in that order.
RawSettings ReadSettings(const SettingsSource& source);

// Depth of re-encoded files from the "Out RAW" radios.
unsigned ReadOutputDepth(const SettingsSource& source);

}  // namespace mirelva
