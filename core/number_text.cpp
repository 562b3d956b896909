#include "core/number_text.h"

#include <limits>

namespace mirelva {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// An optional sign at `pos`, passed over; true for a minus.
bool ReadSign(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) return text[pos++] == '-';
  return false;
}

}  // namespace

Digits ReadDigits(std::string_view text, std::size_t& pos, std::uint64_t limit) {
  Digits digits;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits.count) {
    if (digits.tooLarge) continue;
    digits.value = digits.value * 10 + static_cast<unsigned>(text[pos] - '0');
    if (digits.value > limit) digits.tooLarge = true;
  }
  return digits;
}

std::int32_t ParseNumber(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  const bool negative = ReadSign(text, i);
  // The most negative number has no positive counterpart.
  const Digits digits = ReadDigits(text, i, negative ? kMax + 1 : kMax);
  if (digits.count == 0 || digits.tooLarge) return 0;
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.value);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::uint16_t ParseNumber16(std::string_view text) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(ParseNumber(text)));
}

std::optional<std::int64_t> ParseWhole(std::string_view text) {
  std::size_t i = 0;
  const bool negative = ReadSign(text, i);
  const Digits digits = ReadDigits(text, i, std::uint64_t{1} << 40);
  if (digits.count == 0 || digits.tooLarge || i != text.size()) return std::nullopt;
  const std::int64_t magnitude = static_cast<std::int64_t>(digits.value);
  return negative ? -magnitude : magnitude;
}

}  // namespace mirelva
