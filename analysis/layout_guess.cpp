// The detective's stages in turn: the sample format from pieces of the
// file, then for each likely format the row lags, a geometry for each lag
// (row start, width, image rows, Bayer order), and the scores of the
// layouts they give.
#include "analysis/layout_guess.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "analysis/calibration.h"
#include "analysis/file_sample.h"
#include "analysis/frame_split.h"
#include "analysis/geometry.h"
#include "analysis/levels.h"
#include "analysis/pattern_kind.h"
#include "analysis/row_pitch.h"
#include "analysis/sample_format.h"
#include "analysis/samples.h"
#include "analysis/scoring.h"
#include "core/byte_source.h"
#include "core/image_signature.h"

namespace mirelva::analysis {
namespace {

// Fewer bytes than this hold too few rows of any width to tell anything.
constexpr std::uint64_t kMinFileBytes = 512;
// The runner-up format is tried only when it is at least this likely.
constexpr double kMinFormatBelief = 0.01;
// The two likeliest formats are tried; a third never won on captures.
constexpr std::size_t kFormatsTried = 2;

}  // namespace

Result<std::vector<LayoutCandidate>> GuessLayouts(const GuessInput& input, std::size_t top,
                                                  const LayoutHints& hints) {
  const FileReader reader(input);
  const std::uint64_t size = input.size;
  if (size < kMinFileBytes) {
    return Error{"too small to guess a layout: " + std::to_string(size) + " bytes, at least " +
                 std::to_string(kMinFileBytes) + " needed"};
  }
  if (Status fits = CheckHintsFit(hints, size); !fits) return fits.error();
  Result<FormatChoice> chosen = ChooseFormats(reader);
  if (!chosen) return chosen.error();
  std::vector<FormatCost> formats = std::move(chosen.value().formats);
  bool wider = chosen.value().wider;
  if (hints.Any()) {
    const std::size_t all = formats.size();
    std::erase_if(formats, [&](const FormatCost& f) { return !FormatAgrees(f.format, hints); });
    if (formats.empty()) return Error{"no sample format has the depth and packing given"};
    if (formats.size() != all) wider = false;
  }

  std::vector<LayoutCandidate> candidates;
  bool anyRows = false;
  for (std::size_t f = 0; f < formats.size() && f < kFormatsTried; ++f) {
    const double belief = FormatBelief(formats, f);
    if (f > 0 && belief < kMinFormatBelief) break;
    const RawLayout& format = formats[f].format;
    if (f == 1 && wider) {
      // The same samples as the narrower reading: the same rows.
      const double ratio = belief / FormatBelief(formats, 0);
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
    RowLagChoice ordered = ChooseRowLags(reader, format, std::move(lags).value());
    // Rows of the width or stride given are tried first, as sure as the
    // deepest dip.
    const std::vector<std::uint64_t> hinted = HintedLags(format, hints);
    for (auto at = hinted.rbegin(); at != hinted.rend(); ++at)
      ordered.lags.insert(ordered.lags.begin(), RowLag{*at, 0.0, ordered.bestDifference});
    std::vector<std::uint64_t> fittedLags, triedLags;
    for (const RowLag& lag : ordered.lags) {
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
      const double lagBelief = LagBelief(lag, ordered.bestDifference);
      const double geometryBelief = GeometryBelief(g, size);
      LayoutCandidate base;
      base.width = g.width;
      base.height = static_cast<std::uint32_t>(std::min<std::uint64_t>(g.rows, 0xFFFFFFFF));
      base.layout = LayoutOf(g);
      base.pitchBits = g.pitchBits;
      for (const CfaBelief& cfa : g.cfa) {
        LayoutCandidate candidate = base;
        candidate.cfa = cfa.cfa;
        candidate.score = belief * lagBelief * geometryBelief * cfa.probability;
        candidate.orderConfidence = OrderConfidence(g.cfa, cfa.cfa);
        candidates.push_back(candidate);
      }
    }
  }
  if (!anyRows) return Error{"no rows found: the bytes do not repeat as image rows do"};
  if (candidates.empty()) return Error{"no layout fits the rows found"};
  if (hints.Any()) {
    const LayoutCandidate likeliest = BestCandidates(candidates, 1).front();
    candidates = ApplyHints(std::move(candidates), hints, size);
    if (candidates.empty()) {
      return Error{"the rows found do not agree with the options given: they read best as " +
                   std::to_string(likeliest.width) + " x " + std::to_string(likeliest.height) +
                   " samples of " + std::to_string(likeliest.layout.depth) + " bits, " +
                   std::to_string(likeliest.pitchBits / 8) + " bytes a row"};
    }
  }
  // Every order of the likeliest layouts, so that the pattern kind stage
  // sees a layout's whole belief.
  Result<std::vector<LayoutCandidate>> kinds =
      WithPatternKinds(reader, BestCandidates(std::move(candidates), top + 3));
  if (!kinds) return kinds.error();
  std::vector<LayoutCandidate> best = Calibrated(std::move(kinds.value()));
  if (best.size() > top) best.resize(top);
  for (std::size_t i = 0; i < best.size(); ++i) {
    LayoutCandidate& c = best[i];
    // Orders of one layout read the same samples.
    const auto same = std::find_if(best.begin(), best.begin() + static_cast<std::ptrdiff_t>(i),
                                   [&](const LayoutCandidate& b) { return b.SameLayout(c); });
    if (same != best.begin() + static_cast<std::ptrdiff_t>(i)) {
      c.black = same->black;
      c.white = same->white;
    } else {
      Result<Levels> levels = FindLevels(reader, c.layout, c.width, c.height);
      if (!levels) return levels.error();
      c.black = levels.value().black;
      c.white = levels.value().white;
    }
    if (hints.height) continue;
    Result<std::optional<FrameSplit>> split = SplitFrames(reader, c.layout, c.width, c.height);
    if (!split) return split.error();
    if (!split.value()) continue;
    c.height = split.value()->height;
    c.frames = split.value()->frames;
  }
  return best;
}

Result<std::vector<LayoutCandidate>> GuessFileLayouts(const std::filesystem::path& path,
                                                      std::size_t top, const LayoutHints& hints) {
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
  return GuessLayouts(input, top, hints);
}

}  // namespace mirelva::analysis
