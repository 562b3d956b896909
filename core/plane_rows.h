// Rows of processed photosites in any colour filter pattern, handed to an
// output one at a time, as core/cell_rows.h hands out the 2x2 cells of a
// Bayer order: a decoded file's rows are made a band at a time into a ring
// that the next band reuses, so that an output that reads a few rows around
// the one it writes takes memory for those rows only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/array2d.h"
#include "core/buffer.h"
#include "core/cell_rows.h"
#include "core/gamma_table.h"
#include "core/pattern.h"
#include "core/raw_reader.h"
#include "core/result.h"
#include "core/settings.h"

namespace mirelva {

// Plane rows asked for in rising order. A row ahead of those made so far is
// made when asked for; the rows a reader keeps (`reach` when it is opened)
// before the newest band's first stay available. A neighbourhood R rows
// above and below the row it is made for keeps 2R: asking for its last row
// may start a band there. A row's photosites stay valid until a row past
// the newest band is asked for.
class PlaneRows {
 public:
  virtual ~PlaneRows() = default;
  virtual std::uint16_t width() const = 0;  // photosites a row, widened to a multiple of 32
  virtual std::uint16_t height() const = 0;
  virtual const std::uint16_t* Row(std::size_t y) = 0;
  // Ends the reading, every row made: a read that failed fails it.
  virtual Status Finish() = 0;
};

// The rows of a plane in memory.
class ImagePlaneRows final : public PlaneRows {
 public:
  explicit ImagePlaneRows(Array2DRef<const std::uint16_t> plane) : plane_(plane) {}
  std::uint16_t width() const override { return static_cast<std::uint16_t>(plane_.width); }
  std::uint16_t height() const override { return static_cast<std::uint16_t>(plane_.height); }
  const std::uint16_t* Row(std::size_t y) override { return plane_.Row(y); }
  Status Finish() override { return Ok(); }

 private:
  Array2DRef<const std::uint16_t> plane_;
};

// The rows of one raw file in `settings`' pattern, decoded and processed as
// they are asked for: the same photosites as ReadPatternPlane gives.
class DecodedPlaneRows final : public PlaneRows {
 public:
  // Checks the settings and opens the file; nothing is decoded yet.
  static Result<DecodedPlaneRows> Open(const RawSettings& settings, const GammaTable& table,
                                       std::size_t reach, std::size_t bandRows = kDefaultBandRows);

  std::uint16_t width() const override { return reader_.planeWidth(); }
  std::uint16_t height() const override { return reader_.height(); }
  const std::uint16_t* Row(std::size_t y) override;
  Status Finish() override;

  // Set by Finish for a file shorter or longer than its settings need.
  const std::string& warning() const { return warning_; }

 private:
  DecodedPlaneRows(RawRowReader reader, const Pattern& pattern, const RawSettings& settings,
                   const GammaTable& table, std::size_t slots, std::size_t bandRows);
  void MakeBand();

  RawRowReader reader_;
  Pattern pattern_;
  RawSettings settings_;
  const GammaTable& table_;
  std::size_t slots_;  // rows the ring holds: a band and the reach before it
  std::size_t bandRows_;
  Buffer<std::uint16_t> ring_;  // row y in slot y % slots_
  std::size_t made_ = 0;
  std::string warning_;
};

}  // namespace mirelva
