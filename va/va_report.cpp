#include "va/va_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "core/display_name.h"
#include "va/noise_threshold.h"

namespace mirelva {

std::uint32_t ThresholdFor(const CellImage& cells, const VaWindows& windows) {
  return windows.autoThreshold ? NoiseThreshold(cells, windows.gridSize) : windows.threshold;
}

Result<VaReport> VaReport::Create(const std::string& path) {
  VaReport report;
  report.path_ = path;
  report.file_.reset(std::fopen(path.c_str(), "w"));
  if (!report.file_) return Error{"cannot create report " + path + ": " + std::strerror(errno)};
  return report;
}

FileStep VaReport::Step(const VaWindows& windows) {
  return [this, windows](const std::string& path, CellImage cells, const RawSettings&) -> Status {
    const std::uint32_t threshold = ThresholdFor(cells, windows);
    const std::int64_t figure =
        ComputeVaFigure(cells, windows.gridSize, windows.selected, threshold);
    cells.cells.Release();
    const int written =
        windows.autoThreshold
            ? std::fprintf(file_.get(), "%s %" PRId64 " threshold=%" PRIu32 "\n",
                           DisplayName(path).c_str(), figure, threshold)
            : std::fprintf(file_.get(), "%s %" PRId64 "\n", DisplayName(path).c_str(), figure);
    if (written < 0) return Error{"cannot write report " + path_ + ": " + std::strerror(errno)};
    return Ok();
  };
}

Status VaReport::Close() {
  if (!file_) return Ok();
  const bool failed = std::ferror(file_.get()) != 0;
  const int closed = std::fclose(file_.release());
  if (failed || closed != 0)
    return Error{"cannot write report " + path_ + ": " + std::strerror(errno ? errno : EIO)};
  return Ok();
}

}  // namespace mirelva
