#include "analysis/row_pitch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "analysis/samples.h"

namespace mirelva::analysis {
namespace {

// Bytes compared at each lag in each place: a row or two of most sensors.
constexpr std::uint64_t kComparedUnits = 2048;
// Places compared: enough that one textured region does not make a dip.
constexpr unsigned kLagBlocks = 4;
// Rows may be padded by up to a kilobyte beyond their samples.
constexpr std::uint64_t kMaxPaddingBytes = 1024;
// The baseline lags lie a quarter row off, but at least this many colour
// periods: closer, the samples still lie under their own neighbours.
constexpr std::uint64_t kBaselinePeriods = 32;
// A dip whose difference is not a tenth below its baseline is texture.
constexpr double kMaxDipRatio = 0.9;
// The deepest dips: two rows apart, one or four, a repeat in the image.
constexpr std::size_t kMaxDips = 6;
// A word's high byte is compared this far along as well as two words on;
// any distance well inside a row serves.
constexpr std::size_t kHighByteFar = 2002;
// Lags within a fiftieth of the padding's are that lag, a texture's slant
// off it.
constexpr std::uint64_t kPaddingSnap = 50;
// A shorter lag this nearly as deep as the deepest is the row pair of
// which the deepest is a multiple.
constexpr double kNearlyAsDeep = 1.03;
// Lags tried for rows: two rows apart, and the likeliest other readings.
constexpr std::size_t kLagsTried = 3;

std::uint64_t SumOfDifferences(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i)
    sum += static_cast<std::uint32_t>(std::abs(a[i] - b[i]));
  return sum;
}

}  // namespace

bool IsSensorWidth(std::uint32_t width) {
  return std::find(kSensorWidths.begin(), kSensorWidths.end(), width) != kSensorWidths.end();
}

Result<std::vector<RowLag>> FindRowLags(const FileReader& reader, const RawLayout& format) {
  // Words are compared by their high bytes alone: the low bytes are mostly
  // noise and would drown the rows' likeness.
  const unsigned unit = ReadsWords(format) ? 2 : 1;
  const std::uint64_t units = reader.size() / unit;
  const unsigned period = ColourPeriodBytes(format) / unit;
  const std::uint64_t margin = 2 * period;
  const std::uint64_t minLag = 2 * RowBytes(format, kMinWidth) / unit;
  const std::uint64_t near = kBaselinePeriods * period;
  // The lags a quarter of the way to the rows one above and below.
  const auto wide = [&](std::uint64_t lag) { return std::min(std::max(near, lag / 4), lag / 2); };
  const std::uint64_t compared = std::min<std::uint64_t>(kComparedUnits, units / 4);
  std::uint64_t maxLag = 2 * (RowBytes(format, kMaxWidth) + kMaxPaddingBytes) / unit;
  if (units < compared + margin + near + 16) return Error{"too small to find its rows"};
  maxLag = std::min(maxLag, (units - compared - margin - near - 1) * 4 / 5);
  if (maxLag < minLag + margin) return Error{"too small to find its rows"};
  const std::uint64_t last = maxLag + wide(maxLag) + margin;
  std::vector<double> difference(last + 1, 0.0);
  const auto offsets = SpreadOffsets(units * unit, (compared + last) * unit, kLagBlocks);
  std::vector<std::uint8_t> stream;
  for (std::uint64_t offset : offsets) {
    Result<Bytes> block = reader.Read(offset, (compared + last) * unit);
    if (!block) return block.error();
    const Bytes& bytes = block.value();
    if (unit == 1) {
      stream.assign(bytes.begin(), bytes.end());
    } else {
      // The high bytes are those that vary over the picture far more than
      // from one sample to the next.
      double structure[2] = {0, 0};
      for (unsigned q = 0; q < 2; ++q) {
        ByteSteps steps;
        AddByteSteps(bytes.data(), bytes.size(), q, kHighByteFar, steps);
        structure[q] = steps.far > 0 ? steps.far / (steps.near + 1) : 0;
      }
      const unsigned q = structure[1] > structure[0] ? 1 : 0;
      stream.clear();
      for (std::size_t i = q; i < bytes.size(); i += 2)
        stream.push_back(bytes[i]);
    }
    if (stream.size() < last + 1) return Error{"too small to find its rows"};
    const std::size_t n = std::min<std::size_t>(compared, stream.size() - last);
    for (std::uint64_t lag = 1; lag <= last; ++lag)
      difference[lag] +=
          static_cast<double>(SumOfDifferences(stream.data(), stream.data() + lag, n)) /
          static_cast<double>(n * offsets.size());
  }
  // A dip: lower than every lag within two colour periods, and well below
  // the lags a quarter row to either side, where the colours still lie
  // under the same colours but the rows no longer under their own samples.
  std::vector<RowLag> dips;
  for (std::uint64_t lag = std::max<std::uint64_t>(minLag, 2 * margin); lag <= maxLag; ++lag) {
    const double d = difference[lag];
    bool lowest = true;
    for (std::uint64_t k = 1; k <= 2 * period && lowest; ++k)
      lowest = d < difference[lag - k] && d <= difference[lag + k];
    if (!lowest) continue;
    const std::uint64_t w = wide(lag);
    const double far = (difference[lag - w] + difference[lag + w]) / 2;
    if (far <= 0 || d / far > kMaxDipRatio) continue;
    dips.push_back({lag * unit, d / far, d});
  }
  // Two rows apart, same colours over same colours and the nearest such
  // rows, the file differs least.
  std::sort(dips.begin(), dips.end(),
            [](const RowLag& a, const RowLag& b) { return a.difference < b.difference; });
  dips.erase(std::unique(dips.begin(), dips.end(),
                         [](const RowLag& a, const RowLag& b) { return a.lag == b.lag; }),
             dips.end());
  if (dips.size() > kMaxDips) dips.resize(kMaxDips);
  return dips;
}

std::optional<std::uint64_t> PaddingPitch(const FileReader& reader, std::uint64_t maxPitch) {
  // Fewer equal bytes in a row than this happen in any flat picture.
  constexpr std::size_t kMinRun = 8;
  constexpr unsigned kBlocks = 12;
  // Three rows hold two rows' padding and the distance between them.
  const std::uint64_t length = 3 * maxPitch;
  std::vector<std::uint64_t> distances;
  unsigned blocks = 0;
  for (std::uint64_t offset : SpreadOffsets(reader.size(), length, kBlocks)) {
    Result<Bytes> block = reader.Read(offset, length);
    if (!block) return std::nullopt;
    const Bytes& bytes = block.value();
    ++blocks;
    std::uint64_t lastEnd = 0;
    bool seen = false;
    for (std::size_t i = 0, run = 1; i < bytes.size(); ++i) {
      run = i > 0 && bytes[i] == bytes[i - 1] ? run + 1 : 1;
      const bool ends = i + 1 == bytes.size() || bytes[i + 1] != bytes[i];
      if (!ends || run < kMinRun || i + 1 == bytes.size()) continue;
      if (seen) distances.push_back(i + 1 - lastEnd);
      lastEnd = i + 1;
      seen = true;
    }
  }
  if (distances.empty()) return std::nullopt;
  std::sort(distances.begin(), distances.end());
  std::uint64_t best = 0, bestCount = 0;
  for (std::size_t i = 0; i < distances.size();) {
    std::size_t j = i;
    while (j < distances.size() && distances[j] == distances[i])
      ++j;
    if (j - i > bestCount) {
      bestCount = j - i;
      best = distances[i];
    }
    i = j;
  }
  // Two rows of every block, and most distances between runs the same.
  if (best < 2 * kMinRun || bestCount < blocks || 2 * bestCount < distances.size())
    return std::nullopt;
  return best;
}

std::uint64_t RowMultiple(const RawLayout& format, std::uint64_t lag, std::uint64_t pair) {
  // Dips lie within two colour periods per row spanned, or a two-hundredth.
  constexpr std::uint64_t kLagError = 200;
  const std::uint64_t row = pair / 2;
  if (row == 0) return 0;
  const std::uint64_t m = (lag + row / 2) / row;
  const std::uint64_t slack =
      std::max<std::uint64_t>(2 * ColourPeriodBytes(format) * m, lag / kLagError);
  return lag + slack >= m * row && lag <= m * row + slack ? m : 0;
}

RowLagChoice ChooseRowLags(const FileReader& reader, const RawLayout& format,
                           std::vector<RowLag> ordered) {
  // Padding settles the lag where a slanting texture lines the rows up a
  // little off it.
  if (const auto pitch = PaddingPitch(reader, RowBytes(format, kMaxWidth) + kMaxPaddingBytes)) {
    for (RowLag& lag : ordered) {
      const std::uint64_t pair = 2 * *pitch;
      if (lag.lag != pair && lag.lag + lag.lag / kPaddingSnap >= pair &&
          lag.lag <= pair + lag.lag / kPaddingSnap)
        lag.lag = pair;
    }
  }
  if (Trace()) {
    for (const RowLag& lag : ordered)
      std::fprintf(stderr, "  lag %llu ratio %.3f difference %.2f\n",
                   static_cast<unsigned long long>(lag.lag), lag.ratio, lag.difference);
  }
  // In a flat scene the rows repeat hardly better two rows apart than
  // four or ten, and where its colours look alike, hardly better than
  // five: the dips at every multiple of a row look alike, and the deepest
  // may be any of them. The shortest lag of whose half the deepest is a
  // multiple, and that is nearly as deep, is the one two rows apart.
  const RowLag deepest = ordered.front();
  std::size_t fundamental = 0;
  for (std::size_t i = 1; i < ordered.size(); ++i) {
    const RowLag& lag = ordered[i];
    if (lag.lag >= ordered[fundamental].lag || lag.difference > deepest.difference * kNearlyAsDeep)
      continue;
    if (RowMultiple(format, deepest.lag, lag.lag) >= 3) fundamental = i;
  }
  std::rotate(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(fundamental),
              ordered.begin() + static_cast<std::ptrdiff_t>(fundamental) + 1);
  RowLagChoice choice;
  choice.bestDifference = ordered.front().difference;
  if (ordered.size() > kLagsTried) ordered.resize(kLagsTried);
  choice.lags = std::move(ordered);
  return choice;
}

RawLayout PackedOf(const RawLayout& format) {
  RawLayout packed = format;
  if (format.packing == Packing::kAligned) packed.packing = Packing::kPacked;
  return packed;
}

std::uint64_t SensorRowLag(const RawLayout& format, std::uint32_t width) {
  const std::uint64_t pitch = RowPitch(format, width);
  return pitch != 0 ? pitch * 2 : std::uint64_t{width} * format.depth / 4;
}

// A two-hundredth of the lag, within four to sixteen colour periods. A
// slanting texture in a flat or dark scene lines the rows up best a few
// samples off their true pitch, more of them the longer the row.
std::uint64_t LagReach(const RawLayout& format, std::uint64_t lag) {
  constexpr std::uint64_t kShare = 200;
  const std::uint64_t period = ColourPeriodBytes(format);
  return std::clamp<std::uint64_t>(lag / kShare, 4 * period, 16 * period);
}

std::uint64_t BestSampleLag(const RawLayout& format, const std::vector<RowBlock>& blocks,
                            std::uint64_t lag, std::uint64_t reach) {
  // Samples compared in each block: a few rows of most sensors.
  constexpr std::size_t kCompared = 4096;
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  const std::uint64_t low = lag > reach ? (lag - reach) / groupBytes * groupBytes : groupBytes;
  std::vector<std::uint64_t> lags;
  for (std::uint64_t l = low; l <= lag + reach; l += groupBytes)
    lags.push_back(l);
  if (lags.empty()) return lag;  // no whole group within reach to try
  std::vector<double> cost(lags.size(), 0.0);
  Samples samples;
  for (const RowBlock& block : blocks) {
    const Bytes& bytes = block.bytes;
    const unsigned phase = SmoothestPhase(format, bytes, samples);
    const std::size_t count = (bytes.size() - phase) / groupBytes * groupSamples;
    samples.resize(count + 8);
    DecodeSamples(format, bytes.data() + phase, 0, count, samples.data());
    for (std::size_t k = 0; k < lags.size(); ++k) {
      const std::size_t shift = lags[k] / groupBytes * groupSamples;
      if (shift >= count) continue;
      const std::size_t n = std::min<std::size_t>(count - shift, kCompared);
      double c = 0;
      for (std::size_t i = 0; i < n; ++i)
        c += Cost()(samples[i] - samples[i + shift]);
      cost[k] += c / static_cast<double>(n);
    }
  }
  return lags[static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin())];
}

}  // namespace mirelva::analysis
