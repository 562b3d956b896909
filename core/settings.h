// How one raw file is decoded, as one typed value, and the interface through
// which a batch asks its front end for that value.
//
// Settings are never cached: a batch asks for them afresh at the start of
// every file, so that a front end whose values can change between files (the
// dialog's fields) is read as it stands for each one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/formats.h"
#include "core/layout.h"
#include "core/pattern.h"

namespace mirelva {

class Correction;

struct RawSettings {
  std::uint16_t width = 0;   // samples per row as stored in the file
  std::uint16_t height = 0;  // rows
  // Where the samples lie in the file. Depth 0 means none is chosen.
  RawLayout layout{.depth = 0};
  CfaPattern cfa = CfaPattern::kNone;
  Pattern tile{};  // the pattern when `cfa` is kTile
  // 256 = 1.0. The decoder multiplies by the low 16 bits; a re-encoded
  // file's name shows the number as given, so that a dialog field holding
  // "-1" names "-01" and scales by 65535.
  std::int32_t gainR = 0;
  std::int32_t gainG = 0;
  std::int32_t gainB = 0;
  // Added to every sample in units of the 16-bit plane, the sum held to
  // 0..65535: -65535..65535.
  std::int32_t obOffset = 0;
  unsigned outputDepth = 16;  // bits per sample of re-encoded files: 8, 12 or 16
  std::string path;
  // Decodes a file that starts as an image container all the same.
  bool anyBytes = false;
  // The frame read, of a file that holds frames one after another.
  std::uint64_t frame = 0;
  // Bytes past the frame deserve a warning when it is the only frame asked
  // of the file; when several are, whoever asked warns about the file.
  bool frameAlone = true;
  // What the outputs of this frame add to their names ("_f07"); empty: the
  // file's own names.
  std::string frameTag = {};
  // Master frames subtracted (dark) and divided by (flat) before gains,
  // offset and curve: their paths, empty for none, and the masters once
  // read (core/correction.h), shared by every reader of a run. A reader
  // that finds them unread, or read for other settings, reads them itself.
  std::string darkPath = {};
  std::string flatPath = {};
  std::shared_ptr<const Correction> correction = {};
};

// The factor a gain scales samples by.
constexpr std::uint16_t DecodedGain(std::int32_t gain) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(gain));
}

// What each front end implements: the dialog reads its fields, the command
// line hands out the values of its options.
class SettingsProvider {
 public:
  virtual ~SettingsProvider() = default;
  // The settings to decode the file at `path` with, read now.
  virtual RawSettings ForRow(const std::string& path) = 0;
};

// The same values for every file, with the file's path filled in.
class FixedSettings : public SettingsProvider {
 public:
  explicit FixedSettings(RawSettings settings) : settings_(std::move(settings)) {}
  RawSettings ForRow(const std::string& path) override;

 private:
  RawSettings settings_;
};

}  // namespace mirelva
