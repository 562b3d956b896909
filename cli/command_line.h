// What the command line asks for, checked before anything runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/formats.h"

namespace mirelva::cli {

enum class Command { kBmp, kSplit, kRaw, kVa, kStats };

struct Options {
  Command command = Command::kBmp;
  std::vector<std::string> files;  // as given, in order, duplicates kept
  std::string listFile;            // further paths, one per line; "-" for stdin

  // Defaults are the dialog's start-up values.
  unsigned width = 2528;
  unsigned height = 1896;
  InputDepth depth = InputDepth::k16;
  bool packed = false;
  CfaPattern cfa = CfaPattern::kRggb;
  std::array<unsigned, 3> gains = {256, 256, 256};
  int ob = 0;
  std::string curveFile;
  unsigned outDepth = 16;
  bool quiet = false;

  // Sharpness report.
  int gridSize = 8;
  std::vector<std::pair<int, int>> windows;  // (column, row)
  bool allWindows = false;
  std::uint32_t threshold = 0;
  std::string reportFile = "va.out";

  // Statistics.
  std::string region;  // "X,Y,W,H" in photosites; empty: the whole image
  bool json = false;
};

struct Parsed {
  enum class Kind { kRun, kHelp, kVersion, kUsageError } kind = Kind::kRun;
  Options options;
  std::string error;  // for kUsageError: one line naming the option and what it accepts
};

// Never exits and never throws: every outcome is a value.
Parsed ParseCommandLine(int argc, const char* const* argv);

extern const char kHelpText[];
extern const char kVersionText[];

}  // namespace mirelva::cli
