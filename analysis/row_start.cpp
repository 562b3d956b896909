#include "analysis/row_start.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "analysis/samples.h"

namespace mirelva::analysis {
namespace {

// Starts whose rows are no more than this much rougher inside than the
// smoothest start's compete: a start off the samples' grid reads noise.
constexpr double kSmoothEnough = 1.2;
// Rows costing no more than a zero residual per sample (and rounding) hold
// one value throughout.
constexpr double kConstantMargin = 1.001;
// Without a seam this much rougher than the rows' insides, nothing says the
// file has a header.
constexpr double kClearSeam = 1.25;
// A start leaving no header or trailer wins unless another joins clearly
// worse.
constexpr double kPreferredShare = 0.98;
// Starts joining about as badly as the worst join are alike; the one
// nearest where the rows' ends line up over the file wins among them.
constexpr double kAlikeShare = 0.85;
// A packed stream's rows are tried this many samples to either side of
// where their ends line up.
constexpr std::int64_t kStreamReach = 8;

}  // namespace

Seam SeamScore(const DecodedRows& rows) {
  double seam = 0, inside = 0;
  std::size_t joins = 0;
  for (std::size_t r = 0; r + 1 < rows.rows.size(); ++r) {
    if (!rows.Consecutive(r, 1)) continue;
    const Samples& a = rows.rows[r];
    const Samples& b = rows.rows[r + 1];
    const std::size_t n = a.size();
    if (n < 8) continue;
    seam += Cost()(a[n - 2] - b[0]) + Cost()(a[n - 1] - b[1]);
    double row = 0;
    for (std::size_t s = 2; s < n; ++s)
      row += Cost()(b[s] - b[s - 2]);
    inside += 2 * row / static_cast<double>(n - 2);
    ++joins;
  }
  if (inside <= 0) return {};
  return {seam / inside, inside / static_cast<double>(joins)};
}

std::uint64_t FindRowStart(const RawLayout& format, const std::vector<RowBlock>& blocks,
                           std::uint64_t pitchBits, std::uint64_t samplesPerRow, std::uint64_t seam,
                           std::uint64_t fileBytes) {
  const unsigned period = ColourPeriodBytes(format);
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> preferred = {0};
  if (pitchBits % 8 == 0) {
    const std::uint64_t pitch = pitchBits / 8;
    std::vector<std::uint8_t> low, high;
    ByteColumnRanges(blocks, pitch, 1, low, high);
    // The longest run of columns that hold one constant fill byte, around
    // the row's end.
    std::uint64_t bestRun = 0, bestEnd = 0, run = 0;
    for (std::uint64_t i = 0; i < 2 * pitch; ++i) {
      const std::uint64_t column = i % pitch;
      const std::uint64_t before = (column + pitch - 1) % pitch;
      const bool constant = low[column] == high[column];
      run = !constant ? 0 : run > 0 && low[before] == low[column] ? std::min(run + 1, pitch) : 1;
      if (run > bestRun) {
        bestRun = run;
        bestEnd = column;
      }
    }
    if (bestRun >= 2 && bestRun < pitch) return (bestEnd + 1) % pitch * 8;
    // Aligned rows a byte short of a whole word end in one zero byte: the
    // row starts after it when no other column of the row is constant (in
    // a dark bit stream the top bits of every sample can be).
    if (bestRun == 1 && format.packing == Packing::kAligned && low[bestEnd] == 0) {
      std::uint64_t constantColumns = 0;
      for (std::uint64_t c = 0; c < pitch; ++c)
        constantColumns += low[c] == high[c];
      if (constantColumns == 1) return (bestEnd + 1) % pitch * 8;
    }
    const std::int64_t reach = 2 * static_cast<std::int64_t>(period);
    for (std::int64_t d = -reach; d <= reach; ++d) {
      const std::uint64_t start = (seam % pitch + pitch + d) % pitch * 8;
      if (std::find(starts.begin(), starts.end(), start) == starts.end()) starts.push_back(start);
    }
    preferred.push_back(fileBytes % pitch * 8);
  } else {
    // A packed stream: no padding, and the samples lie on one grid.
    const std::uint64_t estimate = seam * 8 / format.depth;
    for (std::int64_t d = -kStreamReach; d <= kStreamReach; ++d)
      starts.push_back((estimate + samplesPerRow + d) % samplesPerRow * format.depth);
  }
  for (std::uint64_t start : preferred) {
    if (std::find(starts.begin(), starts.end(), start) == starts.end()) starts.push_back(start);
  }
  std::vector<Seam> seams;
  DecodedRows rows;
  for (std::uint64_t start : starts) {
    DecodeBlocksInto(format, blocks, start, pitchBits, samplesPerRow, 2, rows);
    seams.push_back(SeamScore(rows));
  }
  // A start off the samples' own grid cuts every sample in the wrong place:
  // the rows turn to noise inside, and in a clipped scene that noise can
  // make a seam of its own. Only starts whose rows are about as smooth as
  // the smoothest compete. Rows of one value throughout are no reading of
  // the picture (a start a byte into 8-bit words reads only their unused
  // high bytes): they neither compete nor set the smoothness.
  const double constantRows = 2 * Cost()(0) * kConstantMargin;
  double smoothest = std::numeric_limits<double>::infinity();
  for (const Seam& seam : seams) {
    if (seam.inside > constantRows) smoothest = std::min(smoothest, seam.inside);
  }
  std::vector<double> scores;
  for (const Seam& seam : seams) {
    const bool competes = seam.inside > constantRows && seam.inside <= kSmoothEnough * smoothest;
    scores.push_back(competes ? seam.score : 0.0);
  }
  const double best = *std::max_element(scores.begin(), scores.end());
  if (Trace()) {
    for (std::size_t i = 0; i < starts.size(); ++i)
      std::fprintf(stderr, "    start %llu seam %.3f\n", static_cast<unsigned long long>(starts[i]),
                   scores[i]);
  }
  for (std::uint64_t start : preferred) {
    const std::size_t i = std::find(starts.begin(), starts.end(), start) - starts.begin();
    if (scores[i] >= best * kPreferredShare || best < kClearSeam) return start;
  }
  // Where clipped or flat edges make several starts join about as badly,
  // the one nearest where the rows' ends line up over the whole file wins.
  const std::uint64_t seamBit = seam * 8 % pitchBits;
  const auto away = [&](std::uint64_t start) {
    const std::uint64_t d = (start + pitchBits - seamBit) % pitchBits;
    return std::min(d, pitchBits - d);
  };
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (scores[i] < best * kAlikeShare) continue;
    const bool nearer = away(starts[i]) < away(starts[chosen]) ||
                        (away(starts[i]) == away(starts[chosen]) && scores[i] > scores[chosen]);
    if (scores[chosen] < best * kAlikeShare || nearer) chosen = i;
  }
  return starts[chosen];
}

}  // namespace mirelva::analysis
