#include "core/gamma_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace mirelva {

GammaTable::GammaTable() {
  ResetCurve(*this);
}

void ResetCurve(GammaTable& table) {
  for (std::uint32_t v = 0; v < table.entries.size(); ++v)
    table.entries[v] = static_cast<std::uint16_t>(v);
  table.curveLoaded = 0;
}

Status LoadCurve(GammaTable& table, const std::string& path, std::string* warning) {
  const auto cannotRead = [&](int error) {
    return Error{"cannot read curve file " + path + ": " + std::strerror(error)};
  };
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) return cannotRead(errno);

  // Points the file does not supply stay 0; the 257th point repeats the last,
  // so the top segment of the curve is flat.
  std::array<std::uint8_t, 257> points{};
  const std::size_t found = std::fread(points.data(), 1, 256, file.get());
  if (std::ferror(file.get())) return cannotRead(errno ? errno : EIO);
  if (found < 256 && warning) {
    *warning =
        "curve " + path + " has " + std::to_string(found) + " of 256 points; the rest read as 0";
  }
  points[256] = points[255];

  for (std::int32_t v = 0; v < 65536; ++v) {
    const std::int32_t k = v / 256;
    const std::int32_t f = v % 256;
    const std::int32_t lo = 256 * points[k];
    const std::int32_t hi = 256 * points[k + 1];
    // hi - lo is a multiple of 256, so the division is exact either way.
    table.entries[v] = static_cast<std::uint16_t>(lo + ((hi - lo) * f) / 256);
  }
  table.curveLoaded = 1;
  return Ok();
}

bool IsIdentity(const GammaTable& table) {
  for (std::uint32_t v = 0; v < table.entries.size(); ++v)
    if (table.entries[v] != v) return false;
  return true;
}

}  // namespace mirelva
