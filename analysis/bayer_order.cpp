#include "analysis/bayer_order.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace mirelva::analysis {
namespace {

// Every seventh sample, a prime step, visits all four colours evenly.
constexpr std::uint32_t kBlackStep = 7;
// The black level lies at the darkest two-hundredth: below it lie only the
// dead and the noisiest pixels.
constexpr std::size_t kBlackShare = 200;
// How strongly the diagonals' agreement speaks for green, against their
// brightness: green's two samples see one colour, yet either pair may be
// the brighter in a scene of one hue.
constexpr double kAgreementWeight = 4.0;
constexpr double kBrightnessWeight = 1.0;
// Blue's spread for its level, and its share growing towards the sky.
constexpr double kSpreadWeight = 2.0;
constexpr double kSkyWeight = 1.3;
// Weak signs never make one order nearly certain: at most logistic(2), 0.88.
constexpr double kMostSure = 2.0;

double Logistic(double x) {
  return 1.0 / (1.0 + std::exp(-x));
}

// Sums per 2x2 position, above an estimated black level.
struct CellStats {
  std::array<double, 4> sum = {};
  std::array<double, 4> squares = {};
  std::array<double, 4> upper = {};  // sums over the image's upper half
  double mainDiagonal = 0, otherDiagonal = 0;
  std::size_t cells = 0;
};

}  // namespace

std::vector<CfaBelief> FindCfa(const DecodedRows& rows, std::uint32_t width, std::uint64_t firstRow,
                               std::uint64_t rowCount) {
  // Pairs of rows that start a 2x2 cell of the image.
  std::vector<std::size_t> pairs;
  for (std::size_t r = 0; r + 1 < rows.rows.size(); ++r) {
    if (!rows.Consecutive(r, 1)) continue;
    if (rows.index[r] < firstRow || rows.index[r + 1] >= firstRow + rowCount) continue;
    if ((rows.index[r] - firstRow) % 2 != 0) continue;
    pairs.push_back(r);
  }
  if (pairs.empty() || width < 2) {
    return {{CfaPattern::kRggb, 0.25},
            {CfaPattern::kGrbg, 0.25},
            {CfaPattern::kGbrg, 0.25},
            {CfaPattern::kBggr, 0.25}};
  }
  // The black level, so that a channel's spread is measured against the
  // light it got, not the offset.
  std::vector<std::uint16_t> some;
  for (std::size_t r : pairs) {
    for (std::uint32_t c = 0; c < width; c += kBlackStep)
      some.push_back(rows.rows[r][c]);
  }
  const std::size_t at = some.size() / kBlackShare;
  std::nth_element(some.begin(), some.begin() + static_cast<std::ptrdiff_t>(at), some.end());
  const double black = some[at];
  // Positions of the 2x2 cell: 0 top-left, 1 top-right, 2 bottom-left,
  // 3 bottom-right.
  CellStats stats;
  for (std::size_t r : pairs) {
    const Samples& top = rows.rows[r];
    const Samples& bottom = rows.rows[r + 1];
    const bool inUpperHalf = rows.index[r] - firstRow < rowCount / 2;
    for (std::uint32_t c = 0; c + 1 < width; c += 2) {
      const std::array<double, 4> v = {top[c] - black, top[c + 1] - black, bottom[c] - black,
                                       bottom[c + 1] - black};
      for (int i = 0; i < 4; ++i) {
        stats.sum[i] += v[i];
        stats.squares[i] += v[i] * v[i];
        if (inUpperHalf) stats.upper[i] += v[i];
      }
      stats.mainDiagonal += std::abs(v[0] - v[3]);
      stats.otherDiagonal += std::abs(v[1] - v[2]);
      ++stats.cells;
    }
  }
  const double n = static_cast<double>(stats.cells);
  std::array<double, 4> mean, spread;
  for (int i = 0; i < 4; ++i) {
    mean[i] = stats.sum[i] / n;
    spread[i] = std::sqrt(std::max(0.0, stats.squares[i] / n - mean[i] * mean[i]));
    mean[i] = std::max(mean[i], 0.0) + 1.0;
  }
  // Green on the diagonal whose two samples agree, and is usually the
  // brighter pair as well.
  const double greenOnMain =
      Logistic(kAgreementWeight * std::log((stats.otherDiagonal + 1) / (stats.mainDiagonal + 1)) +
               kBrightnessWeight * std::log((mean[0] + mean[3]) / (mean[1] + mean[2])));
  // Of the other two, blue is the one that varies more for its level: it
  // collects the least light, so noise weighs more in it, and natural
  // scenes swing more in blue (sky against ground, sun against shade) than
  // in red. And blue's share grows towards the top of the picture, where
  // daylight scenes have their sky. Both are weak signs, together right
  // about two times in three on photographs: the scores say so.
  const auto blueFirst = [&](int a, int b) {
    const double relative =
        std::log((spread[a] + 1) / mean[a]) - std::log((spread[b] + 1) / mean[b]);
    // Sums above the black level; noise may take a dark half below it.
    const auto level = [](double sum) { return std::max(sum, 0.0) + 1.0; };
    const double upper = std::log(level(stats.upper[a]) / level(stats.upper[b]));
    const double lower =
        std::log(level(stats.sum[a] - stats.upper[a]) / level(stats.sum[b] - stats.upper[b]));
    const double sign = kSpreadWeight * relative + kSkyWeight * (upper - lower);
    return std::isfinite(sign) ? Logistic(std::clamp(sign, -kMostSure, kMostSure)) : 0.5;
  };
  const double blueTopRightIfMain = blueFirst(1, 2);
  const double blueTopLeftIfOther = blueFirst(0, 3);
  return {
      {CfaPattern::kGrbg, greenOnMain * (1 - blueTopRightIfMain)},
      {CfaPattern::kGbrg, greenOnMain * blueTopRightIfMain},
      {CfaPattern::kRggb, (1 - greenOnMain) * (1 - blueTopLeftIfOther)},
      {CfaPattern::kBggr, (1 - greenOnMain) * blueTopLeftIfOther},
  };
}

double OrderConfidence(const std::vector<CfaBelief>& beliefs, CfaPattern cfa) {
  const auto swapped = [](CfaPattern c) {
    switch (c) {
      case CfaPattern::kRggb:
        return CfaPattern::kBggr;
      case CfaPattern::kBggr:
        return CfaPattern::kRggb;
      case CfaPattern::kGrbg:
        return CfaPattern::kGbrg;
      case CfaPattern::kGbrg:
        return CfaPattern::kGrbg;
      default:
        return c;
    }
  };
  double mine = 0, other = 0;
  for (const CfaBelief& b : beliefs) {
    if (b.cfa == cfa) mine = b.probability;
    if (b.cfa == swapped(cfa)) other = b.probability;
  }
  return mine + other > 0 ? std::abs(mine - other) / (mine + other) : 0.0;
}

}  // namespace mirelva::analysis
