#include "core/display_name.h"

#include <cstdint>

namespace mirelva {
namespace {

// The length of the valid UTF-8 character at the start of `text`, or 0 when
// its first byte starts none. Overlong forms, surrogates and code points past
// U+10FFFF are not valid.
std::size_t Utf8Length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = at(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

void AppendEscape(std::string& line, std::uint8_t byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  line += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
}

}  // namespace

std::string DisplayName(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<std::uint8_t>(text[0]);
    const std::size_t length = Utf8Length(text);
    // A C1 control (U+0080..U+009F) is as much a command to some terminals
    // as its C0 cousins.
    const bool control = lead < 0x20 || lead == 0x7F ||
                         (length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[1]) < 0xA0);
    if (lead == '\n') {
      line += "\\n";
      text.remove_prefix(1);
    } else if (length == 0 || control) {
      // An invalid byte is escaped rather than passed on: the line stays
      // valid UTF-8 for whatever reads it, a terminal set to an 8-bit
      // character set cannot take 0x80..0x9F as a control, and two names
      // that differ only in such bytes do not print alike.
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < escaped; ++i)
        AppendEscape(line, static_cast<std::uint8_t>(text[i]));
      text.remove_prefix(escaped);
    } else {
      line.append(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
  return line;
}

}  // namespace mirelva
