#include "analysis/hints.h"

#include <algorithm>
#include <string>

#include "analysis/layout_guess.h"
#include "analysis/row_pitch.h"
#include "analysis/samples.h"

namespace mirelva::analysis {

LayoutHints HintsOf(const RunOptions& options) {
  const KnownLayout& known = options.known;
  LayoutHints hints;
  if (known.width) hints.width = options.width;
  if (known.height) hints.height = options.height;
  if (known.depth) hints.depth = options.layout.depth;
  if (known.packing) hints.packing = options.layout.packing;
  if (known.msb) hints.msb = options.layout.msb;
  if (known.endian) hints.endian = options.layout.endian;
  if (known.header) hints.header = options.layout.header;
  if (known.stride) hints.stride = options.layout.stride;
  if (known.cfa && options.cfa != CfaPattern::kTile) hints.cfa = options.cfa;
  return hints;
}
namespace {

// Bits of a row of `width` samples in `layout` before any padding; a
// packed stream's rows end to end, so its own pitch.
std::uint64_t RowBits(const RawLayout& layout, std::uint32_t width) {
  if (layout.packing == Packing::kPacked) return std::uint64_t{width} * layout.depth;
  return RowBytes(layout, width) * 8;
}

// The layout of `layout`'s samples, `width` to a row, whose rows start
// `pitchBits` apart: the packing's own pitch where it is that, a stride
// otherwise; none when no stride says it (a pitch off whole bytes that is
// not a packed stream's).
std::optional<RawLayout> WithPitch(RawLayout layout, std::uint32_t width, std::uint64_t pitchBits) {
  layout.stride = 0;
  const auto own = [&](const RawLayout& l) {
    const std::uint64_t pitch = RowPitch(l, width);
    return pitch != 0 ? pitch * 8 : std::uint64_t{width} * l.depth;
  };
  if (own(layout) == pitchBits) return layout;
  if (layout.packing == Packing::kAligned || layout.packing == Packing::kPacked) {
    RawLayout other = layout;
    other.packing = layout.packing == Packing::kAligned ? Packing::kPacked : Packing::kAligned;
    if (own(other) == pitchBits) return other;
  }
  if (pitchBits % 8 != 0 || RowBits(layout, width) > pitchBits) return std::nullopt;
  if (layout.packing == Packing::kPacked) layout.packing = Packing::kAligned;
  layout.stride = pitchBits / 8;
  return layout;
}

// The order seen from a photosite `rows` down and `columns` along: an odd
// step swaps the colours of the row or the column.
CfaPattern Shifted(CfaPattern cfa, std::uint64_t rows, std::uint64_t columns) {
  // rggb, grbg, gbrg, bggr: bit 0 a column step, bit 1 a row step.
  constexpr CfaPattern kByPhase[] = {CfaPattern::kRggb, CfaPattern::kGrbg, CfaPattern::kGbrg,
                                     CfaPattern::kBggr};
  const unsigned phase = static_cast<unsigned>(cfa) - 1;
  if (phase > 3) return cfa;
  return kByPhase[phase ^ static_cast<unsigned>((columns & 1) | ((rows & 1) << 1))];
}

// The fewest bytes a row of the hinted width can take: of the depth given,
// or of the narrowest depth, in the tightest packing given.
std::uint64_t FewestRowBytes(const LayoutHints& hints) {
  RawLayout layout{.depth = hints.depth.value_or(8), .packing = Packing::kPacked};
  if (hints.packing && *hints.packing != Packing::kAligned) layout.packing = *hints.packing;
  return RowBytes(layout, *hints.width);
}

}  // namespace

bool FormatAgrees(const RawLayout& format, const LayoutHints& hints) {
  if (hints.depth && format.depth != *hints.depth) return false;
  if (hints.packing) {
    const bool stream = format.packing == Packing::kAligned;
    switch (*hints.packing) {
      case Packing::kAligned:
      case Packing::kPacked:
        if (!stream) return false;
        break;
      case Packing::kMipi:
        if (format.packing != Packing::kMipi && !(stream && format.depth == 8)) return false;
        break;
      case Packing::kWord:
        if (format.packing != Packing::kWord && !(stream && format.depth == 16)) return false;
        break;
    }
  }
  if (hints.msb && *hints.msb && !format.msb) return false;
  if (hints.endian && ReadsWords(format) && format.endian != *hints.endian) return false;
  return true;
}

Status CheckHintsFit(const LayoutHints& hints, std::uint64_t fileBytes) {
  const std::uint64_t header = hints.header.value_or(0);
  if (header >= fileBytes)
    return Error{"--header " + std::to_string(header) + ": the file has only " +
                 std::to_string(fileBytes) + " bytes"};
  const std::uint64_t left = fileBytes - header;
  std::uint64_t pitch = hints.stride.value_or(0);
  if (hints.width) {
    const std::uint64_t row = FewestRowBytes(hints);
    const std::string rowText = "a row of " + std::to_string(*hints.width) +
                                " samples takes at least " + std::to_string(row) + " bytes";
    if (hints.stride && row > *hints.stride)
      return Error{"--width " + std::to_string(*hints.width) + ": " + rowText + ", more than the " +
                   "--stride " + std::to_string(*hints.stride)};
    if (row > left)
      return Error{"--width " + std::to_string(*hints.width) + ": " + rowText + ", more than the " +
                   std::to_string(left) + " bytes the file holds" +
                   (header != 0 ? " after its header" : "")};
    if (pitch == 0) pitch = row;
  }
  if (hints.height && pitch != 0 && (*hints.height - 1) * pitch >= left) {
    return Error{"--height " + std::to_string(*hints.height) + ": the file's " +
                 std::to_string(left) + " bytes" + (header != 0 ? " after its header" : "") +
                 " hold at most " + std::to_string(left / pitch) + " rows of " +
                 std::to_string(pitch) + " bytes or more"};
  }
  return Ok();
}

std::vector<LayoutCandidate> ApplyHints(std::vector<LayoutCandidate> candidates,
                                        const LayoutHints& hints, std::uint64_t fileBytes) {
  std::vector<LayoutCandidate> kept;
  for (LayoutCandidate c : candidates) {
    if (hints.stride && c.pitchBits != *hints.stride * 8) continue;
    if (!FormatAgrees(c.layout, hints)) continue;
    RawLayout format = c.layout;
    if (hints.packing) format.packing = *hints.packing;
    if (hints.width) {
      // A row of the width given fills the pitch found, padding aside;
      // half a pitch or less would be two rows read as one. Samples that
      // vary past it are the picture's, not padding.
      const std::uint64_t rowBits = RowBits(format, *hints.width);
      if (rowBits > c.pitchBits || 2 * rowBits <= c.pitchBits || *hints.width < c.width) continue;
      c.width = *hints.width;
    }
    std::optional<RawLayout> layout = WithPitch(format, c.width, c.pitchBits);
    if (!layout) continue;
    if (hints.header) {
      // The rows start where the header ends: the order moves with the
      // first photosite.
      const std::uint64_t found = c.layout.header * 8, given = *hints.header * 8;
      const std::uint64_t step = given > found ? given - found : found - given;
      const std::uint64_t rows = step / c.pitchBits;
      const std::uint64_t columns = SamplesIn(*layout, step % c.pitchBits);
      c.cfa = Shifted(c.cfa, rows, columns);
      layout->header = *hints.header;
      if (!hints.height) {
        const std::uint64_t fit = (fileBytes * 8 - std::min(fileBytes * 8, given)) / c.pitchBits;
        c.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.height, fit));
      }
    } else {
      layout->header = c.layout.header;
    }
    if (hints.height) {
      const std::uint64_t lastRow = layout->header * 8 + (*hints.height - 1) * c.pitchBits;
      if (lastRow + RowBits(*layout, c.width) > fileBytes * 8) continue;
      c.height = *hints.height;
      c.frames = 1;
    }
    if (c.height == 0) continue;
    if (hints.cfa && c.cfa != *hints.cfa) continue;
    c.layout = *layout;
    kept.push_back(c);
  }
  return kept;
}

std::vector<std::uint64_t> HintedLags(const RawLayout& format, const LayoutHints& hints) {
  if (hints.stride) return {*hints.stride * 2};
  if (!hints.width) return {};
  std::vector<std::uint64_t> lags = {SensorRowLag(format, *hints.width)};
  const std::uint64_t packed = SensorRowLag(PackedOf(format), *hints.width);
  if (packed != lags.front()) lags.push_back(packed);
  return lags;
}

}  // namespace mirelva::analysis
