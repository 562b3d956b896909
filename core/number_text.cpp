#include "core/number_text.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace mirelva {
namespace {

// An optional sign at `pos`, passed over; true for a minus.
bool ReadSign(std::string_view text, std::size_t& pos) {
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) return text[pos++] == '-';
  return false;
}

}  // namespace

std::optional<std::uint64_t> ReadDigits(std::string_view text, std::size_t& pos,
                                        std::uint64_t limit) {
  // Read as unsigned, from_chars takes no sign: the callers read their own,
  // so that "+-5" is no number.
  std::uint64_t value = 0;
  const char* const begin = text.data();
  const auto [end, error] = std::from_chars(begin + pos, begin + text.size(), value);
  // Past the range, `end` still lies past every digit.
  pos = static_cast<std::size_t>(end - begin);
  if (error != std::errc{} || value > limit) return std::nullopt;
  return value;
}

std::int32_t ParseNumber(std::string_view text) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  const bool negative = ReadSign(text, i);
  // The most negative number has no positive counterpart.
  const std::optional<std::uint64_t> digits = ReadDigits(text, i, negative ? kMax + 1 : kMax);
  if (!digits) return 0;
  const auto magnitude = static_cast<std::int64_t>(*digits);
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

std::uint16_t ParseNumber16(std::string_view text) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(ParseNumber(text)));
}

std::optional<std::int64_t> ParseWhole(std::string_view text) {
  std::size_t i = 0;
  const bool negative = ReadSign(text, i);
  const std::optional<std::uint64_t> digits = ReadDigits(text, i, std::uint64_t{1} << 40);
  if (!digits || i != text.size()) return std::nullopt;
  const auto magnitude = static_cast<std::int64_t>(*digits);
  return negative ? -magnitude : magnitude;
}

}  // namespace mirelva
