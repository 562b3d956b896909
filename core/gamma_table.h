// The tone table: one output sample for every 16-bit input sample, applied
// as the last step of decoding.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/result.h"

namespace mirelva {

struct GammaTable {
  std::array<std::uint16_t, 65536> entries;
  std::int32_t curveLoaded;  // 1 while a curve file is in force, else 0

  GammaTable();
};

// The identity curve: entries[v] = v, curveLoaded = 0.
void ResetCurve(GammaTable& table);

// Expands a curve file (256 one-byte points, each the output level for input
// 256 * k in units of 256) into the table and sets curveLoaded. A file that
// cannot be read leaves the table and the flag exactly as they were. A file
// of fewer points is loaded all the same, its missing points 0, and
// `warning`, when given, says how many it had.
Status LoadCurve(GammaTable& table, const std::string& path, std::string* warning = nullptr);

// True when every entry maps v to v, so the lookup may be skipped.
bool IsIdentity(const GammaTable& table);

}  // namespace mirelva
