/*
 * Turns option text into finite doubles of 0 or more; a time is split into number and unit, and
 * the number goes through the plain amount parser.
 */
#include "core/amount_text.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace mirelva {
namespace {

// "'text'" followed by `why`.
Error Refusal(std::string_view text, std::string_view why) {
  std::string message(1, '\'');
  message.append(text).append(1, '\'').append(why);
  return Error{std::move(message)};
}

}  // namespace

Result<double> ParseAmount(std::string_view text) {
  double value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it can't use, so the end check refuses "12x"; it
  // accepts "inf" and "nan", which isfinite refuses.
  if (failed != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0)
    return Refusal(text, " is not a number of 0 or more");
  return value;
}

Result<double> ParseTimeNs(std::string_view text) {
  // Each unit ends in "s", so the bare "s" must stay last: tried first, it would cut "10ms" to
  // "10m".
  const struct {
    std::string_view unit;
    double ns;
  } units[] = {{"ns", 1}, {"us", 1e3}, {"ms", 1e6}, {"s", 1e9}};
  std::string_view number = text;
  double scale = 1;
  for (const auto& u : units)
    if (text.ends_with(u.unit)) {
      number = text.substr(0, text.size() - u.unit.size());
      scale = u.ns;
      break;
    }
  while (number.ends_with(' '))
    number.remove_suffix(1);
  Result<double> amount = ParseAmount(number);
  // A finite number can still overflow when scaled, as "1e300s" does.
  if (!amount || !std::isfinite(amount.value() * scale))
    return Refusal(text,
                   " is not a time: a number of 0 or more with its unit, s, ms, us or ns (ns "
                   "when none)");
  return amount.value() * scale;
}

}  // namespace mirelva
