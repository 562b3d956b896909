// The one table of numeric settings: each one's option name, accepted range,
// start-up value and help. The help text, the option checks and the dialog's
// start-up values all read it, so that they cannot disagree.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/formats.h"

namespace mirelva {

struct SettingLimits {
  std::string_view option;  // as the command line spells it
  std::int64_t min;
  std::int64_t max;
  std::int64_t start;     // the dialog's start-up value and the option's default
  std::string_view help;  // one line, for the option list
};

namespace setting {
// Rows are widened to a multiple of 32 samples; wider than this, the widened
// row no longer fits the 16 bits a width is kept in.
inline constexpr SettingLimits kWidth{"--width", 0, 65504, 2528, "samples per row"};
inline constexpr SettingLimits kHeight{"--height", 0, 65535, 1896, "rows"};
// A 2x2 Bayer cell needs two samples and two rows: a smaller geometry gives
// an image with no cells, which no viewer opens.
inline constexpr std::int64_t kMinGeometry = 2;
inline constexpr SettingLimits kGain{"--gains", 0, 65535, 256, "colour gains, 256 = 1.0"};
inline constexpr SettingLimits kOffset{
    "--ob", -65535, 65535, 0,
    "black-level offset in 16-bit units, results held to 0..65535; negative lowers"};
// DNG levels in sample units, checked against the depth of the capture; a
// white level of 0 stands for the depth's largest sample.
inline constexpr SettingLimits kBlack{"--black", 0, 65535, 0, "zero-light level of the DNG"};
inline constexpr SettingLimits kWhite{"--white", 0, 65535, 0, "saturation level of the DNG"};
// Header and stride are kept below 1 TiB, so that a file's size in bytes
// cannot overflow however many rows it has.
inline constexpr SettingLimits kHeader{"--header", 0, std::int64_t{1} << 40, 0,
                                       "bytes skipped at the start of the file"};
inline constexpr SettingLimits kStride{
    "--stride", 0, std::int64_t{1} << 40, 0,
    "bytes from one row's start to the next; 0: the packing's own"};
// auto: see va/noise_threshold.h.
inline constexpr SettingLimits kThreshold{
    "--threshold", 0, 4294967295, 0,
    "differences below it are not counted; auto: 4 deviations of a difference's noise, per "
    "capture, the noise read as the median absolute change of Gr - Gb from cell to cell, "
    "scaled to a deviation"};

inline constexpr InputDepth kStartDepth = InputDepth::k16;
inline constexpr CfaPattern kStartCfa = CfaPattern::kRggb;
inline constexpr unsigned kStartOutputDepth = 16;
inline constexpr int kStartGrid = 8;
}  // namespace setting

}  // namespace mirelva
