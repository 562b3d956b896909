// Dialog template 130: the sharpness window grid.
#pragma once

#include "platform/dialog_template.h"

namespace mirelva::res {

inline constexpr int kVaWindowDialogId = 130;
inline constexpr ControlId kGridSizeCombo = 1022;
inline constexpr ControlId kThresholdEdit = 1005;

extern const platform::DialogTemplate kVaWindowDialog;  // 130

}  // namespace mirelva::res
