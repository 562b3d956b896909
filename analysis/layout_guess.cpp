#include "analysis/layout_guess.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "core/byte_source.h"
#include "core/image_signature.h"
#include "core/row_unpack.h"

namespace mirelva::analysis {
namespace {

constexpr std::uint64_t kMinFileBytes = 512;
constexpr std::uint32_t kMinWidth = 64;
constexpr std::uint32_t kMaxWidth = 16384;
// Bytes kept readable past every block read, for the bit reader.
constexpr std::size_t kSlack = 16;
static_assert(kSlack >= kUnpackSlack);
// A header or trailing region longer than this many rows, or than this
// many bytes where that is more rows, is taken for image: a dump's header
// is sized in bytes, and 64 KiB is as many as 68 rows of a small sensor.
constexpr std::uint32_t kMaxEdgeRows = 64;
constexpr std::uint64_t kMaxEdgeBytes = 256 * 1024;

// Bytes read from the file, followed by kSlack zero bytes.
class Bytes {
 public:
  // Left unset but for the slack: the reader fills the rest.
  explicit Bytes(std::size_t size = 0) : bytes_(new std::uint8_t[size + kSlack]), size_(size) {
    std::memset(bytes_.get() + size, 0, kSlack);
  }
  std::size_t size() const { return size_; }
  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  const std::uint8_t* begin() const { return bytes_.get(); }
  const std::uint8_t* end() const { return bytes_.get() + size_; }
  std::uint8_t front() const { return bytes_[0]; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t size_;
};
using Samples = std::vector<std::uint16_t>;

// Every sample format a layout can have; header and stride are found later.
std::vector<RawLayout> SampleFormats() {
  std::vector<RawLayout> formats;
  formats.push_back({.depth = 8});
  for (unsigned depth : {10u, 12u, 14u}) {
    formats.push_back({.depth = depth, .packing = Packing::kAligned});
    formats.push_back({.depth = depth, .packing = Packing::kMipi});
  }
  formats.push_back({.depth = 16});
  formats.push_back({.depth = 16, .endian = ByteOrder::kBig});
  for (unsigned depth : {8u, 10u, 12u, 14u}) {
    for (bool msb : {false, true}) {
      for (ByteOrder endian : {ByteOrder::kLittle, ByteOrder::kBig})
        formats.push_back(
            {.depth = depth, .packing = Packing::kWord, .msb = msb, .endian = endian});
    }
  }
  return formats;
}

// Bytes from which a run may start: a bit stream or MIPI run starts on a
// byte only at a group boundary, a word run on every second byte.
unsigned GroupBytes(const RawLayout& format) {
  if (format.depth == 16 || format.packing == Packing::kWord) return 2;
  return MipiGroupOf(format.depth).bytes;
}

// Samples held in those bytes.
unsigned GroupSamples(const RawLayout& format) {
  if (format.depth == 16 || format.packing == Packing::kWord) return 1;
  return MipiGroupOf(format.depth).samples;
}

// Samples a run of `bits` bits holds whole.
std::uint64_t SamplesIn(const RawLayout& format, std::uint64_t bits) {
  switch (format.packing) {
    case Packing::kAligned:
    case Packing::kPacked:
      return bits / format.depth;
    case Packing::kMipi:
    case Packing::kWord:
      return bits / 8 / GroupBytes(format) * GroupSamples(format);
  }
  return 0;
}

// `count` samples starting `phase` bits into `bytes`, at their own scale (a
// 10-bit sample stays in 0..1023), so that a residual costs the same bits in
// any format. Only a bit stream starts inside a byte; kSlack bytes past the
// run stay readable.
void DecodeSamples(const RawLayout& format, const std::uint8_t* bytes, unsigned phase,
                   std::size_t count, std::uint16_t* out) {
  UnpackRow(format, bytes, phase, count, out);
  const unsigned shift = 16 - format.depth;
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint16_t>(out[i] >> shift);
}

// Bytes that hold an even number of samples: the distance at which the same
// colour recurs in the same byte positions along a row.
unsigned ColourPeriodBytes(const RawLayout& format) {
  return GroupBytes(format) * (GroupSamples(format) % 2 == 0 ? 1 : 2);
}

// Bits an adaptive coder spends on a prediction residual: about its
// magnitude's logarithm plus a sign. Comparing these totals between formats
// is a minimum-description-length choice: the format that explains the
// bytes as the smoothest image needs the fewest bits.
class ResidualCost {
 public:
  ResidualCost() {
    for (std::size_t i = 0; i < table_.size(); ++i)
      table_[i] = std::log2(1.0f + static_cast<float>(i)) + 1.0f;
  }
  float operator()(int residual) const {
    const unsigned magnitude = static_cast<unsigned>(std::abs(residual));
    return magnitude < table_.size() ? table_[magnitude]
                                     : std::log2(1.0f + static_cast<float>(magnitude)) + 1.0f;
  }

 private:
  std::array<float, 1024> table_;
};

const ResidualCost& Cost() {
  static const ResidualCost cost;
  return cost;
}

class Reader {
 public:
  explicit Reader(const GuessInput& source) : source_(source) {}
  std::uint64_t size() const { return source_.size; }

  // Bytes [offset, offset + count) clipped to the file, followed by kSlack
  // zero bytes.
  Result<Bytes> Read(std::uint64_t offset, std::uint64_t count) const {
    offset = std::min(offset, source_.size);
    count = std::min(count, source_.size - offset);
    Bytes bytes(count);
    if (count != 0) {
      Status status = source_.read(offset, std::span(bytes.data(), count));
      if (!status) return status.error();
    }
    return bytes;
  }

 private:
  const GuessInput& source_;
};

// Offsets of `count` blocks of `length` bytes spread evenly over the file's
// middle, away from any header or trailing bytes where the file allows.
std::vector<std::uint64_t> SpreadOffsets(std::uint64_t size, std::uint64_t length, unsigned count) {
  std::vector<std::uint64_t> offsets;
  if (length >= size) return {0};
  std::uint64_t begin = size / 10;
  std::uint64_t end = size - size / 10;
  if (end < begin + length) {
    begin = 0;
    end = size;
  }
  const std::uint64_t span = end - begin - length;
  for (unsigned i = 0; i < count; ++i)
    offsets.push_back(begin + (count == 1 ? span / 2 : span * i / (count - 1)));
  return offsets;
}

bool Trace() {
  static const bool trace = std::getenv("MIRELVA_GUESS_TRACE") != nullptr;
  return trace;
}

// --- Sample format --------------------------------------------------------

struct FormatCost {
  RawLayout format;
  double bitsPerByte;
};

// Bits per byte the bytes of `piece` need as samples of `format`, at the
// group phase that suits them best.
double PieceCost(const RawLayout& format, const Bytes& piece, Samples& samples) {
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  const bool word = format.packing == Packing::kWord && format.depth < 16;
  // Bits a word format ignores: they must be zero, or they cost what they
  // hold.
  const unsigned ignoredMask =
      word ? (format.msb ? (1u << (16 - format.depth)) - 1 : 0xFFFFu & ~((1u << format.depth) - 1))
           : 0;
  double best = std::numeric_limits<double>::infinity();
  for (unsigned phase = 0; phase < groupBytes; ++phase) {
    const std::size_t groups =
        (piece.size() - std::min<std::size_t>(phase, piece.size())) / groupBytes;
    const std::size_t count = groups * groupSamples;
    if (count < 8) continue;
    samples.resize(count);
    DecodeSamples(format, piece.data() + phase, 0, count, samples.data());
    double bits = 2.0 * format.depth;
    for (std::size_t i = 2; i < count; ++i)
      bits += Cost()(samples[i] - samples[i - 2]);
    if (word) {
      const std::uint8_t* p = piece.data() + phase;
      for (std::size_t i = 0; i < count; ++i, p += 2) {
        const unsigned value =
            format.endian == ByteOrder::kLittle ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
        if (value & ignoredMask) bits += 16 - format.depth;
      }
    }
    best = std::min(best, bits / static_cast<double>(groups * groupBytes));
  }
  return best;
}

// Every format with its cost, cheapest first. Formats that decode the
// pieces identically (a 10-bit image in words reads the same as 12-, 14- or
// 16-bit words) cost the same; the narrowest goes first.
std::vector<FormatCost> RankFormats(const std::vector<Bytes>& pieces) {
  std::vector<FormatCost> ranked;
  Samples samples;
  for (const RawLayout& format : SampleFormats()) {
    double total = 0;
    for (const Bytes& piece : pieces)
      total += PieceCost(format, piece, samples);
    ranked.push_back({format, total / static_cast<double>(pieces.size())});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const FormatCost& a, const FormatCost& b) {
    if (std::abs(a.bitsPerByte - b.bitsPerByte) > 1e-9) return a.bitsPerByte < b.bitsPerByte;
    return a.format.depth < b.format.depth;
  });
  return ranked;
}

bool WordFamily(const RawLayout& format) {
  return format.packing == Packing::kWord || format.depth == 16;
}

// Samples held one to a 16-bit word leave the same bits unused in every
// word: the top ones when they sit low, the bottom ones when they sit high.
// Those bits, not the cost, tell 10 bits low from 14 bits high.
RawLayout WordFormatByBits(const std::vector<Bytes>& pieces,
                           const std::vector<std::uint64_t>& offsets) {
  // The high byte of a word varies over the picture far more than from one
  // sample to the next; the low byte alike at any distance. Words start at
  // even offsets, so the high byte's parity gives the byte order (a noisy
  // low byte pairs as well with the high byte after it as with the one
  // before).
  // The differences are pooled over the pieces before they are compared: a
  // piece that starts in a clipped highlight has no near difference at all,
  // and a ratio of its own would outweigh every other piece.
  double near[2] = {0, 0}, far[2] = {0, 0};
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Bytes& piece = pieces[p];
    for (unsigned parity = 0; parity < 2; ++parity) {
      const std::size_t first = (parity + offsets[p]) % 2;
      for (std::size_t i = first; i + 512 < piece.size(); i += 2) {
        near[parity] += std::abs(piece[i] - piece[i + 4]);
        far[parity] += std::abs(piece[i] - piece[i + 512]);
      }
    }
  }
  const double structure[2] = {far[0] / (near[0] + 1), far[1] / (near[1] + 1)};
  const ByteOrder byStructure = structure[1] >= structure[0] ? ByteOrder::kLittle : ByteOrder::kBig;
  // The bits the words use, read little-endian; read big-endian they are
  // the same bits byte-swapped.
  unsigned usedLittle = 0;
  Samples samples;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    const Bytes& piece = pieces[p];
    const unsigned skip = offsets[p] % 2;
    const std::size_t count = (piece.size() - skip) / 2;
    samples.resize(count);
    DecodeSamples({.depth = 16}, piece.data() + skip, 0, count, samples.data());
    for (std::size_t i = 0; i < count; ++i)
      usedLittle |= samples[i];
  }
  const unsigned usedBig = ((usedLittle & 0xFF) << 8) | (usedLittle >> 8);
  // Samples narrower than a word leave its top or its bottom bits unused in
  // the right byte order only; in the other the unused bits sit in the
  // middle. That settles the order where the structure is weak: in a flat
  // scene the low byte of 10-bit samples varies like an image of its own.
  const auto narrow = [](unsigned used) {
    return used != 0 &&
           (std::countl_zero(static_cast<std::uint16_t>(used)) >= 2 || std::countr_zero(used) >= 2);
  };
  const ByteOrder endian = narrow(usedLittle) == narrow(usedBig) ? byStructure
                           : narrow(usedLittle)                  ? ByteOrder::kLittle
                                                                 : ByteOrder::kBig;
  const RawLayout words = {.depth = 16, .endian = endian};
  const unsigned used = endian == ByteOrder::kLittle ? usedLittle : usedBig;
  if (used == 0) return words;
  const unsigned low = static_cast<unsigned>(std::countr_zero(used));
  const unsigned top = static_cast<unsigned>(std::countl_zero(static_cast<std::uint16_t>(used)));
  // Eight bits in the top of a word are eight bits in the low byte of a
  // word of the other byte order; the low-justified name is the usual one.
  if (low >= 8) {
    return {.depth = 8,
            .packing = Packing::kWord,
            .endian = endian == ByteOrder::kBig ? ByteOrder::kLittle : ByteOrder::kBig};
  }
  for (unsigned depth : {8u, 10u, 12u, 14u}) {
    if (low >= 2 && 16 - depth <= low)
      return {.depth = depth, .packing = Packing::kWord, .msb = true, .endian = endian};
  }
  for (unsigned depth : {8u, 10u, 12u, 14u}) {
    if (low < 2 && top >= 2 && 16 - depth <= top)
      return {.depth = depth, .packing = Packing::kWord, .msb = false, .endian = endian};
  }
  return words;
}

// A sensor adds a black pedestal to every sample, so that the read noise
// of an unlit pixel is not clipped at zero: a sixteenth of full scale or
// less (64 of 1023, 256 of 4095, 16 of 255). Samples in words that never
// reach their top bits read as the narrower depth, and there a dark capture
// of the next depth up shows its pedestal at four times that share. Whether
// the floor is a pedestal shows in its edge: an unlit part of the picture
// puts many pixels on the same level, blurred only by read noise, so the
// darkest hundredth of the samples lies within a few noise widths of the
// darkest thousandth. A scene whose darkest part is lit (a bright, flat
// view) has its floor higher still; a lit floor lower down falls off softly.
bool FloorIsWiderPedestal(const Reader& reader, const RawLayout& narrow) {
  constexpr std::uint64_t kRunBytes = 1024;
  constexpr unsigned kRuns = 64;
  constexpr double kLowest = 0.10;     // above the narrow depth's own pedestal
  constexpr double kHighest = 0.25;    // four sixteenths
  constexpr double kSharpEdge = 2.25;  // noise widths
  std::vector<Samples> runs;
  Samples all;
  for (std::uint64_t offset : SpreadOffsets(reader.size(), kRunBytes, kRuns)) {
    Result<Bytes> block = reader.Read(offset, kRunBytes);
    if (!block) return false;
    const unsigned skip = offset % 2;
    const std::size_t count = (block.value().size() - skip) / 2;
    if (count < 16) continue;
    Samples& run = runs.emplace_back(count);
    DecodeSamples(narrow, block.value().data() + skip, 0, count, run.data());
    // A pedestal keeps every sample of the picture off zero, so zero
    // words are the rows' padding: left in, they would be the floor.
    std::copy_if(run.begin(), run.end(), std::back_inserter(all),
                 [](std::uint16_t v) { return v != 0; });
  }
  if (all.size() < 4096) return false;
  const auto quantile = [&](double q) {
    auto at = all.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(all.size() - 1));
    std::nth_element(all.begin(), at, all.end());
    return static_cast<double>(*at);
  };
  const double floor = quantile(0.001);
  const double hundredth = quantile(0.01);
  const double fullScale = static_cast<double>((1u << narrow.depth) - 1);
  if (floor < kLowest * fullScale || floor > kHighest * fullScale) return false;
  // Read noise from samples of one colour side by side whose mean lies
  // near the floor. Two samples' difference does not depend on their mean
  // where both are noise about one level, so choosing pairs by their mean
  // does not narrow it: its mean magnitude is 1.13 noise widths.
  double sum = 0;
  std::size_t pairs = 0;
  for (const Samples& run : runs) {
    for (std::size_t i = 2; i < run.size(); ++i) {
      if (run[i] == 0 || run[i - 2] == 0 || run[i] + run[i - 2] > 2 * hundredth) continue;
      sum += std::abs(static_cast<int>(run[i]) - static_cast<int>(run[i - 2]));
      ++pairs;
    }
  }
  const double noise = std::max(pairs != 0 ? sum / static_cast<double>(pairs) / 1.128 : 0.0, 0.5);
  if (Trace()) {
    std::fprintf(stderr, "floor %.3f of full scale (%g, %g, noise %g), edge %.2f noise widths\n",
                 floor / fullScale, floor, hundredth, noise, (hundredth - floor) / noise);
  }
  return hundredth - floor <= kSharpEdge * noise;
}

// --- Row pitch ------------------------------------------------------------

struct RowLag {
  std::uint64_t lag;  // bytes from a row to the row two below
  double ratio;       // the lag's difference over that of its neighbouring lags
  double difference;  // mean byte difference at the lag
};

std::uint64_t SumOfDifferences(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < count; ++i)
    sum += static_cast<std::uint32_t>(std::abs(a[i] - b[i]));
  return sum;
}

// The byte lags at which the file repeats markedly better than at the lags
// around them, best first. Two rows apart the same colours lie under each
// other, so the file repeats best at twice the row pitch; lags a colour
// period away compare the same kinds of byte too, and serve as the
// baseline.
Result<std::vector<RowLag>> FindRowLags(const Reader& reader, const RawLayout& format) {
  // Words are compared by their high bytes alone: the low bytes are mostly
  // noise and would drown the rows' likeness.
  const unsigned unit = WordFamily(format) ? 2 : 1;
  const std::uint64_t units = reader.size() / unit;
  const unsigned period = ColourPeriodBytes(format) / unit;
  const std::uint64_t margin = 2 * period;
  const std::uint64_t minLag = 2 * RowBytes(format, kMinWidth) / unit;
  const std::uint64_t near = 32 * period;
  // The lags a quarter of the way to the rows one above and below.
  const auto wide = [&](std::uint64_t lag) { return std::min(std::max(near, lag / 4), lag / 2); };
  const std::uint64_t compared = std::min<std::uint64_t>(2048, units / 4);
  std::uint64_t maxLag = 2 * (RowBytes(format, kMaxWidth) + 1024) / unit;
  if (units < compared + margin + near + 16) return Error{"too small to find its rows"};
  maxLag = std::min(maxLag, (units - compared - margin - near - 1) * 4 / 5);
  if (maxLag < minLag + margin) return Error{"too small to find its rows"};
  const std::uint64_t last = maxLag + wide(maxLag) + margin;
  std::vector<double> difference(last + 1, 0.0);
  const auto offsets = SpreadOffsets(units * unit, (compared + last) * unit, 4);
  std::vector<std::uint8_t> stream;
  for (std::uint64_t offset : offsets) {
    Result<Bytes> block = reader.Read(offset, (compared + last) * unit);
    if (!block) return block.error();
    const Bytes& bytes = block.value();
    if (unit == 1) {
      stream.assign(bytes.begin(), bytes.end());
    } else {
      // The high bytes vary over the picture far more than from one
      // sample to the next; low bytes vary alike at any distance, and
      // unused ones not at all.
      double structure[2] = {0, 0};
      for (unsigned q = 0; q < 2; ++q) {
        double near = 0, far = 0;
        for (std::size_t i = q; i + 2002 < bytes.size(); i += 2) {
          near += std::abs(bytes[i] - bytes[i + 4]);
          far += std::abs(bytes[i] - bytes[i + 2002]);
        }
        structure[q] = far > 0 ? far / (near + 1) : 0;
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
    if (far <= 0 || d / far > 0.9) continue;
    dips.push_back({lag * unit, d / far, d});
  }
  // Two rows apart, same colours over same colours and the nearest such
  // rows, the file differs least.
  std::sort(dips.begin(), dips.end(),
            [](const RowLag& a, const RowLag& b) { return a.difference < b.difference; });
  dips.erase(std::unique(dips.begin(), dips.end(),
                         [](const RowLag& a, const RowLag& b) { return a.lag == b.lag; }),
             dips.end());
  if (dips.size() > 6) dips.resize(6);
  return dips;
}

// The row pitch that padding shows directly, if the file has padding: runs
// of one fill byte that recur the same number of bytes apart all over the
// file. Dark or clipped parts of a picture make runs too, but not at one
// distance in most places.
std::optional<std::uint64_t> PaddingPitch(const Reader& reader, std::uint64_t maxPitch) {
  constexpr std::size_t kMinRun = 8;
  constexpr unsigned kBlocks = 12;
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

// --- Rows, width, header and height ---------------------------------------

struct CfaBelief {
  CfaPattern cfa;
  double probability;
};

struct Geometry {
  RawLayout format;
  std::uint64_t pitchBits = 0;
  std::uint64_t startBit = 0;  // where row 0 of the file's row grid starts, < pitchBits
  std::uint32_t width = 0;
  std::uint64_t firstRow = 0;  // first image row on the grid
  std::uint64_t rows = 0;
  double rowCost = 0;        // bits per sample between rows two apart, in the image
  double rowDifference = 0;  // mean sample difference between the same rows
  std::uint64_t lag = 0;     // the two-row lag the geometry settled on
  std::vector<CfaBelief> cfa;
};

// Rows of the file's middle, read in blocks of a few consecutive rows.
struct RowBlock {
  std::uint64_t offset;  // byte where the block starts
  Bytes bytes;
};

Result<std::vector<RowBlock>> ReadRowBlocks(const Reader& reader, std::uint64_t pitchBytes) {
  constexpr unsigned kBlocks = 32;
  constexpr unsigned kRowsPerBlock = 5;
  std::vector<RowBlock> blocks;
  for (std::uint64_t offset :
       SpreadOffsets(reader.size(), pitchBytes * kRowsPerBlock + kSlack, kBlocks)) {
    Result<Bytes> bytes = reader.Read(offset, pitchBytes * kRowsPerBlock);
    if (!bytes) return bytes.error();
    blocks.push_back({offset, std::move(bytes).value()});
  }
  return blocks;
}

// Decodes `count` samples of the row starting at bit `rowBit` of the file,
// if the block holds them.
bool DecodeFromBlock(const RawLayout& format, const RowBlock& block, std::uint64_t rowBit,
                     std::size_t count, std::uint64_t rowBits, std::uint16_t* out) {
  if (rowBit < block.offset * 8) return false;
  const std::uint64_t inBlock = rowBit - block.offset * 8;
  if (inBlock + rowBits > block.bytes.size() * 8) return false;
  if (format.packing != Packing::kAligned && format.packing != Packing::kPacked && inBlock % 8)
    return false;
  if (format.depth == 16 && inBlock % 8) return false;
  DecodeSamples(format, block.bytes.data() + inBlock / 8, inBlock % 8, count, out);
  return true;
}

// Rows of every block, decoded from the row grid `startBit + k * pitchBits`,
// `count` samples each; `rowIndex` gets each row's index on the grid.
struct DecodedRows {
  std::size_t count = 0;
  std::vector<Samples> rows;
  std::vector<std::uint64_t> index;
  std::vector<std::size_t> block;
};

// Decodes into `decoded`, reusing the rows it holds: a caller that tries
// many row starts keeps one set of rows instead of allocating them anew.
void DecodeBlocksInto(const RawLayout& format, const std::vector<RowBlock>& blocks,
                      std::uint64_t startBit, std::uint64_t pitchBits, std::size_t count,
                      std::size_t rowsPerBlock, DecodedRows& decoded) {
  decoded.count = count;
  decoded.index.clear();
  decoded.block.clear();
  std::size_t used = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::uint64_t from = blocks[b].offset * 8;
    std::uint64_t k = from <= startBit ? 0 : (from - startBit + pitchBits - 1) / pitchBits;
    for (std::size_t taken = 0; taken < rowsPerBlock; ++k, ++taken) {
      if (used == decoded.rows.size()) decoded.rows.emplace_back();
      Samples& row = decoded.rows[used];
      row.resize(count + 8);
      if (!DecodeFromBlock(format, blocks[b], startBit + k * pitchBits, count, pitchBits,
                           row.data()))
        break;
      row.resize(count);
      ++used;
      decoded.index.push_back(k);
      decoded.block.push_back(b);
    }
  }
  decoded.rows.resize(used);
}

DecodedRows DecodeBlocks(const RawLayout& format, const std::vector<RowBlock>& blocks,
                         std::uint64_t startBit, std::uint64_t pitchBits, std::size_t count,
                         std::size_t rowsPerBlock = 1000) {
  DecodedRows decoded;
  DecodeBlocksInto(format, blocks, startBit, pitchBits, count, rowsPerBlock, decoded);
  return decoded;
}

// How much more a row's last samples differ from the next row's first than
// neighbouring samples inside a row do: high when the rows start where the
// image's rows start. Rows cut with the groups wrong differ everywhere, and
// score low.
struct Seam {
  double score = 0;   // the rows' joins over their insides
  double inside = 0;  // bits between neighbouring samples of a colour inside the rows
};

Seam SeamScore(const DecodedRows& rows) {
  double seam = 0, inside = 0;
  std::size_t joins = 0;
  for (std::size_t r = 0; r + 1 < rows.rows.size(); ++r) {
    if (rows.block[r + 1] != rows.block[r] || rows.index[r + 1] != rows.index[r] + 1) continue;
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

// Where each row starts, in bits, below the pitch. Rows padded with
// constant bytes start where the padding ends. Rows without padding start
// where a row's end meets the next row's start: the start near `seam` at
// which consecutive rows join worst. Where the rows' ends show little
// (clipped or black edges), a start that leaves no header or no trailing
// bytes is likelier than another.
std::uint64_t FindRowStart(const RawLayout& format, const std::vector<RowBlock>& blocks,
                           std::uint64_t pitchBits, std::uint64_t samplesPerRow, std::uint64_t seam,
                           std::uint64_t fileBytes) {
  const unsigned period = ColourPeriodBytes(format);
  std::vector<std::uint64_t> starts;
  std::vector<std::uint64_t> preferred = {0};
  if (pitchBits % 8 == 0) {
    const std::uint64_t pitch = pitchBits / 8;
    std::vector<std::uint8_t> low(pitch, 255), high(pitch, 0);
    for (const RowBlock& block : blocks) {
      const Bytes& bytes = block.bytes;
      std::size_t column = block.offset % pitch;
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        low[column] = std::min(low[column], bytes[i]);
        high[column] = std::max(high[column], bytes[i]);
        if (++column == pitch) column = 0;
      }
    }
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
    for (std::int64_t d = -8; d <= 8; ++d)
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
  const double constantRows = 2 * Cost()(0) * 1.001;
  double smoothest = std::numeric_limits<double>::infinity();
  for (const Seam& seam : seams) {
    if (seam.inside > constantRows) smoothest = std::min(smoothest, seam.inside);
  }
  std::vector<double> scores;
  for (const Seam& seam : seams) {
    const bool competes = seam.inside > constantRows && seam.inside <= 1.2 * smoothest;
    scores.push_back(competes ? seam.score : 0.0);
  }
  const double best = *std::max_element(scores.begin(), scores.end());
  if (Trace()) {
    for (std::size_t i = 0; i < starts.size(); ++i)
      std::fprintf(stderr, "    start %llu seam %.3f\n", static_cast<unsigned long long>(starts[i]),
                   scores[i]);
  }
  // Without a clear seam anywhere, nothing says the file has a header.
  constexpr double kClearSeam = 1.25;
  for (std::uint64_t start : preferred) {
    const std::size_t i = std::find(starts.begin(), starts.end(), start) - starts.begin();
    if (scores[i] >= best * 0.98 || best < kClearSeam) return start;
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
    if (scores[i] < best * 0.85) continue;
    const bool nearer = away(starts[i]) < away(starts[chosen]) ||
                        (away(starts[i]) == away(starts[chosen]) && scores[i] > scores[chosen]);
    if (scores[chosen] < best * 0.85 || nearer) chosen = i;
  }
  return starts[chosen];
}

// Samples of the image in each row: the row less the columns at its end
// that never change (padding) or that do not follow the rows above
// (garbage).
std::uint32_t FindWidth(const DecodedRows& rows) {
  const std::size_t count = rows.count;
  std::vector<std::uint16_t> low(count, 0xFFFF), high(count, 0);
  for (const Samples& row : rows.rows) {
    for (std::size_t s = 0; s < count; ++s) {
      low[s] = std::min(low[s], row[s]);
      high[s] = std::max(high[s], row[s]);
    }
  }
  std::size_t width = count;
  while (width > 0 && low[width - 1] == high[width - 1])
    --width;
  return static_cast<std::uint32_t>(width);
}

double RowPairCost(const Samples& a, const Samples& b, std::uint32_t width) {
  double bits = 0;
  for (std::uint32_t s = 0; s < width; ++s)
    bits += Cost()(a[s] - b[s]);
  return bits / width;
}

bool Constant(const Samples& row, std::uint32_t width) {
  return std::all_of(row.begin(), row.begin() + width,
                     [&](std::uint16_t v) { return v == row[0]; });
}

// Mean difference between the samples of two rows, on the samples' scale.
double RowPairDifference(const Samples& a, const Samples& b, std::uint32_t width) {
  double sum = 0;
  for (std::uint32_t s = 0; s < width; ++s)
    sum += std::abs(a[s] - b[s]);
  return sum / width;
}

// The median over the rows two apart in the blocks of `measure`.
template <typename Measure>
double TypicalRowPair(const DecodedRows& rows, std::uint32_t width, Measure measure) {
  std::vector<double> costs;
  for (std::size_t r = 0; r + 2 < rows.rows.size(); ++r) {
    if (rows.block[r + 2] != rows.block[r] || rows.index[r + 2] != rows.index[r] + 2) continue;
    costs.push_back(measure(rows.rows[r], rows.rows[r + 2], width));
  }
  if (costs.empty()) return 0;
  std::nth_element(costs.begin(), costs.begin() + costs.size() / 2, costs.end());
  return costs[costs.size() / 2];
}

class GridRows {
 public:
  GridRows(const Reader& reader, const Geometry& g) : reader_(reader), g_(g) {}

  // Row `k` of the grid, or nothing when the file does not hold it whole.
  Result<std::optional<Samples>> Row(std::uint64_t k) const {
    const std::uint64_t bit = g_.startBit + k * g_.pitchBits;
    const std::uint64_t dataBits = RowBytes(g_.format, g_.width) * 8;
    if ((bit + dataBits + 7) / 8 > reader_.size()) return std::optional<Samples>{};
    Result<Bytes> bytes = reader_.Read(bit / 8, (bit % 8 + dataBits + 7) / 8);
    if (!bytes) return bytes.error();
    Samples row(g_.width + 8);
    DecodeSamples(g_.format, bytes.value().data(), bit % 8, g_.width, row.data());
    row.resize(g_.width);
    return std::optional<Samples>(std::move(row));
  }

  // Whether row `k` sets bits its word format leaves unused: then it is
  // no image row, however alike it is to its neighbours.
  Result<bool> UnusedBitsSet(std::uint64_t k) const {
    const RawLayout& f = g_.format;
    if (f.packing != Packing::kWord || f.depth >= 16) return false;
    const std::uint64_t bit = g_.startBit + k * g_.pitchBits;
    Result<Bytes> bytes = reader_.Read(bit / 8, std::uint64_t{g_.width} * 2);
    if (!bytes) return bytes.error();
    const unsigned unused = f.msb ? (1u << (16 - f.depth)) - 1 : 0xFFFFu & ~((1u << f.depth) - 1);
    const Bytes& b = bytes.value();
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
      const unsigned word =
          f.endian == ByteOrder::kLittle ? b[i] | b[i + 1] << 8 : b[i] << 8 | b[i + 1];
      if (word & unused) return true;
    }
    return false;
  }

  std::uint64_t Rows() const {
    const std::uint64_t dataBits = RowBytes(g_.format, g_.width) * 8;
    const std::uint64_t bits = reader_.size() * 8;
    if (g_.startBit + dataBits > bits) return 0;
    return (bits - g_.startBit - dataBits) / g_.pitchBits + 1;
  }

 private:
  const Reader& reader_;
  const Geometry& g_;
};

// Whether row `k` continues the image: not constant, and no further from
// its neighbour two rows away than image rows are.
Result<bool> ImageRow(const GridRows& grid, std::uint64_t k, std::int64_t towards,
                      const Geometry& g) {
  Result<std::optional<Samples>> row = grid.Row(k);
  if (!row) return row.error();
  if (!row.value()) return false;
  Result<bool> unused = grid.UnusedBitsSet(k);
  if (!unused) return unused.error();
  if (unused.value()) return false;
  // A row at full scale throughout is a highlight clipped across the
  // picture's edge (a bright sky); any other constant row is padding or an
  // empty header.
  const unsigned fullScale = (1u << g.format.depth) - 1;
  if (Constant(*row.value(), g.width)) return (*row.value())[0] == fullScale;
  const std::int64_t other = static_cast<std::int64_t>(k) + 2 * towards;
  if (other < 0) return true;
  Result<std::optional<Samples>> next = grid.Row(static_cast<std::uint64_t>(other));
  if (!next) return next.error();
  if (!next.value()) return true;
  const double cost = RowPairCost(*row.value(), *next.value(), g.width);
  // Noise never repeats a row exactly; repeated text or a pattern does.
  if (cost <= 1.0 + 1e-9 && g.rowCost > 1.5) return false;
  // Bytes that are no image cost about what random samples would, a bit
  // short of the depth; an image row with more detail than most still
  // costs far less.
  const double random = g.format.depth - 0.6;
  if (cost > std::max(g.rowCost + std::max(1.5, 0.5 * g.rowCost), (g.rowCost + random) / 2))
    return false;
  // In a noisy image the bits differ little from random ones, the sample
  // values plainly: random samples spread over the whole range, a third
  // of it apart on average. An edge row of a scene with strong vertical
  // detail may differ several times more than typical rows do, yet stays
  // well short of that.
  const double limit = std::max(4 * g.rowDifference + 2, fullScale / 8.0);
  return RowPairDifference(*row.value(), *next.value(), g.width) <= limit;
}

// First and last image row on the grid.
Status FindRows(const Reader& reader, Geometry& g) {
  const GridRows grid(reader, g);
  const std::uint64_t total = grid.Rows();
  if (total < 4) return Error{"fewer than 4 rows"};
  const std::uint64_t maxEdgeRows =
      std::max<std::uint64_t>(kMaxEdgeRows, kMaxEdgeBytes * 8 / g.pitchBits);
  std::uint64_t first = 0;
  while (first < total && first < maxEdgeRows) {
    Result<bool> image = ImageRow(grid, first, +1, g);
    if (!image) return image.error();
    if (image.value()) break;
    ++first;
  }
  std::uint64_t last = total - 1;
  while (last > first && total - 1 - last < maxEdgeRows) {
    Result<bool> image = ImageRow(grid, last, -1, g);
    if (!image) return image.error();
    if (image.value()) break;
    --last;
  }
  if (last < first + 3) return Error{"fewer than 4 image rows"};
  // The header is whole bytes.
  while (first <= last && (g.startBit + first * g.pitchBits) % 8 != 0)
    ++first;
  if (first > last || last < first + 3) return Error{"fewer than 4 image rows"};
  g.firstRow = first;
  g.rows = last - first + 1;
  return Ok();
}

// --- Bayer order -----------------------------------------------------------

double Logistic(double x) {
  return 1.0 / (1.0 + std::exp(-x));
}

// Four cells' worth of sums per 2x2 position, above an estimated black
// level.
struct CellStats {
  std::array<double, 4> sum = {};
  std::array<double, 4> squares = {};
  std::array<double, 4> upper = {};  // sums over the image's upper half
  double mainDiagonal = 0, otherDiagonal = 0;
  std::size_t cells = 0;
};

std::vector<CfaBelief> FindCfa(const DecodedRows& rows, const Geometry& g) {
  // Pairs of rows that start a 2x2 cell of the image.
  std::vector<std::size_t> pairs;
  for (std::size_t r = 0; r + 1 < rows.rows.size(); ++r) {
    if (rows.block[r + 1] != rows.block[r] || rows.index[r + 1] != rows.index[r] + 1) continue;
    if (rows.index[r] < g.firstRow || rows.index[r + 1] >= g.firstRow + g.rows) continue;
    if ((rows.index[r] - g.firstRow) % 2 != 0) continue;
    pairs.push_back(r);
  }
  if (pairs.empty() || g.width < 2) {
    return {{CfaPattern::kRggb, 0.25},
            {CfaPattern::kGrbg, 0.25},
            {CfaPattern::kGbrg, 0.25},
            {CfaPattern::kBggr, 0.25}};
  }
  // The black level: a low percentile of every 7th sample, so that a
  // channel's spread is measured against the light it got, not the offset.
  std::vector<std::uint16_t> some;
  for (std::size_t r : pairs) {
    for (std::uint32_t c = 0; c < g.width; c += 7)
      some.push_back(rows.rows[r][c]);
  }
  const std::size_t at = some.size() / 200;
  std::nth_element(some.begin(), some.begin() + static_cast<std::ptrdiff_t>(at), some.end());
  const double black = some[at];
  // Positions of the 2x2 cell: 0 top-left, 1 top-right, 2 bottom-left,
  // 3 bottom-right.
  CellStats stats;
  for (std::size_t r : pairs) {
    const Samples& top = rows.rows[r];
    const Samples& bottom = rows.rows[r + 1];
    const bool inUpperHalf = rows.index[r] - g.firstRow < g.rows / 2;
    for (std::uint32_t c = 0; c + 1 < g.width; c += 2) {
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
      Logistic(4.0 * std::log((stats.otherDiagonal + 1) / (stats.mainDiagonal + 1)) +
               1.0 * std::log((mean[0] + mean[3]) / (mean[1] + mean[2])));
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
    // Weak signs never make one order nearly certain: at most 0.88.
    const double sign = 2.0 * relative + 1.3 * (upper - lower);
    return std::isfinite(sign) ? Logistic(std::clamp(sign, -2.0, 2.0)) : 0.5;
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

// --- Putting it together --------------------------------------------------

// The layout options that reproduce the geometry: the packing's own pitch
// when it matches, a stride otherwise.
RawLayout LayoutOf(const Geometry& g) {
  RawLayout layout = g.format;
  layout.header = (g.startBit + g.firstRow * g.pitchBits) / 8;
  const auto matches = [&](const RawLayout& l) {
    const std::uint64_t pitch = RowPitch(l, g.width);
    return pitch != 0 ? pitch * 8 == g.pitchBits : std::uint64_t{g.width} * l.depth == g.pitchBits;
  };
  if (matches(layout)) return layout;
  if (layout.packing == Packing::kAligned) {
    RawLayout packed = layout;
    packed.packing = Packing::kPacked;
    if (matches(packed)) return packed;
  }
  layout.stride = g.pitchBits / 8;
  return layout;
}

struct Context {
  const Reader& reader;
  std::vector<FormatCost> formats;
};

// Row widths of common sensors, full and binned modes. The data decides the
// width; one of these only breaks a near tie.
constexpr std::array<std::uint32_t, 22> kSensorWidths = {
    640,  1280, 1332, 1456, 1600, 1920, 1928, 2028, 2048, 2304, 2560,
    2592, 3264, 3280, 3840, 4000, 4056, 4096, 4608, 5472, 6000, 6016};

bool IsSensorWidth(std::uint32_t width) {
  return std::find(kSensorWidths.begin(), kSensorWidths.end(), width) != kSensorWidths.end();
}

// A geometry for `format` with rows `pitchBits` apart, if one fits the file.
// The two-row lag near `lag` at which the ends of the rows line up all
// through the file. From one row to the next, a scene's slanting detail can
// make a lag a sample or two off look as good as the right one; but over the
// whole file only the right one keeps each row's end in one column: the
// padding, or the jump from a row's last samples to the next row's first,
// which are of other colours.
struct RowLagFit {
  std::uint64_t lag;
  std::uint64_t seam;  // byte, below the lag, where rows seem to start
  // Every lag tried with the byte where its rows seem to start.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> seams;
};

// How far from a lag found by the rows' likeness the rows may really lie:
// a two-hundredth of the lag, within four to sixteen colour periods. A
// slanting texture in a flat or dark scene lines the rows up best a few
// samples off their true pitch, more of them the longer the row.
std::uint64_t LagReach(const RawLayout& format, std::uint64_t lag) {
  const std::uint64_t period = ColourPeriodBytes(format);
  return std::clamp<std::uint64_t>(lag / 200, 4 * period, 16 * period);
}

RowLagFit RefineRowLag(const RawLayout& format, const std::vector<RowBlock>& blocks,
                       std::uint64_t lag, const std::vector<std::uint64_t>& others) {
  const unsigned period = ColourPeriodBytes(format);
  const unsigned groupBytes = GroupBytes(format);
  const unsigned groupSamples = GroupSamples(format);
  // Each sample's jump to the next sample of its colour, in bits, at the
  // byte where its group starts.
  struct Jumps {
    std::uint64_t at;  // byte of the first group
    std::vector<float> bits;
  };
  std::vector<Jumps> jumps;
  Samples samples;
  for (const RowBlock& block : blocks) {
    const Bytes& bytes = block.bytes;
    unsigned bestPhase = 0;
    double bestCost = std::numeric_limits<double>::infinity();
    for (unsigned phase = 0; phase < groupBytes; ++phase) {
      const std::size_t count =
          (std::min<std::size_t>(bytes.size(), 4096) - phase) / groupBytes * groupSamples;
      samples.resize(count + 8);
      DecodeSamples(format, bytes.data() + phase, 0, count, samples.data());
      double cost = 0;
      for (std::size_t i = 2; i < count; ++i)
        cost += Cost()(samples[i] - samples[i - 2]);
      if (cost < bestCost) {
        bestCost = cost;
        bestPhase = phase;
      }
    }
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
  // For each lag: the jumps summed by column, in windows of a colour
  // period; and the columns that never change (padding).
  struct Profile {
    std::uint64_t lag = 0;
    std::vector<double> window;  // window[c]: columns c - period + 1 .. c
    double peak = 0, mean = 0;
    std::uint64_t peakEnd = 0;
    std::uint64_t constant = 0;
  };
  std::vector<double> column;
  std::vector<std::uint8_t> low, high;
  // Padding lines up only at the pitch itself, which the rows' likeness
  // finds within a few groups: lags further off are not searched for it.
  const std::uint64_t paddingReach = 4 * period;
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
    low.assign(candidate, 255);
    high.assign(candidate, 0);
    // Half the blocks show padding as well as all of them.
    for (std::size_t b = 0; b < blocks.size(); b += 2) {
      const RowBlock& block = blocks[b];
      std::uint64_t c = block.offset % candidate;
      for (const std::uint8_t byte : block.bytes) {
        low[c] = std::min(low[c], byte);
        high[c] = std::max(high[c], byte);
        if (++c == candidate) c = 0;
      }
    }
    // Padding is a run of constant bytes; a format's unused bytes, one in
    // every word, are not.
    std::uint64_t run = 0;
    for (std::uint64_t i = 0; i < 2 * candidate; ++i) {
      const std::uint64_t c = i % candidate;
      if (low[c] != high[c]) {
        run = 0;
        continue;
      }
      if (++run >= 3 && i >= candidate && run <= candidate) p.constant += run == 3 ? 3 : 1;
    }
    return p;
  };
  const std::uint64_t reach = 4 * period;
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
    const double peakiness = p.mean > 0 ? p.peak / p.mean : 0;
    return mostConstant >= 8 ? static_cast<double>(p.constant) * 1e6 + peakiness : peakiness;
  };
  Profile best = profile(
      std::max_element(profiles.begin(), profiles.end(),
                       [&](const Profile& a, const Profile& b) { return rank(a) < rank(b); })
          ->lag,
      true);
  // Rows of the same colours repeat every two rows, and so every four or
  // six; a lag that holds more row ends than two is that many rows.
  for (bool shorter = best.peak >= 1.3 * best.mean; shorter;) {
    shorter = false;
    for (std::uint64_t m : {2u, 3u}) {
      if (best.lag % m != 0 || best.lag / m < 2 * RowBytes(format, kMinWidth)) continue;
      const double threshold = best.mean + 0.5 * (best.peak - best.mean);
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

// Whether each "row" is two rows of the image: then rows next to each
// other hold the same colours under each other and differ less than rows
// two apart, where in a Bayer image neighbouring rows hold other colours.
bool PairedRows(const DecodedRows& rows, std::uint32_t width) {
  double next = 0, second = 0;
  for (std::size_t r = 0; r + 2 < rows.rows.size(); ++r) {
    if (rows.block[r + 2] != rows.block[r] || rows.index[r + 2] != rows.index[r] + 2) continue;
    next += RowPairCost(rows.rows[r], rows.rows[r + 1], width);
    second += RowPairCost(rows.rows[r], rows.rows[r + 2], width);
  }
  return next < 0.8 * second;
}

// Whether each "row" is half a row of the image: then rows four apart are
// whole image rows two apart, of the same colours, and differ less than
// rows two apart, which are image rows of other colours. Image rows four
// apart lie further apart than rows two apart and differ more.
bool HalvedRows(const DecodedRows& rows, std::uint32_t width) {
  double two = 0, four = 0;
  for (std::size_t r = 0; r + 4 < rows.rows.size(); ++r) {
    if (rows.block[r + 4] != rows.block[r] || rows.index[r + 4] != rows.index[r] + 4) continue;
    two += RowPairCost(rows.rows[r], rows.rows[r + 2], width);
    four += RowPairCost(rows.rows[r], rows.rows[r + 4], width);
  }
  return four < 0.9 * two;
}

// Aligned rows whose samples would be packed as tightly.
RawLayout PackedOf(const RawLayout& format) {
  RawLayout packed = format;
  if (format.packing == Packing::kAligned) packed.packing = Packing::kPacked;
  return packed;
}

// Bytes from a row of `width` samples to the row two below.
std::uint64_t SensorRowLag(const RawLayout& format, std::uint32_t width) {
  const std::uint64_t pitch = RowPitch(format, width);
  return pitch != 0 ? pitch * 2 : std::uint64_t{width} * format.depth / 4;
}

// How many rows of a two-row lag `pair` the lag `lag` spans, if it spans
// a whole number of them; 0 otherwise. Dips are found a few bytes off, and
// the error grows with the multiple.
std::uint64_t RowMultiple(const RawLayout& format, std::uint64_t lag, std::uint64_t pair) {
  const std::uint64_t row = pair / 2;
  if (row == 0) return 0;
  const std::uint64_t m = (lag + row / 2) / row;
  const std::uint64_t slack = std::max<std::uint64_t>(2 * ColourPeriodBytes(format) * m, lag / 200);
  return lag + slack >= m * row && lag <= m * row + slack ? m : 0;
}

// A geometry for `format` whose rows repeat about `lag` bytes two rows
// apart, if one fits the file. `halvings` bounds how often the lag may be
// halved or doubled on the way.
Result<std::optional<Geometry>> FitGeometry(const Reader& reader, const RawLayout& format,
                                            std::uint64_t lag, int halvings = 2);

// The geometry of rows `lag` bytes two apart whose ends lie at `seam`.
Result<std::optional<Geometry>> FitGeometryAt(const Reader& reader, const RawLayout& format,
                                              const std::vector<RowBlock>& blocks,
                                              std::uint64_t lag, std::uint64_t seam, int halvings) {
  if (Trace()) {
    std::fprintf(stderr, "  lag %llu seam %llu\n", static_cast<unsigned long long>(lag),
                 static_cast<unsigned long long>(seam));
  }
  Geometry g;
  g.format = format;
  g.pitchBits = lag * 4;
  const std::uint64_t pitchBits = g.pitchBits;
  if (pitchBits % 8 != 0 && format.packing != Packing::kAligned) return std::optional<Geometry>{};
  const std::uint64_t samplesPerRow = SamplesIn(format, pitchBits);
  if (samplesPerRow < kMinWidth) return std::optional<Geometry>{};
  g.startBit = FindRowStart(format, blocks, pitchBits, samplesPerRow, seam, reader.size());
  // Words that start on odd bytes read, from even ones, as words of the
  // other byte order a byte along (a high byte with the next word's low
  // one): where the rows start on an odd byte, the words are of the other
  // order.
  if (WordFamily(format) && g.startBit % 16 == 8)
    g.format.endian = format.endian == ByteOrder::kBig ? ByteOrder::kLittle : ByteOrder::kBig;
  const DecodedRows rows = DecodeBlocks(g.format, blocks, g.startBit, pitchBits, samplesPerRow);
  g.width = FindWidth(rows);
  if (g.width < kMinWidth) return std::optional<Geometry>{};
  if (halvings > 0 && g.width >= 2 * kMinWidth && PairedRows(rows, g.width))
    return FitGeometry(reader, format, lag / 2, halvings - 1);
  if (halvings == 2 && g.width == samplesPerRow && HalvedRows(rows, g.width))
    return FitGeometry(reader, format, lag * 2, 0);
  // A pitch off a byte boundary is a packed stream's, rows end to end: a
  // stride counts whole bytes, and one cut to them drifts a row at a time.
  if (pitchBits % 8 != 0 && std::uint64_t{g.width} * format.depth != pitchBits)
    return std::optional<Geometry>{};
  g.rowCost = TypicalRowPair(rows, g.width, RowPairCost);
  g.rowDifference = TypicalRowPair(rows, g.width, RowPairDifference);
  Status found = FindRows(reader, g);
  if (Trace()) {
    std::fprintf(stderr, "  start %llu width %u row cost %.2f: %s\n",
                 static_cast<unsigned long long>(g.startBit), g.width, g.rowCost,
                 found ? "rows found" : found.error().message.c_str());
  }
  if (!found) return std::optional<Geometry>{};
  g.lag = lag;
  g.cfa = FindCfa(DecodeBlocks(g.format, blocks, g.startBit, pitchBits, g.width), g);
  return std::optional<Geometry>(g);
}

// A geometry for `format` whose rows repeat about `lag` bytes two rows
// apart, if one fits the file. `halvings` bounds how often the lag may be
// halved or doubled on the way. The lag where the rows' ends line up best
// is tried, and the lag as found when they differ: in flat or dark scenes
// the ends show little, and a lag a group off can line them up by chance.
// Of the two, the one whose rows two apart agree clearly better is the
// image's.
// The lag within `reach` bytes of `lag` at which samples two rows apart
// agree best: rows line up exactly only at the image's own lag.
std::uint64_t BestSampleLag(const RawLayout& format, const std::vector<RowBlock>& blocks,
                            std::uint64_t lag, std::uint64_t reach) {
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
    // The group phase at which samples follow each other smoothly.
    unsigned phase = 0;
    double phaseCost = std::numeric_limits<double>::infinity();
    for (unsigned p = 0; p < groupBytes; ++p) {
      const std::size_t count =
          (std::min<std::size_t>(bytes.size(), 4096) - p) / groupBytes * groupSamples;
      samples.resize(count + 8);
      DecodeSamples(format, bytes.data() + p, 0, count, samples.data());
      double c = 0;
      for (std::size_t i = 2; i < count; ++i)
        c += Cost()(samples[i] - samples[i - 2]);
      if (c < phaseCost) {
        phaseCost = c;
        phase = p;
      }
    }
    const std::size_t count = (bytes.size() - phase) / groupBytes * groupSamples;
    samples.resize(count + 8);
    DecodeSamples(format, bytes.data() + phase, 0, count, samples.data());
    for (std::size_t k = 0; k < lags.size(); ++k) {
      const std::size_t shift = lags[k] / groupBytes * groupSamples;
      if (shift >= count) continue;
      const std::size_t n = std::min<std::size_t>(count - shift, 4096);
      double c = 0;
      for (std::size_t i = 0; i < n; ++i)
        c += Cost()(samples[i] - samples[i + shift]);
      cost[k] += c / static_cast<double>(n);
    }
  }
  return lags[static_cast<std::size_t>(std::min_element(cost.begin(), cost.end()) - cost.begin())];
}

// A geometry for `format` whose rows repeat about `lag` bytes two rows
// apart, if one fits the file. `halvings` bounds how often the lag may be
// halved or doubled on the way. Three lags are tried: where the rows' ends
// line up best, the lag as found, and where samples two rows apart agree
// best. In flat or dark scenes the ends show little, and a lag a group off
// can line them up by chance.
Result<std::optional<Geometry>> FitGeometry(const Reader& reader, const RawLayout& format,
                                            std::uint64_t lag, int halvings) {
  Result<std::vector<RowBlock>> blocks =
      ReadRowBlocks(reader, lag / 2 + 4 * ColourPeriodBytes(format) + 1);
  if (!blocks) return blocks.error();
  const std::uint64_t reach = LagReach(format, lag);
  const std::uint64_t sampleLag = BestSampleLag(format, blocks.value(), lag, reach);
  // The lags of sensors' own widths within reach, for the prior below.
  std::vector<std::uint64_t> others = {lag, sampleLag};
  for (const std::uint32_t width : kSensorWidths) {
    for (const RawLayout& own : {format, PackedOf(format)}) {
      const std::uint64_t other = SensorRowLag(own, width);
      if (other + reach >= lag && other <= lag + reach) others.push_back(other);
    }
  }
  const RowLagFit fit = RefineRowLag(format, blocks.value(), lag, others);
  Result<std::optional<Geometry>> best =
      FitGeometryAt(reader, format, blocks.value(), fit.lag, fit.seam, halvings);
  if (!best) return best;
  // Padding settles the lag.
  if (best.value() && best.value()->width < SamplesIn(format, best.value()->pitchBits)) return best;
  // The rows at another lag, where the file has a seam there.
  auto fitAt = [&](std::uint64_t other) -> Result<std::optional<Geometry>> {
    const auto seam = std::find_if(fit.seams.begin(), fit.seams.end(),
                                   [&](const auto& s) { return s.first == other; });
    if (seam == fit.seams.end()) return std::optional<Geometry>();
    return FitGeometryAt(reader, format, blocks.value(), other, seam->second, halvings);
  };
  std::vector<std::uint64_t> tried = {fit.lag};
  for (std::uint64_t other : {lag, sampleLag}) {
    if (std::find(tried.begin(), tried.end(), other) != tried.end()) continue;
    tried.push_back(other);
    Result<std::optional<Geometry>> next = fitAt(other);
    if (!next) return next;
    if (!next.value()) continue;
    if (!best.value()) {
      best = std::move(next);
      continue;
    }
    // Whole 2x2 cells make a row of an even number of samples; otherwise
    // a clear gain in how alike the rows are decides, not a slight one,
    // which a lag a sample off can show in smooth scenes.
    const Geometry& b = *best.value();
    const Geometry& n = *next.value();
    const bool evenBest = b.width % 2 == 0, evenNext = n.width % 2 == 0;
    if (evenBest != evenNext ? evenNext : n.rowCost < 0.95 * b.rowCost) best = std::move(next);
  }
  if (!best.value() || halvings < 2 || IsSensorWidth(best.value()->width)) return best;
  // In flat scenes a slanting texture can line rows up a few samples off.
  // A sensor's own width close by, whose rows follow each other about as
  // well, is the likelier one; an unusual width still wins on the data.
  for (const std::uint32_t width : kSensorWidths) {
    if (width + 16 < best.value()->width || width > best.value()->width + 16) continue;
    for (const RawLayout& own : {format, PackedOf(format)}) {
      const std::uint64_t other = SensorRowLag(own, width);
      if (other == best.value()->lag) continue;
      Result<std::optional<Geometry>> next = fitAt(other);
      if (!next) return next;
      if (next.value() && next.value()->width == width &&
          next.value()->rowCost <= 1.05 * best.value()->rowCost)
        return next;
    }
  }
  return best;
}

}  // namespace

Result<std::vector<LayoutCandidate>> GuessLayouts(const GuessInput& input, std::size_t top) {
  const Reader reader(input);
  const std::uint64_t size = input.size;
  if (size < kMinFileBytes) {
    return Error{"too small to guess a layout: " + std::to_string(size) + " bytes, at least " +
                 std::to_string(kMinFileBytes) + " needed"};
  }
  // Pieces of the file's middle for the sample format.
  std::vector<Bytes> pieces;
  const std::vector<std::uint64_t> pieceOffsets = SpreadOffsets(size, 1024, 16);
  for (std::uint64_t offset : pieceOffsets) {
    Result<Bytes> piece = reader.Read(offset, 1024);
    if (!piece) return piece.error();
    pieces.push_back(std::move(piece).value());
  }
  const Bytes& sample = pieces.front();
  if (std::all_of(pieces.begin(), pieces.end(), [&](const Bytes& piece) {
        return std::all_of(piece.begin(), piece.end(),
                           [&](std::uint8_t b) { return b == sample.front(); });
      })) {
    return Error{"holds no image: every byte read is the same"};
  }
  std::vector<FormatCost> formats = RankFormats(pieces);
  // Word formats of one byte order are told apart by their unused bits; the
  // others of that order are the same reading, not rivals.
  bool wider = false;  // the runner-up is the next depth up of the same words
  if (WordFamily(formats.front().format)) {
    formats.front().format = WordFormatByBits(pieces, pieceOffsets);
    std::erase_if(formats, [&](const FormatCost& f) {
      return &f != &formats.front() && WordFamily(f.format);
    });
    // A dark capture never reaches its top bits: 10-bit samples under 256
    // read exactly as 8-bit ones, 16-bit under 16384 as 14-bit. The bytes
    // cannot tell; the next depth up is offered as the runner-up, not
    // hidden.
    const RawLayout narrow = formats.front().format;
    wider = narrow.depth < 16 && !narrow.msb;
    if (wider) {
      RawLayout next = narrow;
      next.depth = narrow.depth + 2;
      if (next.depth == 16) next.packing = Packing::kAligned;
      // The runner-up is half as likely: ln 2 / 40 bits per byte more.
      const double bits = formats.front().bitsPerByte;
      formats.insert(formats.begin() + 1, {next, bits + std::log(2.0) / 40.0});
      if (FloorIsWiderPedestal(reader, narrow)) {
        formats[0].format = next;
        formats[1].format = narrow;
      }
    }
  }
  if (Trace()) {
    for (std::size_t i = 0; i < 6 && i < formats.size(); ++i)
      std::fprintf(stderr, "format %u %s msb=%d big=%d: %.3f bits/byte\n", formats[i].format.depth,
                   std::string(NameOf(formats[i].format.packing)).c_str(), formats[i].format.msb,
                   formats[i].format.endian == ByteOrder::kBig, formats[i].bitsPerByte);
  }

  // How much likelier each format is than the others, from how many fewer
  // bits it needs per byte; formats that decode alike count as one.
  const auto formatBelief = [&](std::size_t i) {
    double sum = 0;
    for (std::size_t j = 0; j < formats.size(); ++j) {
      const double gap = formats[j].bitsPerByte - formats[i].bitsPerByte;
      if (j != i && std::abs(gap) < 1e-9) continue;
      sum += std::exp(-40.0 * gap);
    }
    return 1.0 / sum;
  };

  std::vector<LayoutCandidate> candidates;
  bool anyRows = false;
  for (std::size_t f = 0; f < formats.size() && f < 2; ++f) {
    const double belief = formatBelief(f);
    if (f > 0 && belief < 0.01) break;
    const RawLayout& format = formats[f].format;
    if (f == 1 && wider) {
      // The same samples as the narrower reading: the same rows.
      const double ratio = belief / formatBelief(0);
      const std::size_t narrower = candidates.size();
      for (std::size_t i = 0; i < narrower; ++i) {
        LayoutCandidate candidate = candidates[i];
        candidate.layout.depth = format.depth;
        candidate.layout.packing = format.packing;
        candidate.score *= ratio;
        candidates.push_back(candidate);
      }
      continue;
    }
    Result<std::vector<RowLag>> lags = FindRowLags(reader, format);
    if (!lags) return Error{lags.error().message};
    if (lags.value().empty()) continue;
    anyRows = true;
    // The deepest dip in difference is two rows apart; the others are one
    // or four rows apart, or a repeat inside the image.
    std::vector<RowLag> ordered = lags.value();
    // Padding settles the lag where a slanting texture lines the rows up a
    // little off it.
    if (const auto pitch = PaddingPitch(reader, RowBytes(format, kMaxWidth) + 1024)) {
      for (RowLag& lag : ordered) {
        const std::uint64_t pair = 2 * *pitch;
        if (lag.lag != pair && lag.lag + lag.lag / 50 >= pair && lag.lag <= pair + lag.lag / 50)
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
      if (lag.lag >= ordered[fundamental].lag || lag.difference > deepest.difference * 1.03)
        continue;
      if (RowMultiple(format, deepest.lag, lag.lag) >= 3) fundamental = i;
    }
    std::rotate(ordered.begin(), ordered.begin() + static_cast<std::ptrdiff_t>(fundamental),
                ordered.begin() + static_cast<std::ptrdiff_t>(fundamental) + 1);
    const double bestDifference = ordered.front().difference;
    if (ordered.size() > 3) ordered.resize(3);
    std::vector<std::uint64_t> fittedLags, triedLags;
    for (const RowLag& lag : ordered) {
      // A multiple of a lag already settled comes down to that lag. A lag
      // close to one tried is another reading of the rows unless the rows'
      // ends were weighed there already: padding a few groups away from a
      // slanting texture's lag shows only at its own.
      const std::uint64_t near = 4 * ColourPeriodBytes(format);
      if (std::any_of(fittedLags.begin(), fittedLags.end(), [&](std::uint64_t fitted) {
            return RowMultiple(format, lag.lag, fitted) >= 3;
          }))
        continue;
      if (std::any_of(triedLags.begin(), triedLags.end(), [&](std::uint64_t tried) {
            return lag.lag + near >= tried && lag.lag <= tried + near;
          }))
        continue;
      triedLags.push_back(lag.lag);
      Result<std::optional<Geometry>> fitted = FitGeometry(reader, format, lag.lag);
      if (!fitted) return fitted.error();
      if (!fitted.value()) continue;
      const Geometry& g = *fitted.value();
      fittedLags.push_back(g.lag);
      if (Trace()) {
        std::fprintf(
            stderr, "  geometry pitch %llu bits start %llu width %u first %llu rows %llu\n",
            static_cast<unsigned long long>(g.pitchBits),
            static_cast<unsigned long long>(g.startBit), g.width,
            static_cast<unsigned long long>(g.firstRow), static_cast<unsigned long long>(g.rows));
      }
      const double lagBelief =
          std::clamp((1 - lag.ratio) / 0.5, 0.0, 1.0) *
          std::exp(-4.0 * std::max(0.0, lag.difference / (bestDifference + 1e-9) - 1));
      const double used = static_cast<double>(g.rows * g.pitchBits / 8) / static_cast<double>(size);
      const double geometryBelief = std::sqrt(std::clamp(used, 0.0, 1.0));
      LayoutCandidate base;
      base.width = g.width;
      base.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.rows, 0xFFFFFFFF));
      base.layout = LayoutOf(g);
      for (const CfaBelief& cfa : g.cfa) {
        LayoutCandidate candidate = base;
        candidate.cfa = cfa.cfa;
        candidate.score = belief * lagBelief * geometryBelief * cfa.probability;
        candidates.push_back(candidate);
      }
    }
  }
  if (!anyRows) return Error{"no rows found: the bytes do not repeat as image rows do"};
  if (candidates.empty()) return Error{"no layout fits the rows found"};
  std::stable_sort(
      candidates.begin(), candidates.end(),
      [](const LayoutCandidate& a, const LayoutCandidate& b) { return a.score > b.score; });
  std::vector<LayoutCandidate> unique;
  for (const LayoutCandidate& candidate : candidates) {
    if (unique.size() == top) break;
    const bool seen = std::any_of(unique.begin(), unique.end(), [&](const LayoutCandidate& u) {
      return u.SameLayout(candidate) && u.cfa == candidate.cfa;
    });
    if (!seen) unique.push_back(candidate);
  }
  return unique;
}

Result<std::vector<LayoutCandidate>> GuessFileLayouts(const std::filesystem::path& path,
                                                      std::size_t top) {
  // Nothing is wanted ahead: the detective reads a few hundred scattered
  // runs, each no longer than a few rows of the widest image.
  static constexpr std::size_t kWidest = std::size_t{1} << 20;
  Result<ByteSource> opened = ByteSource::Open(path.string(), 0, kWidest);
  if (!opened) return opened.error();
  ByteSource& source = opened.value();
  const std::optional<std::uint64_t> length = source.Length();
  if (!length) return Error{"not a regular file"};
  if (Status raw = CheckNotAnImage(source); !raw) return raw.error();
  GuessInput input;
  input.size = *length;
  input.read = [&source](std::uint64_t offset, std::span<std::uint8_t> out) -> Status {
    for (std::size_t done = 0; done < out.size();) {
      const std::size_t count = std::min(out.size() - done, kWidest);
      std::memcpy(out.data() + done, source.Bytes(offset + done, count), count);
      done += count;
    }
    if (source.readError() != 0)
      return Error{std::string("read error: ") + std::strerror(source.readError())};
    return Ok();
  };
  return GuessLayouts(input, top);
}

}  // namespace mirelva::analysis
