/*
 * Describes a small fixed dialog with a choice of grid size, a threshold field and an OK button,
 * all as constant data.
 */
#include "res/va_window.h"

#include <string_view>

namespace mirelva::res {
namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::kNoId;
using platform::kTabStop;

// The position in this list is the combo box's index: 0 for 8x8, 1 for 16x16.
constexpr std::string_view kGridSizes[] = {"8x8", "16x16"};

// Each label comes right before the field it names.
constexpr ControlTemplate kControls[] = {
    {ControlKind::kDefPushButton, platform::kIdOk, "OK", 138, 2, 50, 14, kTabStop},
    {ControlKind::kStaticText, kNoId, "VA Window Size", 2, 4, 56, 8},
    {ControlKind::kComboBox, kGridSizeCombo, "", 64, 2, 70, 41, kTabStop, kGridSizes},
    {ControlKind::kStaticText, kNoId, "VA Threshold", 2, 19, 54, 8},
    {ControlKind::kEdit, kThresholdEdit, "", 65, 17, 65, 12, kTabStop},
};

}  // namespace

constexpr platform::DialogTemplate kVaWindowDialog = {
    kVaWindowDialogId,
    "VA Window Size",
    "Verdana",
    10,
    190,
    133,
    platform::kCaption | platform::kSysMenu | platform::kModalFrame,
    kControls};

}  // namespace mirelva::res
