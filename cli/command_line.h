// What the command line asks for, checked before anything runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/formats.h"
#include "core/layout.h"
#include "core/setting_limits.h"
#include "output/demosaic.h"
#include "output/image16.h"

namespace mirelva::cli {

enum class Command { kBmp, kSplit, kRaw, kVa, kDng, kStats };

struct Options {
  Command command = Command::kBmp;
  std::vector<std::string> files;  // as given, in order, duplicates kept
  std::string listFile;            // further paths, one per line; "-" for stdin

  // Defaults are the dialog's start-up values.
  unsigned width = setting::kWidth.start;
  unsigned height = setting::kHeight.start;
  RawLayout layout{.depth = FindInputDepth(setting::kStartDepth)->bits};
  CfaPattern cfa = setting::kStartCfa;
  std::array<unsigned, 3> gains = {setting::kGain.start, setting::kGain.start,
                                   setting::kGain.start};
  int ob = setting::kOffset.start;
  std::string curveFile;
  unsigned outDepth = setting::kStartOutputDepth;
  bool quiet = false;
  // Decode files that start as images all the same.
  bool anyBytes = false;
  int jobs = 0;  // files converted at once; 0: as many as the process has cores

  // Image outputs (bmp, split) and their colour (bmp).
  ImageFormat format = ImageFormat::kBmp;
  Demosaic demosaic = Demosaic::kCells;

  // DNG levels in sample units; a white level of 0 is the depth's largest.
  std::uint32_t black = static_cast<std::uint32_t>(setting::kBlack.start);
  std::uint32_t white = static_cast<std::uint32_t>(setting::kWhite.start);
  std::string outDir;  // outputs go here, named from the input's file name; empty: beside it

  // Sharpness report.
  int gridSize = setting::kStartGrid;
  std::vector<std::pair<int, int>> windows;  // (column, row)
  bool allWindows = false;
  std::uint32_t threshold = setting::kThreshold.start;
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

// The usage, every option with its range and default, and examples.
std::string HelpText();
extern const char kVersionText[];

}  // namespace mirelva::cli
