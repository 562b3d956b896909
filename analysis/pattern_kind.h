// The pattern kind stage: whether the photosites of an image repeat their
// colours every two (a Bayer order), every four with each colour a 2x2 block
// (Quad Bayer), not at all (monochrome), or in a 4x4 tile that is neither
// (RGB-IR and its like).
//
// Neighbouring photosites of a natural scene differ less the closer they
// lie, so on a monochrome sensor samples one apart agree better than samples
// two apart. Under a colour filter, neighbours of other colours differ by
// the scene's colour and the filters' unlike sensitivities as well: a Bayer
// image's samples one apart differ more than its samples two apart, which
// see one colour. A Quad Bayer image's samples one apart agree within a 2x2
// block and differ across its edge. The colours also show in the means of
// the tile's positions: a filter passes its own share of the light, so the
// means of unlike filters stand apart and those of like ones agree.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "analysis/bayer_order.h"
#include "analysis/file_sample.h"
#include "analysis/layout_guess.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

struct PatternEvidence {
  PatternKind kind = PatternKind::kBayer;
  // Signs, each a log ratio, 0 where the sign says nothing:
  // samples one apart against two apart (> 0 under a colour filter);
  double neighbourExcess = 0;
  // across 2x2 blocks against within them (> 0 for Quad Bayer);
  double blockEdge = 0;
  // the spread of the 2x2 cell's means (> 0 under a colour filter);
  double cellSpread = 0;
  // positions of one 2x2 cell's colour that disagree (> 0 for a tile);
  double tileSpread = 0;
  // The neighbour excess along rows or down columns, whichever is less:
  // > 0 only where colours alternate both ways, as under a colour filter.
  // A monochrome image read as rows of half its width alternates down its
  // columns only, between the halves of each row.
  double leastExcess = 0;
  // Samples one apart down columns against along rows: a scene's rows
  // agree with the row below about as well as neighbours along a row, but
  // rows read at a wrong pitch lie under another part of the picture.
  double rowStep = 0;
  // Means per position of the 4x4 tile above the black level, row-major.
  std::array<double, 16> means{};
  // For a tile: its positions grouped by their means, largest group first.
  std::vector<PositionGroup> groups;
  // For Quad Bayer: the orders of its 2x2 blocks, as the Bayer order stage
  // reads the image binned to one sample a block.
  std::vector<CfaBelief> quadOrders;
};

// The kind of the pattern in rows spread over the image of `height` rows of
// `width` samples in `layout`, the first row being the tile's first.
Result<PatternEvidence> FindPatternKind(const FileReader& reader, const RawLayout& layout,
                                        std::uint32_t width, std::uint32_t height);

// The signs from rows of samples: `rows` holds `bands` runs of
// `rowsPerBand` consecutive rows of `width` samples each, every run starting
// on a tile row (a multiple of four).
PatternEvidence PatternOfRows(const std::vector<std::uint16_t>& rows, std::uint32_t width,
                              std::uint32_t rowsPerBand, std::uint32_t bands);

// The candidates with the kind of each layout's pattern: a monochrome
// layout's orders become one candidate, a Quad Bayer layout's are its
// blocks' orders, a tile's carry its position groups. Unranked.
Result<std::vector<LayoutCandidate>> WithPatternKinds(const FileReader& reader,
                                                      std::vector<LayoutCandidate> candidates);

}  // namespace mirelva::analysis
