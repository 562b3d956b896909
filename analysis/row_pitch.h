// The row pitch stage: the byte lag at which the file repeats best. Two rows
// apart the same colours lie under each other, so the file repeats best at
// twice the row pitch; padding, where rows have it, shows the pitch directly.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/file_sample.h"
#include "core/layout.h"
#include "core/result.h"

namespace mirelva::analysis {

// Rows narrower than this are too short to be told from a repeat in the
// picture; wider ones than this no sensor delivers.
inline constexpr std::uint32_t kMinWidth = 64;
inline constexpr std::uint32_t kMaxWidth = 16384;

// Row widths of common sensors, full and binned modes. The data decides the
// width; one of these only breaks a near tie.
inline constexpr std::array<std::uint32_t, 22> kSensorWidths = {
    640,  1280, 1332, 1456, 1600, 1920, 1928, 2028, 2048, 2304, 2560,
    2592, 3264, 3280, 3840, 4000, 4056, 4096, 4608, 5472, 6000, 6016};

bool IsSensorWidth(std::uint32_t width);

struct RowLag {
  std::uint64_t lag;  // bytes from a row to the row two below
  double ratio;       // the lag's difference over that of its neighbouring lags
  double difference;  // mean byte difference at the lag
};

// The byte lags at which the file repeats markedly better than at the lags
// around them, least difference first. Lags a colour period away compare
// the same kinds of byte too, and serve as the baseline.
Result<std::vector<RowLag>> FindRowLags(const FileReader& reader, const RawLayout& format);

// The row pitch that padding shows directly, if the file has padding: runs
// of one fill byte that recur the same number of bytes apart all over the
// file. Dark or clipped parts of a picture make runs too, but not at one
// distance in most places.
std::optional<std::uint64_t> PaddingPitch(const FileReader& reader, std::uint64_t maxPitch);

// How many rows of a two-row lag `pair` the lag `lag` spans, if it spans
// a whole number of them; 0 otherwise. Dips are found a few bytes off, and
// the error grows with the multiple.
std::uint64_t RowMultiple(const RawLayout& format, std::uint64_t lag, std::uint64_t pair);

// The lags worth fitting rows to, likeliest first: the lag two rows apart
// first, snapped to the padding's where the file has padding.
struct RowLagChoice {
  std::vector<RowLag> lags;
  double bestDifference = 0;  // the least difference at any lag
};
RowLagChoice ChooseRowLags(const FileReader& reader, const RawLayout& format,
                           std::vector<RowLag> lags);

// Aligned rows whose samples would be packed as tightly.
RawLayout PackedOf(const RawLayout& format);

// Bytes from a row of `width` samples to the row two below.
std::uint64_t SensorRowLag(const RawLayout& format, std::uint32_t width);

// How far from a lag found by the rows' likeness the rows may really lie.
std::uint64_t LagReach(const RawLayout& format, std::uint64_t lag);

// The lag within `reach` bytes of `lag` at which samples two rows apart
// agree best: rows line up exactly only at the image's own lag.
std::uint64_t BestSampleLag(const RawLayout& format, const std::vector<RowBlock>& blocks,
                            std::uint64_t lag, std::uint64_t reach);

}  // namespace mirelva::analysis
