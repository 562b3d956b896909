// What one run of a command asks for, as one typed value: the command, its
// inputs, the decoding settings and each command's own settings. Every front
// end fills it from the options table (core/options.h) and hands it on.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/formats.h"
#include "core/frames.h"
#include "core/layout.h"
#include "core/setting_limits.h"
#include "core/settings.h"
#include "core/stack.h"

namespace mirelva {

enum class Command : std::uint8_t { kBmp, kSplit, kRaw, kVa, kDng, kStats, kGuess, kStack, kEmva };

struct KnownLayout {
  bool width = false, height = false, depth = false, packing = false, msb = false, endian = false,
       header = false, stride = false, cfa = false;
};

struct RunOptions {
  Command command = Command::kBmp;
  std::vector<std::string> files;  // as given, in order, duplicates kept
  std::string listFile;            // further paths, one per line; "-" for stdin

  // Defaults are the dialog's start-up values.
  unsigned width = setting::kWidth.start;
  unsigned height = setting::kHeight.start;
  RawLayout layout{.depth = FindInputDepth(setting::kStartDepth)->bits};
  CfaPattern cfa = setting::kStartCfa;
  Pattern tile;  // the pattern when `cfa` is kTile
  std::array<unsigned, 3> gains = {setting::kGain.start, setting::kGain.start,
                                   setting::kGain.start};
  int ob = setting::kOffset.start;
  std::string curveFile;
  // Master dark and flat frames; empty: none.
  std::string darkFile;
  std::string flatFile;
  unsigned outDepth = setting::kStartOutputDepth;
  bool quiet = false;
  // Decode files that start as images all the same.
  bool anyBytes = false;
  int jobs = 0;  // files converted at once; 0: as many as the process has cores

  // Image outputs (bmp, split) and their colour (bmp).
  ImageFormat format = ImageFormat::kBmp;
  Demosaic demosaic = Demosaic::kCells;
  // Image and raw outputs as wide as the input, not as its widened rows.
  bool keepWidth = false;

  // DNG levels in sample units, the black one also what stats subtracts; a
  // white level of 0 is the depth's largest.
  std::uint32_t black = static_cast<std::uint32_t>(setting::kBlack.start);
  std::uint32_t white = static_cast<std::uint32_t>(setting::kWhite.start);
  std::string outDir;  // outputs go here, named from the input's file name; empty: beside it

  // Sharpness report.
  int gridSize = setting::kStartGrid;
  std::vector<std::pair<int, int>> windows;  // (column, row)
  bool allWindows = false;
  std::uint32_t threshold = setting::kThreshold.start;
  bool autoThreshold = false;  // each capture's threshold set from its own noise
  std::string reportFile = "va.out";
  // The emva command writes its HTML report only when asked.
  bool reportGiven = false;

  // Statistics.
  std::string region;  // "X,Y,W,H" in photosites; empty: the whole image
  bool json = false;   // stats and guess
  // Statistics as the processed 16-bit values rather than DN at the input's
  // depth; `black` is subtracted in either.
  bool statsIn16Bits = false;
  // Statistics of each position of the pattern's tile besides its channels.
  bool statsPositions = false;

  // Layout guess: candidates per file.
  unsigned top = 5;
  // The layout settings given rather than left at their defaults, which
  // the guess takes as known facts about the files.
  KnownLayout known;
  // Guess: the files are of one sensor mode, guessed as one.
  bool sameLayout = false;

  // The frames of each file every command reads.
  FrameChoice frames;

  // Stack: the per-photosite value and temporal deviation, as float TIFFs.
  std::string stackOut;
  std::string stackStd;  // empty: none written
  StackMethod stackMethod = StackMethod::kMean;

  // Statistics over the chosen frames of each file, photosite by photosite,
  // rather than of each frame.
  bool temporal = false;

  // The characterisation's images without a descriptor: the exposure time
  // of each file or image, the dark ones first, and the photons of each
  // bright one when they were measured.
  std::vector<std::string> darkImages;
  std::vector<std::string> brightImages;
  std::vector<double> exposuresNs;
  std::vector<double> photons;

  // The names of the options given, as the table names them: a command
  // whose input states part of the layout (the emva descriptor) refuses a
  // given option that contradicts it, and takes the rest from the input.
  std::vector<std::string> given;
};

// The decoding settings `options` ask for, the path left empty.
RawSettings SettingsOf(const RunOptions& options);

// The options whose decoding settings are `settings`, the inverse of
// SettingsOf; the others keep their defaults.
RunOptions OptionsOf(const RawSettings& settings);

}  // namespace mirelva
