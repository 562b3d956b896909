#include "core/settings.h"

#include <cstdint>
#include <limits>

namespace mirelva {

std::int32_t ParseNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return 0;

  std::int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return 0;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(value);
}

std::uint16_t ParseNumber16(std::string_view text) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(ParseNumber(text)));
}

void SetCurrentPath(SettingsSource& source, std::string_view path) {
  source.SetControlText(control::kCurrentPath, path);
}

std::string CurrentPath(const SettingsSource& source) {
  return source.ControlText(control::kCurrentPath);
}

RawSettings ReadSettings(const SettingsSource& source) {
  const auto number = [&](ControlId id) { return ParseNumber16(source.ControlText(id)); };
  const auto checked = [&](ControlId id) { return source.IsChecked(id); };

  RawSettings s;
  s.width = number(control::kWidth);
  s.height = number(control::kHeight);
  s.cfa = RadioCode(kCfaOrders, checked, CfaPattern::kNone);
  s.gainR = number(control::kGainR);
  s.gainG = number(control::kGainG);
  s.gainB = number(control::kGainB);
  s.inputDepth = RadioCode(kInputDepths, checked, InputDepth::kNone);
  s.obOffset = number(control::kObOffset);
  s.packed = checked(control::kRawPack) ? 1 : 0;
  s.path = CurrentPath(source);
  return s;
}

unsigned ReadOutputDepth(const SettingsSource& source) {
  unsigned depth = 16;
  for (const OutputDepthFormat& format : kOutputDepths)
    if (source.IsChecked(format.radio)) depth = format.bits;
  return depth;
}

}  // namespace mirelva
