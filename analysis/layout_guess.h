// The layout detective: given only the bytes of a headerless raw file, the
// layouts that could have produced it, likeliest first.
//
// The file is read in a few hundred rows' worth of places, never whole:
//   - the sample format (depth, packing, byte order) is the one under which
//     the bytes describe the smoothest image, counted in bits a simple
//     predictor would need per byte of file;
//   - the row pitch is the byte lag at which the file repeats best, two rows
//     of the same colours apart;
//   - the row start is where constant padding ends or, without padding,
//     where each row's last samples jump to the next row's first;
//   - the width is what is left of a row once constant columns are dropped;
//   - header and trailing bytes are rows at either end that do not follow
//     the image's rows;
//   - the Bayer order puts green on the diagonal whose samples agree, and
//     blue where the other diagonal varies more for its level and grows
//     towards the top of the picture (weak signs: the scores say so);
//   - samples in 16-bit words that never reach their top bits read as the
//     narrower depth, unless their floor is the black pedestal of the next
//     depth up (a dark capture); the other depth is the runner-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/hints.h"
#include "core/formats.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

// How the colours of the pattern repeat: every two photosites (a Bayer
// order), every four in 2x2 blocks (Quad Bayer), not at all (monochrome),
// or in a 4x4 tile of another kind.
enum class PatternKind : std::uint8_t { kBayer, kMono, kQuad, kTile };

// Positions of a 4x4 tile (row-major) whose means agree, and their mean
// relative to the brightest group's.
struct PositionGroup {
  std::vector<std::uint8_t> positions;
  double level = 0;
};

struct LayoutCandidate {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  RawLayout layout;
  // The Bayer order; for Quad Bayer, the order of its 2x2 blocks.
  CfaPattern cfa = CfaPattern::kRggb;
  PatternKind kind = PatternKind::kBayer;
  // For a tile of another kind: its positions grouped by their means,
  // largest group first.
  std::vector<PositionGroup> tileGroups;
  double score = 0;  // 0..1; the probability that this one is right
  // The probability that the layout is right, whatever the pattern.
  double layoutScore = 0;
  // Frames of `height` rows the file holds one after another; 1 for one
  // image. The frames lie back to back: a gap between them is not found.
  std::uint64_t frames = 1;
  // The pedestal and the clip level in the sample's own units, where the
  // samples show them.
  std::optional<std::uint32_t> black, white;
  // How sure the detective is of red against blue, green's place given: 0
  // when the evidence cannot tell them apart, 1 when it is sure.
  double orderConfidence = 0;
  // Bits from one row's start to the next, as the rows were found.
  std::uint64_t pitchBits = 0;

  bool SameLayout(const LayoutCandidate& other) const {
    return width == other.width && height == other.height && layout == other.layout;
  }
};

// What the detective reads: the file's size and a way to read part of it.
struct GuessInput {
  std::uint64_t size = 0;
  // Fills `out` from `offset`; the range lies inside the file.
  std::function<Status(std::uint64_t offset, std::span<std::uint8_t> out)> read;
};

// At most `top` candidates, best first; fewer when fewer are plausible.
// Only candidates that agree with `hints` are ranked. A source too small or
// too featureless to say anything, or one that contradicts the hints, is an
// error, never a guess.
Result<std::vector<LayoutCandidate>> GuessLayouts(const GuessInput& input, std::size_t top,
                                                  const LayoutHints& hints = {});

// The same for a file on disk, read through the project's byte source;
// errors name the cause, not the path.
Result<std::vector<LayoutCandidate>> GuessFileLayouts(const std::filesystem::path& path,
                                                      std::size_t top,
                                                      const LayoutHints& hints = {});

}  // namespace mirelva::analysis
