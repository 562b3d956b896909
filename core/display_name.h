// File names and other outside text made safe to print on one terminal line.
#pragma once

#include <string>
#include <string_view>

namespace mirelva {

// `text` as one line that no terminal takes as a command: a newline shows as
// "\n"; other control characters (bytes below 0x20, 0x7F, and U+0080..U+009F
// written as UTF-8) and every byte that is not part of a valid UTF-8
// character show as "\xNN", one escape per byte. Valid UTF-8 without control
// characters, backslashes included, is returned as it is.
std::string DisplayName(std::string_view text);

}  // namespace mirelva
