#include "analysis/geometry.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "analysis/decoded_rows.h"
#include "analysis/image_rows.h"
#include "analysis/row_ends.h"
#include "analysis/row_pitch.h"
#include "analysis/row_start.h"
#include "analysis/samples.h"

namespace mirelva::analysis {
namespace {

// Rows two apart this much more alike at another lag make that lag the
// image's; a smaller gain a lag a sample off can show in smooth scenes.
constexpr double kClearGain = 0.95;
// A sensor's own width this close to the width found, whose rows follow
// each other this nearly as well, is the likelier one.
constexpr std::uint32_t kSensorWidthReach = 16;
constexpr double kSensorWidthCost = 1.05;

Result<std::optional<Geometry>> FitRowsFrom(const FileReader& reader, const RawLayout& format,
                                            const std::vector<RowBlock>& blocks, Geometry g,
                                            std::uint64_t lag, int halvings);

// The geometry of rows `lag` bytes two apart whose ends lie at `seam`.
Result<std::optional<Geometry>> FitGeometryAt(const FileReader& reader, const RawLayout& format,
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
  if (ReadsWords(format) && g.startBit % 16 == 8)
    g.format.endian = format.endian == ByteOrder::kBig ? ByteOrder::kLittle : ByteOrder::kBig;
  return FitRowsFrom(reader, format, blocks, std::move(g), lag, halvings);
}

// The width, image rows and Bayer order of rows whose pitch, start and
// format `g` holds; `format` is the one searched, from which rows of half
// or twice the pitch are fitted afresh.
Result<std::optional<Geometry>> FitRowsFrom(const FileReader& reader, const RawLayout& format,
                                            const std::vector<RowBlock>& blocks, Geometry g,
                                            std::uint64_t lag, int halvings) {
  const std::uint64_t pitchBits = g.pitchBits;
  const std::uint64_t samplesPerRow = SamplesIn(format, pitchBits);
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
  g.cfa = FindCfa(DecodeBlocks(g.format, blocks, g.startBit, pitchBits, g.width), g.width,
                  g.firstRow, g.rows);
  return std::optional<Geometry>(g);
}

}  // namespace

// Three lags are tried: where the rows' ends line up best, the lag as found,
// and where samples two rows apart agree best. In flat or dark scenes the
// ends show little, and a lag a group off can line them up by chance.
Result<std::optional<Geometry>> FitGeometry(const FileReader& reader, const RawLayout& format,
                                            std::uint64_t lag, int halvings) {
  // Blocks of rows a little longer than a row, so that a lag a few colour
  // periods longer still finds its rows whole.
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
    // a clear gain in how alike the rows are decides.
    const Geometry& b = *best.value();
    const Geometry& n = *next.value();
    const bool evenBest = b.width % 2 == 0, evenNext = n.width % 2 == 0;
    if (evenBest != evenNext ? evenNext : n.rowCost < kClearGain * b.rowCost)
      best = std::move(next);
  }
  if (!best.value() || halvings < 2 || IsSensorWidth(best.value()->width)) return best;
  // In flat scenes a slanting texture can line rows up a few samples off.
  // A sensor's own width close by, whose rows follow each other about as
  // well, is the likelier one; an unusual width still wins on the data.
  for (const std::uint32_t width : kSensorWidths) {
    if (width + kSensorWidthReach < best.value()->width ||
        width > best.value()->width + kSensorWidthReach)
      continue;
    for (const RawLayout& own : {format, PackedOf(format)}) {
      const std::uint64_t other = SensorRowLag(own, width);
      if (other == best.value()->lag) continue;
      Result<std::optional<Geometry>> next = fitAt(other);
      if (!next) return next;
      if (next.value() && next.value()->width == width &&
          next.value()->rowCost <= kSensorWidthCost * best.value()->rowCost)
        return next;
    }
  }
  return best;
}

Result<std::optional<Geometry>> FitGeometryExact(const FileReader& reader, const RawLayout& format,
                                                 std::uint64_t pitchBits, std::uint64_t startBit) {
  const std::uint64_t lag = pitchBits / 4;
  if (pitchBits % 8 != 0 && format.packing != Packing::kAligned) return std::optional<Geometry>{};
  if (SamplesIn(format, pitchBits) < kMinWidth) return std::optional<Geometry>{};
  Result<std::vector<RowBlock>> blocks =
      ReadRowBlocks(reader, lag / 2 + 4 * ColourPeriodBytes(format) + 1);
  if (!blocks) return blocks.error();
  Geometry g;
  g.format = format;
  g.pitchBits = pitchBits;
  g.startBit = startBit % pitchBits;
  return FitRowsFrom(reader, format, blocks.value(), std::move(g), lag, 0);
}

}  // namespace mirelva::analysis
