#include "analysis/pattern_kind.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <utility>

#include "analysis/decoded_rows.h"
#include "analysis/geometry.h"
#include "analysis/samples.h"
#include "analysis/scoring.h"

namespace mirelva::analysis {
namespace {

// Runs of consecutive rows read: eight rows hold two tiles' height, enough
// for every row phase and its neighbour below.
constexpr std::uint32_t kBands = 24;
constexpr std::uint32_t kRowsPerBand = 8;
// The black level lies at the darkest two-hundredth, as in the order stage.
constexpr std::size_t kBlackShare = 200;
constexpr std::uint32_t kBlackStep = 7;
// Means a twentieth apart are two groups; nearer ones, one filter's.
constexpr double kGroupGap = 0.05;
// Layouts, likeliest first, whose rows are also read at twice and half
// their pitch: a third never held the right one.
constexpr std::size_t kOtherReadings = 2;

// A layout whose samples one apart differ this much more than two apart
// both along its rows and down its columns, and whose cell colours stand
// this far apart, is plainly a Bayer image's:
// then the rows are read at no other pitch, where a wrong layout's rows
// might pass for a monochrome image's.
constexpr double kPlainBayer = 0.3;
// Groups to either side of half a row pitch read for Quad Bayer rows: a
// row of twice the width is found within a couple of groups.
constexpr std::uint64_t kQuadPitchGroups = 3;

// Thresholds inside the ranges that told every kind apart on generated
// captures of the even photographs (bench/guess_pattern.py, 46 files whose
// layout was found: monochrome, Bayer, Quad Bayer and RGB-IR through 38
// cameras' colour responses under 8 lights), nearer the middle of each gap.
constexpr double kQuadEdge = 0.25;
constexpr double kMonoExcess = 0.05;
constexpr double kMonoSpread = 0.06;
constexpr double kTileSpread = 0.05;

double LogRatio(double a, double b) {
  return std::log(std::max(a, 1e-9) / std::max(b, 1e-9));
}

// The largest log ratio between the means of `positions`, each raised by
// `floor` so that a dark image's noise does not pass for colour.
template <typename Means, typename Positions>
double SpreadOf(const Means& means, const Positions& positions, double floor) {
  double lo = 1e300, hi = -1e300;
  for (int p : positions) {
    lo = std::min(lo, std::max(means[p], 0.0) + floor);
    hi = std::max(hi, std::max(means[p], 0.0) + floor);
  }
  return LogRatio(hi, lo);
}

std::vector<PositionGroup> GroupPositions(const std::array<double, 16>& means, double floor) {
  std::array<int, 16> order;
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](int a, int b) { return means[a] > means[b]; });
  const auto level = [&](int p) { return std::max(means[p], 0.0) + floor; };
  std::vector<PositionGroup> groups;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || LogRatio(level(order[i - 1]), level(order[i])) > kGroupGap) groups.emplace_back();
    groups.back().positions.push_back(static_cast<std::uint8_t>(order[i]));
  }
  const double brightest = level(order[0]);
  for (PositionGroup& g : groups) {
    std::sort(g.positions.begin(), g.positions.end());
    double sum = 0;
    for (std::uint8_t p : g.positions)
      sum += level(p);
    g.level = sum / static_cast<double>(g.positions.size()) / brightest;
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const PositionGroup& a, const PositionGroup& b) {
                     return a.positions.size() > b.positions.size();
                   });
  return groups;
}

// The Bayer orders of the image binned to one sample per 2x2 block.
std::vector<CfaBelief> BinnedOrders(const std::vector<std::uint16_t>& rows, std::uint32_t width,
                                    std::uint32_t rowsPerBand, std::uint32_t bands) {
  DecodedRows binned;
  const std::uint32_t half = width / 2;
  binned.count = half;
  for (std::uint32_t b = 0; b < bands; ++b) {
    for (std::uint32_t r = 0; r + 1 < rowsPerBand; r += 2) {
      Samples row(half + 8);
      const std::uint16_t* top = rows.data() + (std::size_t{b} * rowsPerBand + r) * width;
      const std::uint16_t* bottom = top + width;
      for (std::uint32_t c = 0; c < half; ++c) {
        row[c] = static_cast<std::uint16_t>(
            (top[2 * c] + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1] + 2) / 4);
      }
      binned.rows.push_back(std::move(row));
      binned.index.push_back(r / 2);
      binned.block.push_back(b);
    }
  }
  return FindCfa(binned, half, 0, rowsPerBand / 2);
}

}  // namespace

PatternEvidence PatternOfRows(const std::vector<std::uint16_t>& rows, std::uint32_t width,
                              std::uint32_t rowsPerBand, std::uint32_t bands) {
  PatternEvidence evidence;
  if (width < 8 || rowsPerBand < 5 || bands == 0) return evidence;
  const auto at = [&](std::uint32_t band, std::uint32_t row, std::uint32_t column) {
    return static_cast<double>(rows[(std::size_t{band} * rowsPerBand + row) * width + column]);
  };
  std::vector<std::uint16_t> some;
  for (std::size_t i = 0; i < rows.size(); i += kBlackStep)
    some.push_back(rows[i]);
  const std::size_t darkest = some.size() / kBlackShare;
  std::nth_element(some.begin(), some.begin() + static_cast<std::ptrdiff_t>(darkest), some.end());
  const double black = some[darkest];

  std::array<double, 16> sums{};
  std::array<double, 16> counts{};
  // Differences one apart by the phase of the first sample in the tile,
  // along rows and down columns, and two apart.
  std::array<double, 4> across{}, down{};
  std::array<double, 4> acrossCount{}, downCount{};
  double twoAcross = 0, twoAcrossCount = 0, twoDown = 0, twoDownCount = 0;
  const std::uint32_t columns = width - width % 4;
  for (std::uint32_t b = 0; b < bands; ++b) {
    for (std::uint32_t r = 0; r < rowsPerBand; ++r) {
      for (std::uint32_t c = 0; c < columns; ++c) {
        const double v = at(b, r, c);
        const std::size_t position = (r % 4) * 4 + c % 4;
        sums[position] += v - black;
        counts[position] += 1;
        if (c + 2 < columns) {
          across[c % 4] += std::abs(v - at(b, r, c + 1));
          acrossCount[c % 4] += 1;
          twoAcross += std::abs(v - at(b, r, c + 2));
          twoAcrossCount += 1;
        }
        if (r + 2 < rowsPerBand) {
          down[r % 4] += std::abs(v - at(b, r + 1, c));
          downCount[r % 4] += 1;
          twoDown += std::abs(v - at(b, r + 2, c));
          twoDownCount += 1;
        }
      }
    }
  }
  for (std::size_t p = 0; p < 16; ++p)
    evidence.means[p] = counts[p] > 0 ? sums[p] / counts[p] : 0;
  for (std::size_t p = 0; p < 4; ++p) {
    across[p] /= std::max(acrossCount[p], 1.0);
    down[p] /= std::max(downCount[p], 1.0);
  }
  const double twoApart = (twoAcross + twoDown) / std::max(twoAcrossCount + twoDownCount, 1.0);
  const double oneAcross = std::accumulate(across.begin(), across.end(), 0.0) / 4;
  const double oneDown = std::accumulate(down.begin(), down.end(), 0.0) / 4;
  evidence.neighbourExcess = LogRatio((oneAcross + oneDown) / 2 + 1, twoApart + 1);
  evidence.rowStep = LogRatio(oneDown + 1, oneAcross + 1);
  evidence.leastExcess =
      std::min(LogRatio(oneAcross + 1, twoAcross / std::max(twoAcrossCount, 1.0) + 1),
               LogRatio(oneDown + 1, twoDown / std::max(twoDownCount, 1.0) + 1));
  // Both along rows and down columns: rows read two to one or half to one
  // keep the blocks' edges along them only.
  evidence.blockEdge = std::min(LogRatio(across[1] + across[3] + 1, across[0] + across[2] + 1),
                                LogRatio(down[1] + down[3] + 1, down[0] + down[2] + 1));
  // Means count against the noise two samples apart show: in a dark
  // image, colour cannot stand out of it.
  const double floor = twoApart + 1;
  // The 2x2 cell's four colours, each over its four places in the tile.
  std::array<double, 4> cell{};
  for (std::size_t p = 0; p < 16; ++p)
    cell[((p / 4) % 2) * 2 + p % 2] += evidence.means[p] / 4;
  evidence.cellSpread = SpreadOf(cell, std::array<int, 4>{0, 1, 2, 3}, floor);
  // A tile whose places of one cell colour disagree.
  for (int cellRow = 0; cellRow < 2; ++cellRow) {
    for (int cellColumn = 0; cellColumn < 2; ++cellColumn) {
      const int first = cellRow * 4 + cellColumn;
      evidence.tileSpread =
          std::max(evidence.tileSpread,
                   SpreadOf(evidence.means,
                            std::array<int, 4>{first, first + 2, first + 8, first + 10}, floor));
    }
  }
  if (evidence.blockEdge > kQuadEdge) {
    evidence.kind = PatternKind::kQuad;
    evidence.quadOrders = BinnedOrders(rows, width, rowsPerBand, bands);
  } else if (evidence.neighbourExcess < kMonoExcess &&
             std::max(evidence.cellSpread, evidence.tileSpread) < kMonoSpread) {
    evidence.kind = PatternKind::kMono;
  } else if (evidence.tileSpread > kTileSpread) {
    evidence.kind = PatternKind::kTile;
    evidence.groups = GroupPositions(evidence.means, floor);
  }
  return evidence;
}

Result<PatternEvidence> FindPatternKind(const FileReader& reader, const RawLayout& layout,
                                        std::uint32_t width, std::uint32_t height) {
  if (height < 2 * kRowsPerBand || width < 8) return PatternEvidence{};
  const std::uint32_t bands = std::min(kBands, height / kRowsPerBand);
  std::vector<std::uint16_t> rows(std::size_t{width} * kRowsPerBand * bands + 8);
  const std::uint64_t bits = RowBytes(layout, width) * 8;
  std::uint32_t read = 0;
  for (std::uint32_t b = 0; b < bands; ++b) {
    const std::uint64_t middle = std::uint64_t{height} * (2 * b + 1) / (2 * std::uint64_t{bands});
    const std::uint32_t first = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(middle / 4 * 4, (height - kRowsPerBand) / 4 * 4));
    const std::uint64_t bit = RowStartBit(layout, width, first);
    const std::uint64_t end = RowStartBit(layout, width, first + kRowsPerBand - 1) + bits;
    if ((end + 7) / 8 > reader.size()) break;
    Result<Bytes> bytes = reader.Read(bit / 8, (end + 7) / 8 - bit / 8);
    if (!bytes) return bytes.error();
    const RowBlock block{bit / 8, std::move(bytes.value())};
    bool whole = true;
    for (std::uint32_t r = 0; r < kRowsPerBand && whole; ++r) {
      whole = DecodeFromBlock(layout, block, RowStartBit(layout, width, first + r), width, bits,
                              rows.data() + (std::size_t{read} * kRowsPerBand + r) * width);
    }
    if (whole) ++read;
  }
  if (read == 0) return PatternEvidence{};
  return PatternOfRows(rows, width, kRowsPerBand, read);
}

namespace {

// The candidate of `g`, a reading of rows other than the one the Bayer
// stages settled on.
LayoutCandidate ReadingOf(const LayoutCandidate& base, const Geometry& g) {
  LayoutCandidate c = base;
  c.width = g.width;
  c.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.rows, 0xFFFFFFFF));
  c.layout = LayoutOf(g);
  c.pitchBits = g.pitchBits;
  return c;
}

// Whether reading `a` shows the image better than reading `b`, both
// monochrome or Quad Bayer. Rows read at a wrong pitch lie under another
// part of the picture: the image's own rows agree best with the row below.
// Edges of 2x2 blocks show in no monochrome image at any pitch, but a Quad
// Bayer image read four rows to one has no colours of its own in its 2x2
// cells: Quad Bayer goes first.
bool BetterReading(const PatternEvidence& a, const PatternEvidence& b) {
  if ((a.kind == PatternKind::kQuad) != (b.kind == PatternKind::kQuad))
    return a.kind == PatternKind::kQuad;
  return a.rowStep < b.rowStep;
}

bool Patterned(const PatternEvidence& e) {
  return e.kind == PatternKind::kMono || e.kind == PatternKind::kQuad;
}

// The pattern and candidate of the rows read at the base's row pitch times
// 2 to the power `longer`, when that reading shows monochrome or Quad Bayer:
// a monochrome image's rows repeat best one row apart, which the Bayer
// stages take for two rows of half the width; a Quad Bayer image's colours
// repeat four rows apart, which they take for two rows of twice the width.
// Rows of a fraction of the pitch are read both exactly at that fraction,
// from the base's first row, and where the lag searched afresh settles: a
// search near a Quad Bayer image's pitch can settle a 2x2 block off, which
// breaks the tile. Rows of twice the pitch may start at either of the
// base's rows: only the search tells.
Result<std::optional<std::pair<LayoutCandidate, PatternEvidence>>> OtherReading(
    const FileReader& reader, const LayoutCandidate& base, int longer) {
  using Found = std::optional<std::pair<LayoutCandidate, PatternEvidence>>;
  const std::uint64_t lag = base.pitchBits / 4;
  if (longer < 0 && (lag % (std::uint64_t{1} << -longer) != 0 || lag < 64)) return Found{};
  RawLayout format = base.layout;
  format.header = 0;
  format.stride = 0;
  Found best;
  const auto weigh = [&](Result<std::optional<Geometry>> fitted) -> Status {
    if (!fitted) return fitted.error();
    if (!fitted.value()) return Ok();
    const LayoutCandidate c = ReadingOf(base, *fitted.value());
    if (best && best->first.SameLayout(c)) return Ok();
    Result<PatternEvidence> evidence = FindPatternKind(reader, c.layout, c.width, c.height);
    if (!evidence) return evidence.error();
    const PatternEvidence& e = evidence.value();
    if (Trace()) {
      std::fprintf(stderr,
                   "pattern %ux%u: kind %d neighbour excess %.4f block edge %.4f cell spread %.4f "
                   "tile spread %.4f least excess %.4f row step %.4f\n",
                   c.width, c.height, static_cast<int>(e.kind), e.neighbourExcess, e.blockEdge,
                   e.cellSpread, e.tileSpread, e.leastExcess, e.rowStep);
    }
    if (!Patterned(e) || (best && !BetterReading(e, best->second))) return Ok();
    best = std::pair{c, std::move(evidence.value())};
    return Ok();
  };
  if (longer < 0) {
    const std::uint64_t pitch = base.pitchBits >> -longer;
    const std::uint64_t start = std::uint64_t{base.layout.header} * 8;
    if (Status s = weigh(FitGeometryExact(reader, format, pitch, start)); !s) return s.error();
    // Rows of twice a Quad Bayer image's width found a group or two off
    // halve to rows a group off, which break the tile: the pitches a few
    // groups to either side are read too, until one shows Quad Bayer.
    const std::uint64_t group = std::uint64_t{GroupBytes(format)} * 8;
    for (std::uint64_t k = 1; k <= kQuadPitchGroups && longer == -1; ++k) {
      if (best && best->second.kind == PatternKind::kQuad) break;
      for (const bool shorter : {true, false}) {
        if (shorter && pitch <= k * group) continue;
        const std::uint64_t other = shorter ? pitch - k * group : pitch + k * group;
        if (Status s = weigh(FitGeometryExact(reader, format, other, start)); !s) return s.error();
      }
    }
  }
  if (Status s = weigh(FitGeometry(reader, format, longer > 0 ? lag << longer : lag >> -longer, 0));
      !s)
    return s.error();
  return best;
}

}  // namespace

Result<std::vector<LayoutCandidate>> WithPatternKinds(const FileReader& reader,
                                                      std::vector<LayoutCandidate> candidates) {
  std::vector<LayoutCandidate> kinds;
  // Each layout's evidence at its own pitch first.
  std::vector<std::optional<PatternEvidence>> own(candidates.size());
  bool plainBayer = false;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const LayoutCandidate& c = candidates[i];
    if (std::any_of(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(i),
                    [&](const LayoutCandidate& b) { return b.SameLayout(c); }))
      continue;
    Result<PatternEvidence> found = FindPatternKind(reader, c.layout, c.width, c.height);
    if (!found) return found.error();
    own[i] = std::move(found.value());
    plainBayer =
        plainBayer || (own[i]->kind == PatternKind::kBayer && own[i]->leastExcess > kPlainBayer &&
                       own[i]->cellSpread > kPlainBayer);
  }
  std::size_t layouts = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const LayoutCandidate& c = candidates[i];
    if (!own[i]) continue;
    // The layout's belief: its orders' together.
    double layoutScore = 0;
    for (const LayoutCandidate& other : candidates)
      if (other.SameLayout(c)) layoutScore += other.score;
    PatternEvidence evidence = std::move(*own[i]);
    if (Trace()) {
      std::fprintf(stderr,
                   "pattern %ux%u: kind %d neighbour excess %.4f block edge %.4f cell spread %.4f "
                   "tile spread %.4f least excess %.4f row step %.4f\n",
                   c.width, c.height, static_cast<int>(evidence.kind), evidence.neighbourExcess,
                   evidence.blockEdge, evidence.cellSpread, evidence.tileSpread,
                   evidence.leastExcess, evidence.rowStep);
    }
    LayoutCandidate base = c;
    ++layouts;
    // Rows read at a quarter or half of their pitch look as little like a
    // Bayer image as a monochrome one's own: of the readings that show
    // monochrome or Quad Bayer, the better is kept.
    for (const int longer : {-1, -2, 1}) {
      if (layouts > kOtherReadings || plainBayer) break;
      auto other = OtherReading(reader, c, longer);
      if (!other) return other.error();
      if (!other.value()) continue;
      if (Patterned(evidence) && !BetterReading(other.value()->second, evidence)) continue;
      base = other.value()->first;
      evidence = std::move(other.value()->second);
    }
    switch (evidence.kind) {
      case PatternKind::kMono: {
        LayoutCandidate mono = base;
        mono.kind = PatternKind::kMono;
        mono.score = layoutScore;
        mono.orderConfidence = 1;
        kinds.push_back(mono);
        break;
      }
      case PatternKind::kQuad:
        for (const CfaBelief& order : evidence.quadOrders) {
          LayoutCandidate quad = base;
          quad.kind = PatternKind::kQuad;
          quad.cfa = order.cfa;
          quad.score = layoutScore * order.probability;
          quad.orderConfidence = OrderConfidence(evidence.quadOrders, order.cfa);
          kinds.push_back(quad);
        }
        break;
      case PatternKind::kBayer:
      case PatternKind::kTile:
        for (const LayoutCandidate& other : candidates) {
          if (!other.SameLayout(c)) continue;
          kinds.push_back(other);
          kinds.back().kind = evidence.kind;
          kinds.back().tileGroups = evidence.groups;
        }
        break;
    }
  }
  return kinds;
}

}  // namespace mirelva::analysis
