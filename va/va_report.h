// The sharpness report: one line "PATH FIGURE" for every row whose file was
// decoded, in list order. With the threshold set from each capture's noise,
// the line ends in the threshold used, "PATH FIGURE threshold=N", so that
// the figure can be measured again with that number.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "core/batch.h"
#include "core/gamma_table.h"
#include "va/va_figure.h"

namespace mirelva {

struct VaWindows {
  int gridSize = 8;
  WindowSelection selected{};
  std::uint32_t threshold = 0;
  // Each capture's threshold set from its own noise instead (NoiseThreshold).
  bool autoThreshold = false;
};

// The threshold a capture is measured with.
std::uint32_t ThresholdFor(const CellImage& cells, const VaWindows& windows);

class VaReport {
 public:
  // Creates the report, replacing an existing file. Nothing should be decoded
  // when this fails.
  static Result<VaReport> Create(const std::string& path);

  // The per-file step: measures the cells and writes the row's line.
  FileStep Step(const VaWindows& windows);
  // The same for a pattern other than a 2x2 Bayer order, measured on its
  // green photosites (va/green_grid.h): the file is read whole into a plane.
  PathStep PatternStep(const VaWindows& windows, const GammaTable& table);

  // Flushes and closes; a write error anywhere in the report shows here.
  Status Close();

 private:
  Status WriteLine(const std::string& path, std::int64_t figure, std::uint32_t threshold,
                   bool withThreshold);
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::string path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace mirelva
