// The per-photosite value of many frames of one layout: the mean, the
// median or a clipped mean, and the temporal standard deviation, in DN at
// the input's depth, before gains, offset and curve. The mosaic is kept:
// one value per photosite, at the input's own width and height.
//
// Sums are kept as whole numbers (a sample is a whole DN), so the mean and
// the deviation are exact until they are rounded to float once. With master
// frames (--dark, --flat) the samples summed are the corrected ones, to the
// step of the 16-bit samples. The mean and the deviation read each frame
// once, holding three frames' worth of sums that the results are written
// over; the clipped mean reads every frame a second time and holds one
// frame's worth more; the median holds the samples of every frame for a
// band of rows at once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/frames.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// How a stack makes one value of each photosite's samples.
enum class StackMethod : std::uint8_t { kMean, kMedian, kClipped };

// Bytes of samples the median holds at once, whatever the frame count (a
// band is one row at least).
inline constexpr std::size_t kMedianBandBytes = std::size_t{64} << 20;

// Frames a stack takes at most: the sums of that many 16-bit samples fit 32
// bits.
inline constexpr std::uint64_t kMaxStackFrames = 65536;

// The sample of a clipped mean lies within this many deviations of the
// mean: further out lie hot pixels, cosmic rays and flicker, not noise.
inline constexpr double kClipDeviations = 3.0;

// One frame of one file.
struct StackFrame {
  std::string path;
  std::uint64_t frame = 0;
};

// The frames `chosen` chooses in each of `paths`, in order, or why one file
// does not hold them (naming it). Warnings about a file's length go to
// `warnings` as "PATH: warning".
Result<std::vector<StackFrame>> ChooseStackFrames(const std::vector<std::string>& paths,
                                                  const RawSettings& settings,
                                                  const FrameChoice& chosen,
                                                  std::vector<std::string>* warnings);

struct StackImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t frames = 0;
  Buffer<float> value;      // width x height, row-major
  Buffer<float> deviation;  // the same, or empty when not asked for
};

// The stack of `frames`, each read with `settings` (their path and frame
// set per frame). A frame's own warnings go to `warnings` as "PATH: warning".
Result<StackImage> StackFrames(const std::vector<StackFrame>& frames, const RawSettings& settings,
                               StackMethod method, bool deviation,
                               std::vector<std::string>* warnings);

}  // namespace mirelva
