// Which of the main dialog's controls holds each decoding setting, and the
// rules by which its radio groups are read.
#pragma once

#include <array>

#include "core/formats.h"
#include "ui/control_ids.h"

namespace mirelva {

template <typename Code>
struct RadioChoice {
  Code code;
  ControlId radio;
};

// Each group in the order in which its radios are tested.
inline constexpr std::array<RadioChoice<InputDepth>, 4> kInputDepthRadios = {{
    {InputDepth::k8, control::kIn8Bits},
    {InputDepth::k12, control::kIn12Bits},
    {InputDepth::k16, control::kIn16Bits},
    {InputDepth::k10, control::kIn10Bits},
}};

inline constexpr std::array<RadioChoice<CfaPattern>, 4> kCfaRadios = {{
    {CfaPattern::kRggb, control::kCfa1},
    {CfaPattern::kGrbg, control::kCfa2},
    {CfaPattern::kGbrg, control::kCfa3},
    {CfaPattern::kBggr, control::kCfa4},
}};

inline constexpr std::array<RadioChoice<unsigned>, 3> kOutputDepthRadios = {{
    {8, control::kOut8Bits},
    {12, control::kOut12Bits},
    {16, control::kOut16Bits},
}};

// The radio rule: the first checked radio of `table`, in table order, gives
// the code; `none` when no radio is checked.
template <typename Table, typename IsChecked, typename Code>
Code RadioCode(const Table& table, IsChecked&& isChecked, Code none) {
  for (const auto& entry : table)
    if (isChecked(entry.radio)) return entry.code;
  return none;
}

// The "Out RAW" group is read the other way round: the last checked radio
// wins, 16 bits when none is.
template <typename IsChecked>
unsigned OutputDepthCode(IsChecked&& isChecked) {
  unsigned depth = 16;
  for (const auto& entry : kOutputDepthRadios)
    if (isChecked(entry.radio)) depth = entry.code;
  return depth;
}

template <typename Table, typename Code>
constexpr ControlId RadioFor(const Table& table, Code code) {
  for (const auto& entry : table)
    if (entry.code == code) return entry.radio;
  return 0;
}

}  // namespace mirelva
