// Numeric identifiers of the main dialog's controls, as its template names
// them and its code finds them.
#pragma once

#include "platform/control_id.h"

namespace mirelva {

namespace control {
// Values must stay distinct, since the dialog finds its fields and routes clicks by these numbers.
inline constexpr ControlId kWidth = 1009;
inline constexpr ControlId kHeight = 1010;
// ForRow writes a row's path here before Settings reads it back with the other fields.
inline constexpr ControlId kCurrentPath = 1154;
inline constexpr ControlId kGainR = 1151;
inline constexpr ControlId kGainG = 1152;
inline constexpr ControlId kGainB = 1153;
inline constexpr ControlId kObOffset = 1005;
// Checked, it forces packed samples; unchecked, the packing chosen in the layout dialog stands.
inline constexpr ControlId kRawPack = 1026;

// Tested in the order 8, 12, 16, 10, not by number; the first checked radio wins.
inline constexpr ControlId kIn8Bits = 1155;
inline constexpr ControlId kIn16Bits = 1156;
inline constexpr ControlId kIn12Bits = 1157;
inline constexpr ControlId kIn10Bits = 1163;

inline constexpr ControlId kCfa1 = 1011;
inline constexpr ControlId kCfa2 = 1012;
inline constexpr ControlId kCfa3 = 1013;
inline constexpr ControlId kCfa4 = 1014;

inline constexpr ControlId kOut8Bits = 1161;
inline constexpr ControlId kOut16Bits = 1162;
inline constexpr ControlId kOut12Bits = 1164;

inline constexpr ControlId kFileList = 1018;
inline constexpr ControlId kAdd = 1150;
inline constexpr ControlId kRemoveAll = 1158;
inline constexpr ControlId kLoadCurve = 3;
inline constexpr ControlId kResetCurve = 4;
// This command and the three below it run only once FieldsFit accepts the numbers and the layout.
inline constexpr ControlId kRawToBmp = 1015;
inline constexpr ControlId kSplitRaw = 1016;
inline constexpr ControlId kRawToRaw = 1017;
inline constexpr ControlId kVaAnalysis = 1021;
}  // namespace control

}  // namespace mirelva
