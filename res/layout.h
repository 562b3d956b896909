// Dialog template 140: where the samples lie in the raw files. One field per
// layout option of the options table, labelled, offered and checked as the
// table says, so that the dialog and the command line name and accept the
// same values.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "platform/dialog_template.h"

namespace mirelva::res {

inline constexpr int kLayoutDialogId = 140;

// The options the dialog sets, by their names in the table, in the order it
// shows them. The depth is the main dialog's "In RAW".
inline constexpr std::array<std::string_view, 5> kLayoutOptions = {"packing", "msb", "endian",
                                                                   "header", "stride"};

// The field of kLayoutOptions[i].
constexpr ControlId LayoutFieldId(std::size_t i) {
  return static_cast<ControlId>(1201 + i);
}

// Built from the table's rows on first use.
const platform::DialogTemplate& LayoutDialog();  // 140

}  // namespace mirelva::res
