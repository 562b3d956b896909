#include "analysis/image_rows.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "analysis/samples.h"

namespace mirelva::analysis {
namespace {

// A header or trailing region longer than this many rows, or than this
// many bytes where that is more rows, is taken for image: a dump's header
// is sized in bytes, and 64 KiB is as many as 68 rows of a small sensor.
constexpr std::uint32_t kMaxEdgeRows = 64;
constexpr std::uint64_t kMaxEdgeBytes = 256 * 1024;
// Fewer rows than this make no image: a 2x2 cell twice over.
constexpr std::uint64_t kMinRows = 4;
// Rows next to each other this much more alike than rows two apart hold
// the same colours: they are one image row's two halves of a pair.
constexpr double kPairedShare = 0.8;
// Rows four apart this much more alike than rows two apart are image rows
// two apart.
constexpr double kHalvedShare = 0.9;
// A row coding from its neighbour in a bit per sample or less repeats it
// exactly, which noise in rows costing this much never does.
constexpr double kRepeatBits = 1.0 + 1e-9;
constexpr double kNoisyRowBits = 1.5;
// Random samples cost about their depth less this in bits per sample.
constexpr double kRandomShortfall = 0.6;
// An edge row of strong detail may cost this much more than typical rows
// (at least kDetailBits), but no more than halfway to random.
constexpr double kDetailBits = 1.5;
constexpr double kDetailShare = 0.5;
// ... and differ this many times more than typical rows, plus a level or
// two of noise; random samples lie a third of the range apart, far more
// than an eighth.
constexpr double kDetailDifference = 4;
constexpr double kNoiseLevels = 2;
constexpr double kRandomDifferenceShare = 8.0;

class GridRows {
 public:
  GridRows(const FileReader& reader, const Geometry& g) : reader_(reader), g_(g) {}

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
    const unsigned unused = UnusedBits(g_.format);
    if (unused == 0) return false;
    const std::uint64_t bit = g_.startBit + k * g_.pitchBits;
    Result<Bytes> bytes = reader_.Read(bit / 8, std::uint64_t{g_.width} * 2);
    if (!bytes) return bytes.error();
    const Bytes& b = bytes.value();
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
      if (WordAt(b.data() + i, g_.format.endian) & unused) return true;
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
  const FileReader& reader_;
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
  if (cost <= kRepeatBits && g.rowCost > kNoisyRowBits) return false;
  // Bytes that are no image cost about what random samples would, a bit
  // short of the depth; an image row with more detail than most still
  // costs far less.
  const double random = g.format.depth - kRandomShortfall;
  if (cost > std::max(g.rowCost + std::max(kDetailBits, kDetailShare * g.rowCost),
                      (g.rowCost + random) / 2))
    return false;
  // In a noisy image the bits differ little from random ones, the sample
  // values plainly: random samples spread over the whole range, a third
  // of it apart on average. An edge row of a scene with strong vertical
  // detail may differ several times more than typical rows do, yet stays
  // well short of that.
  const double limit = std::max(kDetailDifference * g.rowDifference + kNoiseLevels,
                                fullScale / kRandomDifferenceShare);
  return RowPairDifference(*row.value(), *next.value(), g.width) <= limit;
}

}  // namespace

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

namespace {

// The rows' join costs `near` and `far` rows down, summed over the rows
// that have both neighbours in one run.
std::pair<double, double> LagCosts(const DecodedRows& rows, std::uint32_t width, std::size_t near,
                                   std::size_t far) {
  double nearCost = 0, farCost = 0;
  for (std::size_t r = 0; r + far < rows.rows.size(); ++r) {
    if (!rows.Consecutive(r, far)) continue;
    nearCost += RowPairCost(rows.rows[r], rows.rows[r + near], width);
    farCost += RowPairCost(rows.rows[r], rows.rows[r + far], width);
  }
  return {nearCost, farCost};
}

}  // namespace

bool PairedRows(const DecodedRows& rows, std::uint32_t width) {
  const auto [next, second] = LagCosts(rows, width, 1, 2);
  return next < kPairedShare * second;
}

bool HalvedRows(const DecodedRows& rows, std::uint32_t width) {
  const auto [two, four] = LagCosts(rows, width, 2, 4);
  return four < kHalvedShare * two;
}

Status FindRows(const FileReader& reader, Geometry& g) {
  const GridRows grid(reader, g);
  const std::uint64_t total = grid.Rows();
  if (total < kMinRows) return Error{"fewer than 4 rows"};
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
  if (last + 1 < first + kMinRows) return Error{"fewer than 4 image rows"};
  // The header is whole bytes.
  while (first <= last && (g.startBit + first * g.pitchBits) % 8 != 0)
    ++first;
  if (first > last || last + 1 < first + kMinRows) return Error{"fewer than 4 image rows"};
  g.firstRow = first;
  g.rows = last - first + 1;
  return Ok();
}

}  // namespace mirelva::analysis
