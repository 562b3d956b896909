// Dialogs described as data: a caption, a font, a size and a table of
// controls, all measured in dialog units so that the layout follows the
// dialog's font. Dialog turns a template into real windows.
#pragma once

#include <span>
#include <string_view>

#include "platform/control_id.h"

namespace mirelva::platform {

// The command IDs with which the keyboard and the close box end a dialog.
inline constexpr ControlId kIdOk = 1;
inline constexpr ControlId kIdCancel = 2;
// Controls that nothing addresses (labels, frames, pictures).
inline constexpr ControlId kNoId = -1;

enum class ControlKind {
  kGroupBox,
  kStaticText,
  kPicture,  // a bitmap at its own size
  kIcon,     // an icon at the system's icon size
  kPushButton,
  kDefPushButton,  // drawn as the default button
  kRadioButton,    // automatic: exclusive within its group
  kCheckBox,       // automatic
  kEdit,           // single line, any text, scrolls horizontally
  kListView,       // report style: columns with headings, unsorted
  kComboBox,       // drop-down list, unsorted
};

enum ControlFlag : unsigned {
  // Opens a group; the radio buttons up to the next control that opens one
  // form one exclusive set.
  kGroup = 1u << 0,
  kHidden = 1u << 1,
  kTabStop = 1u << 2,
  // '&' is shown as it stands instead of marking a mnemonic.
  kNoPrefix = 1u << 3,
};

struct ControlTemplate {
  ControlKind kind;
  ControlId id;
  // The caption; for pictures and icons the resource path of the image (a
  // file for a picture, a folder of sizes for an icon).
  std::string_view text;
  int x, y, cx, cy;  // dialog units
  unsigned flags = 0;
  // A combo box's strings, added in this order when the dialog is created.
  std::span<const std::string_view> items = {};
};

enum DialogStyle : unsigned {
  kCaption = 1u << 0,
  kSysMenu = 1u << 1,  // has a system menu and a close box
  kMinimizeBox = 1u << 2,
  kModalFrame = 1u << 3,  // fixed size
  kAppWindow = 1u << 4,   // a window of its own in the task bar
};

struct DialogTemplate {
  int id;
  std::string_view caption;
  std::string_view fontName;
  int pointSize;
  int cx, cy;  // client area, dialog units
  unsigned style;
  std::span<const ControlTemplate> controls;  // template order is tab order
};

}  // namespace mirelva::platform
