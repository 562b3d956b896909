// Decimal text: the one reader of digits, and the rules for reading numbers that
// the front ends build on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace mirelva {

// Reads the decimal digits of `text` from `pos` on and moves `pos` past all
// of them. Nothing when there are none or their value passes `limit`.
std::optional<std::uint64_t> ReadDigits(std::string_view text, std::size_t& pos,
                                        std::uint64_t limit);

// The number rule: leading blanks, an optional sign and decimal digits; the
// first character that is not a digit ends the number. Text without a number
// and numbers beyond the signed 32-bit range read as 0.
std::int32_t ParseNumber(std::string_view text);

// The number rule kept to its low 16 bits: -1 reads as 65535, 65536 as 0.
std::uint16_t ParseNumber16(std::string_view text);

// A whole number and nothing else: an optional sign, then at least one digit,
// no blanks. Nothing for any other text or a magnitude beyond 2^40.
std::optional<std::int64_t> ParseWhole(std::string_view text);

}  // namespace mirelva
