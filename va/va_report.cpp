/*
 * Writes the sharpness report, one line per measured file. Create opens the output, Step or
 * PatternStep returns a callable that measures one file and passes the result to WriteLine, and
 * Close ends the report. The callables share the report's open stream, so they must run before
 * Close.
 */
#include "va/va_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "core/display_name.h"
#include "core/pattern_plane.h"
#include "va/green_grid.h"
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
  // The windows are copied, but the report is held by pointer: it must outlive the step and not be
  // moved meanwhile.
  return [this, windows](const std::string& path, CellImage cells, const RawSettings&) -> Status {
    const std::uint32_t threshold = ThresholdFor(cells, windows);
    const std::int64_t figure =
        ComputeVaFigure(cells, windows.gridSize, windows.selected, threshold);
    // Threshold and figure have both been read from the cells by now, so they can go before the
    // line is written.
    cells.cells.Release();
    return WriteLine(path, figure, threshold, windows.autoThreshold);
  };
}

PathStep VaReport::PatternStep(const VaWindows& windows, const GammaTable& table) {
  // The gamma table is held by reference and must also outlive the step.
  return [this, windows, &table](const std::string& path, const RawSettings& settings,
                                 std::string* warning) -> Status {
    // A pattern without green fails here, before the file is read.
    Result<GreenCell> cell = GreenCellOf(settings.tile);
    if (!cell) return cell.error();
    Result<SamplePlane> plane = ReadPatternPlane(settings, table, warning);
    if (!plane) return plane.error();
    const Array2DRef<const std::uint16_t> samples = plane.value().View();
    const std::uint32_t threshold = windows.autoThreshold
                                        ? NoiseThreshold(samples, cell.value(), windows.gridSize)
                                        : windows.threshold;
    const std::int64_t figure =
        ComputeVaFigure(samples, cell.value(), windows.gridSize, windows.selected, threshold);
    return WriteLine(path, figure, threshold, windows.autoThreshold);
  };
}

Status VaReport::WriteLine(const std::string& path, std::int64_t figure, std::uint32_t threshold,
                           bool withThreshold) {
  const int written =
      withThreshold
          ? std::fprintf(file_.get(), "%s %" PRId64 " threshold=%" PRIu32 "\n",
                         DisplayName(path).c_str(), figure, threshold)
          : std::fprintf(file_.get(), "%s %" PRId64 "\n", DisplayName(path).c_str(), figure);
  // Output is buffered, so a failed write may surface only in Close.
  if (written < 0) return Error{"cannot write report " + path_ + ": " + std::strerror(errno)};
  return Ok();
}

Status VaReport::Close() {
  if (!file_) return Ok();
  // The error flag is read first because fclose ends the stream. Releasing the pointer keeps
  // Closer from closing it again, and a second Close returns Ok.
  const bool failed = std::ferror(file_.get()) != 0;
  const int closed = std::fclose(file_.release());
  if (failed || closed != 0)
    return Error{"cannot write report " + path_ + ": " + std::strerror(errno ? errno : EIO)};
  return Ok();
}

}  // namespace mirelva
