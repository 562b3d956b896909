#include "analysis/row_ends.h"

#include <algorithm>
#include <limits>

#include "analysis/row_pitch.h"
#include "analysis/samples.h"

namespace mirelva::analysis {
namespace {

// The rows' likeness finds the lag within a few groups: lags this many
// colour periods to either side are searched for the rows' ends.
constexpr std::uint64_t kReachPeriods = 4;
// Padding is a run of at least three constant bytes; a format's unused
// bytes, one in every word, are not.
constexpr std::uint64_t kMinPaddingRun = 3;
// Fewer constant columns than this are a dark or clipped picture's, not
// padding.
constexpr std::uint64_t kMinPadding = 8;
// Row ends stand out when the windows' peak is this much above their mean.
constexpr double kClearEnd = 1.3;
// A lag spans several row pairs when every row end it should hold comes
// halfway from the mean to the peak.
constexpr double kEndShare = 0.5;

// Each sample's jump to the next sample of its colour, in bits, at the
// byte where its group starts.
struct Jumps {
  std::uint64_t at;  // byte of the first group
  std::vector<float> bits;
};

// For a lag: the jumps summed by column, in windows of a colour period; and
// the columns that never change (padding).
struct Profile {
  std::uint64_t lag = 0;
  std::vector<double> window;  // window[c]: columns c - period + 1 .. c
  double peak = 0, mean = 0;
  std::uint64_t peakEnd = 0;
  std::uint64_t constant = 0;
};

std::vector<Jumps> FindJumps(const RawLayout& format, const std::vector<RowBlock>& blocks) {
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  std::vector<Jumps> jumps;
  Samples samples;
  for (const RowBlock& block : blocks) {
    const Bytes& bytes = block.bytes;
    const unsigned bestPhase = SmoothestPhase(format, bytes, samples);
    // Two rows and a half of each block hold two row ends.
    const std::size_t count = (bytes.size() / 2 - bestPhase) / groupBytes * groupSamples;
    samples.resize(count + 8);
    DecodeSamples(format, bytes.data() + bestPhase, 0, count, samples.data());
    Jumps jump{block.offset + bestPhase, {}};
    const std::size_t whole = count > 2 ? (count - 2) / groupSamples * groupSamples : 0;
    jump.bits.resize(whole);
    for (std::size_t i = 0; i < whole; ++i)
      jump.bits[i] = Cost()(samples[i] - samples[i + 2]);
    jumps.push_back(std::move(jump));
  }
  return jumps;
}

}  // namespace

RowLagFit RefineRowLag(const RawLayout& format, const std::vector<RowBlock>& blocks,
                       std::uint64_t lag, const std::vector<std::uint64_t>& others) {
  const unsigned period = ColourPeriodBytes(format);
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  const std::vector<Jumps> jumps = FindJumps(format, blocks);
  std::vector<double> column;
  std::vector<std::uint8_t> low, high;
  // Padding lines up only at the pitch itself, which the rows' likeness
  // finds within a few groups: lags further off are not searched for it.
  const std::uint64_t paddingReach = kReachPeriods * period;
  const auto profile = [&](std::uint64_t candidate, bool keep) {
    Profile p;
    p.lag = candidate;
    column.assign(candidate, 0.0);
    for (const Jumps& block : jumps) {
      std::uint64_t c = block.at % candidate;
      for (std::size_t i = 0; i < block.bits.size(); i += groupSamples) {
        for (unsigned k = 0; k < groupSamples; ++k)
          column[c] += block.bits[i + k];
        c += groupBytes;
        if (c >= candidate) c -= candidate;
      }
    }
    // Only the lag kept keeps its windows: the others are tried by the
    // hundred and would hold a row's worth each.
    if (keep) p.window.assign(candidate, 0.0);
    double window = 0, total = 0;
    p.peak = -1;
    for (std::uint64_t c = 0; c < candidate + period; ++c) {
      window += column[c % candidate];
      if (c >= period) window -= column[(c - period) % candidate];
      if (c < candidate) total += column[c];
      if (c + 1 < period) continue;
      const std::uint64_t end = c % candidate;
      if (keep) p.window[end] = window;
      // The first of equal peaks, in column order.
      if (window > p.peak || (window == p.peak && end < p.peakEnd)) {
        p.peak = window;
        p.peakEnd = end;
      }
    }
    p.mean = total / static_cast<double>(candidate) * period;
    if (!keep && (candidate + paddingReach < lag || candidate > lag + paddingReach)) return p;
    // Half the blocks show padding as well as all of them.
    ByteColumnRanges(blocks, candidate, 2, low, high);
    std::uint64_t run = 0;
    for (std::uint64_t i = 0; i < 2 * candidate; ++i) {
      const std::uint64_t c = i % candidate;
      if (low[c] != high[c]) {
        run = 0;
        continue;
      }
      if (++run >= kMinPaddingRun && i >= candidate && run <= candidate)
        p.constant += run == kMinPaddingRun ? kMinPaddingRun : 1;
    }
    return p;
  };
  const std::uint64_t reach = kReachPeriods * period;
  // Two rows span whole bytes, an even lag, unless rows may start inside a
  // byte: only a bit stream of 10, 12 or 14 bits lets them.
  const bool wholeBytes = format.depth == 8 || format.depth == 16 ||
                          format.packing == Packing::kMipi || format.packing == Packing::kWord;
  const unsigned step = wholeBytes ? 2 : 1;
  std::vector<Profile> profiles;
  for (std::uint64_t candidate = lag > reach ? (lag - reach) / step * step : step;
       candidate <= lag + reach; candidate += step) {
    profiles.push_back(profile(candidate, false));
  }
  // Padding, where there is any, settles the lag; the rows' ends otherwise.
  const std::uint64_t mostConstant =
      std::max_element(profiles.begin(), profiles.end(), [](const Profile& a, const Profile& b) {
        return a.constant < b.constant;
      })->constant;
  const auto rank = [&](const Profile& p) {
    // Any padding outranks the sharpest row ends.
    constexpr double kPaddingFirst = 1e6;
    const double peakiness = p.mean > 0 ? p.peak / p.mean : 0;
    return mostConstant >= kMinPadding ? static_cast<double>(p.constant) * kPaddingFirst + peakiness
                                       : peakiness;
  };
  Profile best = profile(
      std::max_element(profiles.begin(), profiles.end(),
                       [&](const Profile& a, const Profile& b) { return rank(a) < rank(b); })
          ->lag,
      true);
  // Rows of the same colours repeat every two rows, and so every four or
  // six; a lag that holds more row ends than two is that many rows.
  for (bool shorter = best.peak >= kClearEnd * best.mean; shorter;) {
    shorter = false;
    for (std::uint64_t m : {2u, 3u}) {
      if (best.lag % m != 0 || best.lag / m < 2 * RowBytes(format, kMinWidth)) continue;
      const double threshold = best.mean + kEndShare * (best.peak - best.mean);
      bool all = true;
      for (std::uint64_t k = 1; k < 2 * m && all; ++k) {
        if (2 * k == 2 * m) continue;
        const std::uint64_t at = best.peakEnd + k * best.lag / (2 * m);
        double near = 0;
        for (std::uint64_t d = 0; d <= 2 * period; ++d)
          near = std::max(near, best.window[(at + best.lag - period + d) % best.lag]);
        all = near >= threshold;
      }
      if (all) {
        best = profile(best.lag / m, true);
        shorter = true;
        break;
      }
    }
  }
  RowLagFit fit{best.lag, (best.peakEnd + 1) % best.lag, {}};
  for (const Profile& p : profiles)
    fit.seams.emplace_back(p.lag, (p.peakEnd + 1) % p.lag);
  // Lags further off, which the rows' likeness may prefer: only where their
  // rows start is wanted, since the rows' ends do not choose among them (a
  // seam in the texture can outdo the rows' own that far off).
  for (std::uint64_t other : others) {
    if (other == 0 || (other + reach >= lag && other <= lag + reach)) continue;
    const Profile p = profile(other, false);
    fit.seams.emplace_back(p.lag, (p.peakEnd + 1) % p.lag);
  }
  return fit;
}

}  // namespace mirelva::analysis
